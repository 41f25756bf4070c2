/*
 * Checks the form in which bytes from elsewhere are shown: control bytes and backslashes become \x
 * and two hex digits, and bytes from 0x80 up pass unchanged.
 */
#include "frame/remote_text.h"

#include <gtest/gtest.h>

namespace tolvar {
namespace {

TEST(ShownRemote, EscapesControlBytesAndTheBackslashAndKeepsEveryOtherByte) {
  struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"CHESS", "CHESS"},
      {"a-b_c.d e/f", "a-b_c.d e/f"},
      {"\r\n#Tolva", "\\x0D\\x0A#Tolva"},
      {"\x1b[2J", "\\x1B[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x7f\x1f", "\\x7F\\x1F"},
      {"a\\x0Db", "a\\x5Cx0Db"},  // a literal form stays told apart from the escape
      {"\xc3\xa9\x80", "\xc3\xa9\x80"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_remote(c.bytes), c.shown) << c.shown;
}

TEST(ShownRemote, NoShownTextHoldsAByteThatIsEscaped) {
  std::string every;
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  std::string shown = shown_remote(every);
  for (std::size_t at = 0; at < shown.size(); ++at) {
    unsigned char c = static_cast<unsigned char>(shown[at]);
    // A backslash in the output may only start an escape. Its x and hex digits are then checked as
    // ordinary characters by the following passes of the loop.
    if (c == '\\') {
      EXPECT_EQ(shown[at + 1], 'x') << at;
      continue;
    }
    EXPECT_FALSE(shown_escaped(c)) << at;
  }
}

}  // namespace
}  // namespace tolvar
