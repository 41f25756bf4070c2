/*
 * Pins down two conversions between decimal text and 16-bit values: reading, which wraps modulo
 * 65536, and writing, which shows the upper half of the range as negative.
 */
#include "frame/numbers.h"

#include <gtest/gtest.h>

namespace tolvar {
namespace {

// Leading whitespace and one sign are accepted, and reading stops at the first character that is
// no digit. Text without digits gives 0; 65537 wraps to 1.
TEST(ReadNumber, FollowsTheOneRuleForDecimals) {
  struct {
    const char* text;
    std::uint16_t value;
  } cases[] = {
      {"12", 12},
      {"+7", 7},
      {"-1", 65535},
      {"-2", 65534},
      {" \t\r\n\v\f42", 42},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"+-3", 0},
      {"65535", 65535},
      {"65536", 0},
      {"65537", 1},
      {"-32768", 32768},
      {"1 2", 1},
      {"0x10", 0},
      {"4294967297", 1},
      // 10^20 is a multiple of 2^16, so one less is 65535 modulo 65536.
      {"99999999999999999999", 65535},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_number(c.text), c.value) << "text: \"" << c.text << "\"";
  }
}

TEST(Signed16Decimal, WritesTheHighHalfWithAMinusSign) {
  EXPECT_EQ(signed16_decimal(0), "0");
  EXPECT_EQ(signed16_decimal(32767), "32767");
  EXPECT_EQ(signed16_decimal(32768), "-32768");
  EXPECT_EQ(signed16_decimal(65535), "-1");
}

}  // namespace
}  // namespace tolvar
