/*
 * Checks the conversion between milliseconds since 1970 and ISO text in UTC, and the reading of a
 * moment given either as such text or as a span before now. Text that cannot be read gives
 * nullopt, which keeps it apart from the valid moment 0.
 */
#include "frame/utc_time.h"

#include <gtest/gtest.h>

#include <optional>

namespace tolvar {
namespace {

constexpr std::uint64_t DAY = 86400000;

TEST(UtcTime, WritesMillisecondsSinceTheEpochAsIsoInUtc) {
  EXPECT_EQ(iso_utc_time(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(iso_utc_time(1797938516123), "2026-12-22T11:21:56.123Z");
  EXPECT_EQ(iso_utc_time(951782400000 + 999), "2000-02-29T00:00:00.999Z") << "a leap day";
  EXPECT_EQ(iso_utc_time(4102444799000), "2099-12-31T23:59:59.000Z");
}

// Fraction digits past the third are cut off, so .1234567 reads as 123 ms. A time needs at least
// hours and minutes, and a date must exist: 2026-02-29 is refused, 2000-02-29 is not.
TEST(UtcTime, ReadsEveryFormItWritesAndTheShorterOnesAPersonGives) {
  struct moment_case {
    const char* text;
    std::optional<std::uint64_t> milliseconds;
  };
  const moment_case cases[] = {
      {"2026-12-22T11:21:56.123Z", 1797938516123},
      {"2026-12-22T11:21:56.1234567Z", 1797938516123},
      {"2026-12-22T11:21:56Z", 1797938516000},
      {"2026-12-22 11:21:56", 1797938516000},
      {"2026-12-22T11:21", 1797938460000},
      {"2026-12-22", 1797897600000},
      {"2000-02-29", 951782400000},
      {"1970-01-01T00:00:00.000Z", 0},
      {"2026-02-29", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-12-22T24:00", std::nullopt},
      {"2026-12-22T11", std::nullopt},
      {"2026-12-22T11:21:56.", std::nullopt},
      {"2026-12-22x", std::nullopt},
      {"1969-12-31", std::nullopt},
      {"", std::nullopt},
  };
  for (const moment_case& c : cases) {
    EXPECT_EQ(parse_iso_utc_time(c.text), c.milliseconds) << c.text;
  }
}

// A span that reaches back past 1970 stops at 0 instead of wrapping round. The eleven-digit count
// of hours is refused although it is a shorter span than 99999999w, so its length in time is not
// the reason.
TEST(UtcTime, ASpanIsCountedBackFromNow) {
  const std::uint64_t now = 1797938516123;
  struct span_case {
    const char* text;
    std::optional<std::uint64_t> milliseconds;
  };
  const span_case cases[] = {
      {"45s", now - 45000},  {"30m", now - 1800000},         {"2h", now - 7200000},
      {"3d", now - 3 * DAY}, {"1w", now - 7 * DAY},          {"0s", now},
      {"99999999w", 0},      {"2026-12-22", 1797897600000},  {"h", std::nullopt},
      {"2", std::nullopt},   {"-2h", std::nullopt},          {"2y", std::nullopt},
      {"2 h", std::nullopt}, {"12345678901h", std::nullopt},
  };
  for (const span_case& c : cases) {
    EXPECT_EQ(parse_moment(c.text, now), c.milliseconds) << c.text;
  }
}

}  // namespace
}  // namespace tolvar
