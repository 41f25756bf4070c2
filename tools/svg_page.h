#pragma once
// Pictures and pages for people who would rather look than read: SVG drawn
// element by element, and self-contained HTML pages around it.
//
// Every text that reaches a picture or a page goes through markup_text, so
// that bytes from a packet or a file (a game ID of "<script>") show as text
// and never as markup, in an element and in an attribute alike. A page holds
// everything it shows: inline CSS and inline SVG, no script, no link to
// another file, and a content policy that forbids the browser to load
// anything at all. Fills come with a pattern as well as a colour, and every
// bar and arrow carries its number as a label, so that a page printed in
// black and white reads the same.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvar::tools {

// `bytes` as text for an element or a quoted attribute value: '&', '<', '>',
// '"' and '\'' as entities, printable ASCII as it is, and every other byte
// as "\xHH", so that the result is plain ASCII whatever the input holds.
std::string markup_text(std::string_view bytes);

// How a filled shape looks: one class per kind, each with its own colour
// and its own pattern (see the style in svg_page.cc).
enum class fill_style {
  delivered,  // solid
  answered,   // diagonal lines
  kept,       // dots
  damaged,    // cross-hatching
  failed,     // horizontal lines
  neutral,    // outline only
};

const char* fill_class(fill_style style);

// An attribute an element carries for its reader (a browser's tooltip aside):
// data-<name>="<value>", so that a test, or a script of the reader's own, can
// find each bar and arrow with its numbers.
struct data_attribute {
  std::string name;
  std::string value;
};

// One SVG picture, drawn in user units from its top left corner.
class svg_picture {
 public:
  svg_picture(int width, int height, std::string title);

  int width() const { return width_; }
  int height() const { return height_; }

  // Opens a group with a class, the data attributes and a tooltip; every
  // shape up to end_group belongs to it.
  void begin_group(std::string_view css_class, const std::vector<data_attribute>& data = {},
                   std::string_view tooltip = {});
  void end_group();

  void rect(int x, int y, int width, int height, fill_style style);
  void line(int x1, int y1, int x2, int y2, std::string_view css_class);
  // An arrow from (x1, y) to (x2, y), its head at x2.
  void arrow(int x1, int x2, int y, std::string_view css_class);
  enum class anchor { start, middle, end };
  void text(int x, int y, std::string_view text, std::string_view css_class = {},
            anchor at = anchor::start);

  // The picture as an element for a page.
  std::string element() const;
  // The picture as a file of its own.
  std::string document() const;

 private:
  int width_;
  int height_;
  std::string title_;
  std::string body_;
  int open_groups_ = 0;
};

// A table: a header row and rows of cells, each cell's text escaped. A
// number column is right-aligned.
struct page_table {
  std::string css_class;  // the table's class, for its reader
  std::vector<std::string> headings;
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> numeric;  // per column; missing columns are text
};

// One self-contained HTML page, made of sections in order.
class html_page {
 public:
  explicit html_page(std::string title);

  void heading(std::string_view text);
  void paragraph(std::string_view text, std::string_view css_class = {});
  void picture(const svg_picture& picture);
  void table(const page_table& table);

  std::string document() const;

 private:
  std::string title_;
  std::string body_;
};

}  // namespace tolvar::tools
