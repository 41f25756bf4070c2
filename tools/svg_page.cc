/*
 * Builds SVG pictures and HTML pages by appending finished markup to a string as each drawing or
 * section call is made, so shapes and sections appear in call order and later ones paint or follow
 * after earlier ones. Text from callers passes through one escaping function on its way in, which
 * is why the stored body can be pasted unescaped into the final output. A picture also counts its
 * open groups, so that it can be closed properly whenever it is asked for. The page takes in a
 * picture as its finished element and wraps its own body in a head with inline style and a content
 * policy.
 */
#include "tools/svg_page.h"

#include <cstdio>

namespace tolvar::tools {
namespace {

// Each fill is a pattern drawn over a colour: the colour helps on a screen,
// the pattern tells the kinds apart on paper and for a reader who does not
// see the colours.
const char* const PATTERNS =
    "<defs>"
    "<pattern id=\"fill-delivered\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">"
    "<rect width=\"6\" height=\"6\" fill=\"#2e7d32\"/></pattern>"
    "<pattern id=\"fill-answered\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">"
    "<rect width=\"6\" height=\"6\" fill=\"#90caf9\"/>"
    "<path d=\"M0,6 L6,0\" stroke=\"#000\" stroke-width=\"1\"/></pattern>"
    "<pattern id=\"fill-kept\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">"
    "<rect width=\"6\" height=\"6\" fill=\"#ffe082\"/>"
    "<circle cx=\"3\" cy=\"3\" r=\"1.2\" fill=\"#000\"/></pattern>"
    "<pattern id=\"fill-damaged\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">"
    "<rect width=\"6\" height=\"6\" fill=\"#ce93d8\"/>"
    "<path d=\"M0,0 L6,6 M0,6 L6,0\" stroke=\"#000\" stroke-width=\"0.8\"/></pattern>"
    "<pattern id=\"fill-failed\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">"
    "<rect width=\"6\" height=\"6\" fill=\"#ef9a9a\"/>"
    "<path d=\"M0,3 L6,3\" stroke=\"#000\" stroke-width=\"1.2\"/></pattern>"
    "<marker id=\"arrow-head\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"8\" "
    "markerHeight=\"8\" orient=\"auto-start-reverse\"><path d=\"M0,0 L10,5 L0,10 z\" "
    "fill=\"#000\"/></marker>"
    "</defs>";

// The class names here are the other half of fill_class and of the css_class arguments: a class
// missing here falls back to the plain element rules. Text gets a white outline painted under its
// letters, so a label stays legible on top of a pattern. The rule for "pattern rect" takes the
// outline off the pattern tiles, which would otherwise show as a grid of 6 by 6 boxes inside each
// filled shape.
const char* const PICTURE_STYLE =
    "<style>"
    "text{font-family:sans-serif;font-size:11px;fill:#000;paint-order:stroke;stroke:#fff;"
    "stroke-width:3px;stroke-linejoin:round}"
    ".title{font-size:13px;font-weight:bold}"
    ".small{font-size:9px}"
    ".fill-delivered{fill:url(#fill-delivered)}"
    ".fill-answered{fill:url(#fill-answered)}"
    ".fill-kept{fill:url(#fill-kept)}"
    ".fill-damaged{fill:url(#fill-damaged)}"
    ".fill-failed{fill:url(#fill-failed)}"
    ".fill-neutral{fill:#fff}"
    "rect{stroke:#000;stroke-width:0.6}pattern rect{stroke:none}"
    ".axis,.lane-line{stroke:#000;stroke-width:1}"
    ".lane-line{stroke-dasharray:4 3}"
    ".grid{stroke:#bbb;stroke-width:0.5}"
    ".round-line{stroke:#555;stroke-width:0.8;stroke-dasharray:1 2}"
    ".carried{stroke:#000;stroke-width:1.4;marker-end:url(#arrow-head)}"
    ".kept-arrow{stroke:#8d6e00;stroke-width:1.4;stroke-dasharray:6 2;"
    "marker-end:url(#arrow-head)}"
    ".failed-arrow{stroke:#b71c1c;stroke-width:1.4;stroke-dasharray:2 2;"
    "marker-end:url(#arrow-head)}"
    "</style>";

// "td.number" matches the class that html_page::table gives to numeric cells. The print rules keep
// a heading with what follows it and avoid splitting a table or picture across two sheets.
const char* const PAGE_STYLE =
    "body{font-family:sans-serif;margin:1.5em;color:#000;background:#fff;max-width:70em}"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.6em;border-bottom:1px solid #999}"
    "table{border-collapse:collapse;margin:0.5em 0}"
    "th,td{border:1px solid #999;padding:0.2em 0.6em;text-align:left;vertical-align:top}"
    "td.number{text-align:right;font-variant-numeric:tabular-nums}"
    "th{background:#eee}"
    ".note{color:#333;font-style:italic}"
    "svg{max-width:100%;height:auto}"
    "@media print{body{margin:0}h2{break-after:avoid}table,svg{break-inside:avoid}}";

// Nothing may be loaded: no script, no image, no font, no frame, no
// connection; only the page's own inline style.
const char* const CONTENT_POLICY =
    "default-src 'none'; style-src 'unsafe-inline'; img-src 'none'; base-uri 'none'; "
    "form-action 'none'";

std::string number(int value) { return std::to_string(value); }

// Gives the attribute with its leading space, so callers can append it straight after a tag name
// or another attribute. Only the value is escaped; the name is written as it stands and has to be
// a fixed, valid one.
std::string attribute(const char* name, std::string_view value) {
  return std::string(" ") + name + "=\"" + markup_text(value) + "\"";
}

}  // namespace

// Works byte by byte, not by character: "<a" followed by a newline gives "&lt;a\x0a", and a
// two-byte UTF-8 letter gives two "\xHH" groups. Escaping is done once per text; passing a result
// through again would turn "&lt;" into "&amp;lt;".
std::string markup_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) {
    // Where char is signed, a byte such as 0xe9 is negative; without this cast it would be widened
    // to ffffffe9 and not fit the two hex digits meant for it.
    unsigned char c = static_cast<unsigned char>(byte);
    switch (c) {
      // Each case uses continue, which goes on to the next byte of the loop; a break would fall
      // through to the printable test below and add the raw character after its entity.
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '\'':
        out += "&#39;";
        continue;
    }
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      // Four characters and the terminating zero are needed, since c is at most 0xff.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  return out;
}

