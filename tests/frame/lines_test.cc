/*
 * Checks how a text is split into lines that end at a CR and the byte after it, both as copies and
 * as views. The reader keeps no position of its own: each call returns the offset to pass to the
 * next call, and all_lines chains calls that way until the offset reaches the size of the text.
 * The remaining tests cover the line number an editor shows for an offset, and upper-casing in
 * place.
 */
#include "frame/lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvar {
namespace {

struct line_at {
  std::string line;
  std::size_t next;
};

std::vector<line_at> all_lines(std::string_view text, line_case upper = line_case::as_read) {
  std::vector<line_at> lines;
  std::string line;
  // The loop ends only because next_line moves forward whenever it starts inside the text; an
  // unchanged offset would repeat the same line forever.
  for (std::size_t at = 0; at < text.size();) {
    at = next_line(text, line, at, upper);
    lines.push_back({line, at});
  }
  return lines;
}

TEST(NextLine, TakesCrLfLinesAndReturnsWhereTheNextBegins) {
  auto lines = all_lines("abc\r\n\r\nde\r\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].line, "abc");
  EXPECT_EQ(lines[0].next, 5u);
  EXPECT_EQ(lines[1].line, "");
  EXPECT_EQ(lines[1].next, 7u);
  EXPECT_EQ(lines[2].line, "de");
  EXPECT_EQ(lines[2].next, 11u);
}

TEST(NextLine, SkipsTheByteAfterACrWhateverItIs) {
  // The first line ends at the CR at offset 2, the X at 3 is passed over like an LF, and the next
  // line starts at 4.
  auto lines = all_lines("ab\rXcd\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line, "ab");
  EXPECT_EQ(lines[1].line, "cd");
}

TEST(NextLine, NeverPassesTheEndOfTheText) {
  struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"abc", {"abc"}},  // unended last line is delivered
      {"ab\r\ncd", {"ab", "cd"}},
      {"ab\r", {"ab"}},  // a CR that ends the text
      {"\r", {""}},
      {"ab\n", {"ab\n"}},  // a bare LF ends no line
  };
  for (const auto& c : cases) {
    auto lines = all_lines(c.text);
    ASSERT_EQ(lines.size(), c.lines.size()) << "text: " << c.text;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].line, c.lines[i]);
    // For "ab\r" the CR stands at 2, so skipping two bytes would give 4; the result has to be held
    // to the size, 3.
    if (!lines.empty()) {
      EXPECT_EQ(lines.back().next, std::string_view(c.text).size());
    }
  }
}

TEST(NextLine, StartAtOrPastTheEndGivesAnEmptyLineAndTheEnd) {
  std::string line = "stale";
  EXPECT_EQ(next_line("ab", line, 2, line_case::as_read), 2u);
  EXPECT_EQ(line, "");
  EXPECT_EQ(next_line("ab", line, 9, line_case::as_read), 2u);
}

TEST(NextLine, CopyStopsAtANulByteButTheScanGoesOnToTheCr) {
  // The length is passed because the literal holds a NUL, at which a plain C string would end
  // after two bytes.
  std::string text("ab\0cd\r\nef\r\n", 11);
  auto lines = all_lines(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line, "ab");
  EXPECT_EQ(lines[1].line, "ef");
}

TEST(NextLine, DeliversLinesOfAnyLengthWhole) {
  std::string long_line(100000, 'x');
  auto lines = all_lines(long_line + "\r\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].line, long_line);
}

TEST(NextLine, UpperCasesOnlyTheAsciiLettersWhenAsked) {
  std::string line;
  next_line("ab1\xe4z\r\n", line, 0, line_case::upper);
  EXPECT_EQ(line, "AB1\xe4Z");
  next_line("abc\r\n", line, 0, line_case::as_read);
  EXPECT_EQ(line, "abc");
}

TEST(NextLineView, GivesTheSameLinesAsTheCopyInPlace) {
  for (std::string_view text : {"abc\r\n\r\nde\r\n", "ab\0cd\r\nx", "a\rb", "\r", ""}) {
    std::string copied;
    std::string_view viewed;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t copy_next = next_line(text, copied, at, line_case::as_read);
      std::size_t view_next = next_line_view(text, viewed, at);
      EXPECT_EQ(viewed, copied) << text;
      EXPECT_EQ(view_next, copy_next) << text;
      EXPECT_GE(viewed.data(), text.data());
      at = view_next;
    }
  }
}

TEST(EditorLineNumber, CountsTheLineFeedsBeforeTheOffset) {
  EXPECT_EQ(editor_line_number("a\r\nb\nc", 0), 1u);
  EXPECT_EQ(editor_line_number("a\r\nb\nc", 3), 2u);
  EXPECT_EQ(editor_line_number("a\r\nb\nc", 6), 3u);
  EXPECT_EQ(editor_line_number("a\n", 99), 2u);
}

TEST(Upcase, ChangesOnlyAsciiLettersUpToTheNul) {
  // '`' and '{' are the ASCII neighbours of 'a' and 'z', so a range that is off by one at either
  // end changes them.
  std::string text("az AZ 09 {`\x80\xff\0ab", 16);
  upcase(text);
  EXPECT_EQ(text, std::string("AZ AZ 09 {`\x80\xff\0ab", 16));

  char c_string[] = "ab\0cd";
  upcase(c_string);
  EXPECT_EQ(std::string(c_string, 5), std::string("AB\0cd", 5));
}

}  // namespace
}  // namespace tolvar
