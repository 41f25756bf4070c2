/*
 * Compares the single command line built from an argument vector, byte for byte, with the expected
 * text, and expects nullopt where an argument cannot be written at all.
 */
#include "frame/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvar {
namespace {

using namespace std::string_literals;

TEST(CommandLine, QuotesWhatTheRuntimeWouldSplitAndEscapesOnlyBackslashesBeforeQuotes) {
  // Backslashes double where their run meets a quote, the closing one included: a\"b gives a\\\"b,
  // two for the backslash and one before the quote.
  struct quoting_case {
    std::vector<std::string> argv;
    std::string line;
  } cases[] = {
      {{"GEN5.EXE", "P1.XXX"}, "GEN5.EXE P1.XXX"},
      {{"p", ""}, R"(p "")"},
      {{"p", "a b", "c\td", "e\nf", "g\vh"}, "p \"a b\" \"c\td\" \"e\nf\" \"g\vh\""},
      {{"p", R"(a"b)"}, R"(p "a\"b")"},
      {{"p", R"(C:\GAMES\P1.XXX)"}, R"(p C:\GAMES\P1.XXX)"},
      {{"p", R"(a\"b)"}, R"(p "a\\\"b")"},
      {{"p", R"(a\\"b)"}, R"(p "a\\\\\"b")"},
      {{"p", R"(C:\with blank\)"}, R"(p "C:\with blank\\")"},
      {{"p", R"(a\\ b)"}, R"(p "a\\ b")"},
      {{R"(C:\Program Files\GEN5.EXE)", "x"}, R"("C:\Program Files\GEN5.EXE" x)"},
      {{R"(C:\GAMES\)", "x"}, R"(C:\GAMES\ x)"},
      {{""}, R"("")"},
      {{}, ""},
  };
  for (const quoting_case& c : cases) {
    EXPECT_EQ(command_line_of(c.argv), c.line) << c.line;
  }
}

TEST(CommandLine, RefusesWhatNoCommandLineCanCarry) {
  // A quote is escaped in a later argument but refused in the first one, and a NUL is refused in
  // either place.
  EXPECT_EQ(command_line_of({R"(GEN"5.EXE)", "x"}), std::nullopt);
  EXPECT_EQ(command_line_of({"p", "a\0b"s}), std::nullopt);
  EXPECT_EQ(command_line_of({"p\0"s}), std::nullopt);
}

}  // namespace
}  // namespace tolvar
