#pragma once
// Reading back the pages and pictures the tools draw, as the tests check
// them: the file as written, or the document a browser built from it (its
// serialised DOM). Both are read the same way, so one check covers both.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tolvar::testing {

struct markup_element {
  std::string tag;
  std::map<std::string, std::string> attributes;  // values with their entities read back

  // The attribute's value, or an empty text.
  std::string operator[](const std::string& name) const;
};

// Every element whose class attribute is `css_class`, in document order.
std::vector<markup_element> elements_of_class(std::string_view markup, std::string_view css_class);

// The body rows of the table whose class is `css_class`: each row's cell
// texts, their entities read back; empty when there is no such table.
std::vector<std::vector<std::string>> table_rows(std::string_view markup,
                                                 std::string_view css_class);

// What in `markup` could make a browser fetch something outside the file: a
// script, a src or href attribute, a url() that is not a fragment of the
// same file, an @import. Empty when there is none.
std::vector<std::string> outside_references(std::string_view markup);

// `text` with the five entities the tools write read back.
std::string read_entities(std::string_view text);

}  // namespace tolvar::testing
