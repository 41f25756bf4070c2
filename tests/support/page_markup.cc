/*
 * Reads markup by searching its text, without building a tree. The element and table readers find
 * a '<', hand it to read_start_tag for the name and attributes, and compare the whole class value.
 * Attribute values and cell texts both pass through read_entities, and the results own their
 * strings. Nesting is not tracked, so table_rows expects a table with no other table inside it.
 */
#include "support/page_markup.h"

#include <cctype>

namespace tolvar::testing {
namespace {

bool is_name_char(char c) {
  // The cast matters: isalnum is undefined for a negative char, such as a UTF-8 byte where char is
  // signed. The ':' keeps xlink:href one name.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':';
}

// The tag's name and attributes, from the '<' of a start tag.
markup_element read_start_tag(std::string_view markup, std::size_t at, std::size_t& end) {
  markup_element element;
  std::size_t i = at + 1;
  while (i < markup.size() && is_name_char(markup[i])) element.tag += markup[i++];
  // Spaces, slashes and other separators are stepped over one at a time. From <td class="a"
  // hidden> this reads class as "a" and hidden as an empty value.
  while (i < markup.size() && markup[i] != '>') {
    if (!is_name_char(markup[i])) {
      ++i;
      continue;
    }
    std::string name;
    while (i < markup.size() && is_name_char(markup[i])) name += markup[i++];
    std::string value;
    if (i < markup.size() && markup[i] == '=') {
      ++i;
      char quote = i < markup.size() ? markup[i] : '\0';
      if (quote == '"' || quote == '\'') {
        std::size_t close = markup.find(quote, i + 1);
        // An unclosed quote takes the rest of the markup as its value. `i` then ends one past the
        // size, which the bounds checks treat as the end.
        if (close == std::string_view::npos) close = markup.size();
        value = read_entities(markup.substr(i + 1, close - i - 1));
        i = close + 1;
      } else {
        while (i < markup.size() && markup[i] != ' ' && markup[i] != '>') value += markup[i++];
      }
    }
    element.attributes[name] = value;
  }
  end = i;
  return element;
}

// The text inside an element from `open` (its start tag's '<') to its end
// tag, tags inside it left out.
std::string inner_text(std::string_view markup, std::size_t open, std::string_view tag) {
  std::size_t start = markup.find('>', open);
  std::size_t close = markup.find("</" + std::string(tag), start);
  if (start == std::string_view::npos || close == std::string_view::npos) return {};
  std::string text;
  bool in_tag = false;
  for (char c : markup.substr(start + 1, close - start - 1)) {
    // Setting the flag before the append and clearing it after leaves out both the '<' and the
    // '>'.
    if (c == '<') in_tag = true;
    if (!in_tag) text += c;
    if (c == '>') in_tag = false;
  }
  // Entities are read only once the tags are gone. Otherwise &lt;b&gt; would become <b> and be
  // dropped as a tag.
  return read_entities(text);
}

}  // namespace

std::string markup_element::operator[](const std::string& name) const {
  // The map's own [] is not const and would insert the missing name.
  auto found = attributes.find(name);
  return found == attributes.end() ? std::string() : found->second;
}

std::string read_entities(std::string_view text) {
  static const std::pair<std::string_view, char> ENTITIES[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    for (const auto& [entity, c] : ENTITIES) {
      if (text.substr(i, entity.size()) == entity) {
        out += c;
        // One less than the entity's length, as the loop adds the last step. Output is not read
        // again: &amp;lt; gives &lt; and not '<'.
        i += entity.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i];
  }
  return out;
}

std::vector<markup_element> elements_of_class(std::string_view markup, std::string_view css_class) {
  std::vector<markup_element> found;
  for (std::size_t at = markup.find('<'); at != std::string_view::npos;
       at = markup.find('<', at + 1)) {
    // Only a letter after '<' opens a start tag, so end tags, comments and the doctype are passed
    // over.
    if (at + 1 >= markup.size() || !std::isalpha(static_cast<unsigned char>(markup[at + 1]))) {
      continue;
    }
    std::size_t end = at;
    markup_element element = read_start_tag(markup, at, end);
    // The match is on the whole attribute: class="a b" is not found by "a".
    if (element["class"] == css_class) found.push_back(std::move(element));
  }
  return found;
}

std::vector<std::vector<std::string>> table_rows(std::string_view markup,
                                                 std::string_view css_class) {
  std::vector<std::vector<std::string>> rows;
  std::size_t table = std::string_view::npos;
  for (std::size_t at = markup.find("<table"); at != std::string_view::npos;
       at = markup.find("<table", at + 1)) {
    std::size_t end = at;
    if (read_start_tag(markup, at, end)["class"] == css_class) {
      table = at;
      break;
    }
  }
  if (table == std::string_view::npos) return rows;
  // Without a <tbody> the row search starts at npos and finds nothing. A body found in a later
  // table gives no rows either, because they lie past table_end.
  std::size_t body = markup.find("<tbody", table);
  std::size_t table_end = markup.find("</table>", table);
  for (std::size_t row = markup.find("<tr", body); row != std::string_view::npos && row < table_end;
       row = markup.find("<tr", row + 1)) {
    std::vector<std::string> cells;
    std::size_t row_end = markup.find("</tr>", row);
    // Only <td cells are collected, so a <th> in a body row does not appear in its texts.
    for (std::size_t cell = markup.find("<td", row);
         cell != std::string_view::npos && cell < row_end; cell = markup.find("<td", cell + 1)) {
      cells.push_back(inner_text(markup, cell, "td"));
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

std::vector<std::string> outside_references(std::string_view markup) {
  std::vector<std::string> found;
  // The leading space keeps names such as data-src from matching. It also stops " href=" from
  // finding xlink:href, which therefore has its own entry. Each piece is reported once, however
  // often it occurs.
  const std::string_view risky[] = {"<script", " src=",   " href=",  "xlink:href", "@import",
                                    "<link",   "<iframe", "<object", "<embed"};
  for (std::string_view piece : risky) {
    if (markup.find(piece) != std::string_view::npos) found.emplace_back(piece);
  }
  for (std::size_t at = markup.find("url("); at != std::string_view::npos;
       at = markup.find("url(", at + 1)) {
    // The 4 steps over "url(". url(#clip) is passed over, while any other is reported by its first
    // 20 characters, once per occurrence.
    if (markup.substr(at + 4, 1) != "#") found.emplace_back(markup.substr(at, 20));
  }
  return found;
}

}  // namespace tolvar::testing
