/*
 * Checks that text handed to the page builders comes out as text and not as markup, first through
 * markup_text alone, then through svg_picture and html_page, which build whole documents around
 * it.
 */
#include "tools/svg_page.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvar::tools {
namespace {

TEST(MarkupText, EveryByteFromOutsideShowsAsText) {
  struct markup_case {
    std::string bytes;
    std::string shown;
  };
  // The case with a NUL gives its length, 4, because a string built from the bare literal would
  // end at the NUL and be empty.
  const markup_case cases[] = {
      {"CHESS/BOARD", "CHESS/BOARD"},
      {"<script>", "&lt;script&gt;"},
      {"a&b", "a&amp;b"},
      {"\"x\" onload='y'", "&quot;x&quot; onload=&#39;y&#39;"},
      {std::string("\0\x1f\x7f\xff", 4), "\\x00\\x1f\\x7f\\xff"},
      {"\r\n", "\\x0d\\x0a"},
      {"", ""},
  };
  for (const markup_case& each : cases) {
    EXPECT_EQ(markup_text(each.bytes), each.shown) << each.bytes;
  }
}

TEST(SvgPicture, AttributesAndTextsAreEscapedAndGroupsClosed) {
  svg_picture picture(100, 50, "a <title>");
  picture.begin_group("arrow", {{"game", "\"><script>"}}, "tip <b>");
  picture.text(1, 2, "</svg>");
  std::string element = picture.element();
  EXPECT_EQ(element.find("<script"), std::string::npos);
  EXPECT_NE(element.find("data-game=\"&quot;&gt;&lt;script&gt;\""), std::string::npos);
  EXPECT_NE(element.find(">&lt;/svg&gt;</text>"), std::string::npos);
  // No call ends the group begun above, so element() has to close it. The two closing tags are 4 +
  // 6 = 10 characters.
  EXPECT_EQ(element.substr(element.size() - 10), "</g></svg>") << "an open group is closed";
}

TEST(HtmlPage, LoadsNothingFromOutside) {
  html_page page("node <1>");
  page.table({"rows", {"a"}, {{"<td>"}}, {}});
  std::string document = page.document();
  EXPECT_NE(document.find("content=\"default-src 'none'; style-src 'unsafe-inline';"),
            std::string::npos);
  EXPECT_NE(document.find("<td>&lt;td&gt;</td>"), std::string::npos);
  EXPECT_EQ(document.find("<script"), std::string::npos);
  EXPECT_EQ(document.find("<link"), std::string::npos);
}

}  // namespace
}  // namespace tolvar::tools
