/*
 * Checks two ways to read an unsigned decimal: one that must use up the whole text, and one that
 * takes the leading digits off a view and moves it past them.
 */
#include "frame/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tolvar {
namespace {

TEST(Decimal, OnlyDigitsWithinTheTypesRangeAreANumber) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"007", 7},
      {"65535", 65535},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_decimal<std::uint64_t>(c.text), c.value) << "'" << c.text << "'";
  }
  // The limit follows the type asked for: 65535 is the largest 16-bit value, so one more gives
  // nullopt.
  EXPECT_EQ(parse_decimal<std::uint16_t>("65536"), std::nullopt);
}

TEST(Decimal, TakingANumberLeavesWhatFollowsItAndNothingElseOnFailure) {
  std::string_view text = "4096 123\n";
  EXPECT_EQ(take_decimal<std::uint64_t>(text), 4096u);
  EXPECT_EQ(text, " 123\n");
  // The view now starts with a blank, so no number is taken and it stays unmoved.
  EXPECT_EQ(take_decimal<std::uint64_t>(text), std::nullopt);
  EXPECT_EQ(text, " 123\n");
}

}  // namespace
}  // namespace tolvar