const char* fill_class(fill_style style) {
  switch (style) {
    case fill_style::delivered:
      return "fill-delivered";
    case fill_style::answered:
      return "fill-answered";
    case fill_style::kept:
      return "fill-kept";
    case fill_style::damaged:
      return "fill-damaged";
    case fill_style::failed:
      return "fill-failed";
    // Neutral shares the return after the switch, which also answers for a value outside the enum.
    // With no default label, a compiler can warn when a new style is added without a case.
    case fill_style::neutral:
      break;
  }
  return "fill-neutral";
}

svg_picture::svg_picture(int width, int height, std::string title)
    : width_(width), height_(height), title_(std::move(title)) {}

// Opens the tag and leaves it open; a matching end_group has to follow once the shapes are drawn.
// Data names are escaped too, but spaces and '=' pass unchanged, so a name must already be valid
// as part of an attribute name.
void svg_picture::begin_group(std::string_view css_class, const std::vector<data_attribute>& data,
                              std::string_view tooltip) {
  body_ += "<g" + attribute("class", css_class);
  for (const data_attribute& item : data) {
    body_ += " data-" + markup_text(item.name) + "=\"" + markup_text(item.value) + "\"";
  }
  body_ += ">";
  // The title comes directly after the opening tag because SVG viewers look for a group's tooltip
  // in its first child.
  if (!tooltip.empty()) body_ += "<title>" + markup_text(tooltip) + "</title>";
  ++open_groups_;
}

void svg_picture::end_group() {
  // A call without an open group does nothing, so the body never holds more closing tags than
  // opening ones.
  if (open_groups_ == 0) return;
  body_ += "</g>";
  --open_groups_;
}

void svg_picture::rect(int x, int y, int width, int height, fill_style style) {
  body_ += "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(width) +
           "\" height=\"" + number(height) + "\"" + attribute("class", fill_class(style)) + "/>";
}

void svg_picture::line(int x1, int y1, int x2, int y2, std::string_view css_class) {
  body_ += "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
           "\" y2=\"" + number(y2) + "\"" + attribute("class", css_class) + "/>";
}

// The head comes from the marker in the style of the class, so a class without marker-end draws a
// plain line. The marker turns with the line: with x2 smaller than x1 it points left.
void svg_picture::arrow(int x1, int x2, int y, std::string_view css_class) {
  line(x1, y, x2, y, css_class);
}

void svg_picture::text(int x, int y, std::string_view text, std::string_view css_class, anchor at) {
  body_ += "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\"";
  if (!css_class.empty()) body_ += attribute("class", css_class);
  if (at == anchor::middle) body_ += " text-anchor=\"middle\"";
  if (at == anchor::end) body_ += " text-anchor=\"end\"";
  body_ += ">" + markup_text(text) + "</text>";
}

std::string svg_picture::element() const {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width_) +
                    "\" height=\"" + number(height_) + "\" viewBox=\"0 0 " + number(width_) + " " +
                    number(height_) + "\" role=\"img\"" + attribute("aria-label", title_) + ">";
  out += "<title>" + markup_text(title_) + "</title>";
  out += PATTERNS;
  out += PICTURE_STYLE;
  out += "<rect x=\"0\" y=\"0\" width=\"" + number(width_) + "\" height=\"" + number(height_) +
         "\" fill=\"#fff\" stroke=\"none\"/>";
  out += body_;
  // Groups still open are closed in the returned copy only. The body and the count stay as they
  // are, so drawing can go on afterwards and element can be called again.
  for (int open = open_groups_; open > 0; --open) out += "</g>";
  out += "</svg>";
  return out;
}

// The US-ASCII declaration holds because markup_text lets no other byte through and the fixed
// strings are ASCII; a fixed string with an accented letter would break it.
std::string svg_picture::document() const {
  return "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n" + element() + "\n";
}

html_page::html_page(std::string title) : title_(std::move(title)) {}

void html_page::heading(std::string_view text) { body_ += "<h2>" + markup_text(text) + "</h2>\n"; }

void html_page::paragraph(std::string_view text, std::string_view css_class) {
  body_ += "<p" + (css_class.empty() ? std::string() : attribute("class", css_class)) + ">" +
           markup_text(text) + "</p>\n";
}

// The picture is turned into markup here, so anything drawn on it later does not show in the page.
void html_page::picture(const svg_picture& picture) {
  body_ += "<figure>" + picture.element() + "</figure>\n";
}

void html_page::table(const page_table& table) {
  body_ += "<table" +
           (table.css_class.empty() ? std::string() : attribute("class", table.css_class)) +
           "><thead><tr>";
  for (const std::string& heading : table.headings)
    body_ += "<th>" + markup_text(heading) + "</th>";
  body_ += "</tr></thead><tbody>\n";
  for (const std::vector<std::string>& row : table.rows) {
    body_ += "<tr>";
    for (std::size_t column = 0; column < row.size(); ++column) {
      // The size test comes first because numeric may be shorter than the row. With numeric
      // {false, true} and three cells, only the second is marked as a number. Rows are neither
      // padded nor cut to the number of headings.
      bool numeric = column < table.numeric.size() && table.numeric[column];
      body_ += std::string(numeric ? "<td class=\"number\">" : "<td>") + markup_text(row[column]) +
               "</td>";
    }
    body_ += "</tr>\n";
  }
  body_ += "</tbody></table>\n";
}

// The policy goes unescaped into a double-quoted attribute, so it may hold single quotes but no
// double quote. It has to keep allowing inline style, which both the page and each embedded
// picture rely on.
std::string html_page::document() const {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"us-ascii\">"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
         std::string(CONTENT_POLICY) +
         "\">"
         "<meta name=\"viewport\" content=\"width=device-width\">"
         "<title>" +
         markup_text(title_) + "</title><style>" + PAGE_STYLE + "</style></head>\n<body>\n<h1>" +
         markup_text(title_) + "</h1>\n" + body_ + "</body></html>\n";
}

}  // namespace tolvar::tools
