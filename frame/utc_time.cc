/*
 * Converts between milliseconds since 1970 and ISO text, and turns spans back from now into
 * moments. Formatting splits the count into whole days and a rest within the day; the days go
 * through civil_from_days, the rest through plain divisions. Parsing works the other way: digits
 * and take eat the text from the front, the fields are checked, and days_from_civil gives the day
 * number. parse_moment tries the date form first and reads a span only when that fails.
 */
#include "frame/utc_time.h"

#include <cstdio>

#include "frame/decimal.h"

namespace tolvar {
namespace {

constexpr std::uint64_t MS_PER_SECOND = 1000;
constexpr std::uint64_t MS_PER_DAY = 86400 * MS_PER_SECOND;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil), for years from 1970 on.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so that the leap day falls last: January and February belong to
  // the year before. 1970-01-01 becomes year 1969, era 4, day 306 of its year, and the result is
  // 0.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = year / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  // The -3 is converted to unsigned and wraps, but the sum wraps back: March gives 0, February 11.
  // The factor 153/5 spreads the 30 and 31 day months, five months being 153 days.
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct civil_date {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of days_from_civil, with the same shift of 719468 days and the same years from
// March.
civil_date civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = days / 146097;
  const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
  // Leap days are taken out before dividing by 365, or the last day of a leap year would spill
  // into the next one: day 1460 gives 1459 / 365 = 3, not 4.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months from March as 0: day 306 of the year gives 1532 / 153 = 10, which is January, and its
  // day comes out as 1.
  const unsigned mp = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool is_leap(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// `month` must be 1 to 12, since it indexes the table.
unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

// Exactly `count` digits at the front of `text`, taken off it.
std::optional<unsigned> digits(std::string_view& text, std::size_t count) {
  // `text` is shortened only once every digit has passed, so a failure leaves it as it was.
  if (text.size() < count) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  text.remove_prefix(count);
  return value;
}

// A mismatch takes nothing off, so optional parts can be tried one after another.
bool take(std::string_view& text, char c) {
  if (text.empty() || text[0] != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::string iso_utc_time(std::uint64_t milliseconds) {
  civil_date date = civil_from_days(static_cast<std::int64_t>(milliseconds / MS_PER_DAY));
  std::uint64_t in_day = milliseconds % MS_PER_DAY;
  // Room enough for any input: the largest 64-bit count gives a year of nine digits.
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ",
                static_cast<long long>(date.year), date.month, date.day,
                static_cast<unsigned>(in_day / 3600000), static_cast<unsigned>(in_day / 60000 % 60),
                static_cast<unsigned>(in_day / 1000 % 60), static_cast<unsigned>(in_day % 1000));
  return text;
}

std::optional<std::uint64_t> parse_iso_utc_time(std::string_view text) {
  std::optional<unsigned> year = digits(text, 4);
  if (!year || !take(text, '-')) return std::nullopt;
  std::optional<unsigned> month = digits(text, 2);
  if (!month || !take(text, '-')) return std::nullopt;
  std::optional<unsigned> day = digits(text, 2);
  // The month is checked before days_in_month uses it; the order of these tests matters.
  if (!day || *year < 1970 || *month < 1 || *month > 12 || *day < 1 ||
      *day > days_in_month(*year, *month)) {
    return std::nullopt;
  }
  unsigned hour = 0, minute = 0, second = 0, millisecond = 0;
  // A date alone means midnight, but once a separator is taken, hours and minutes must follow.
  if (take(text, 'T') || take(text, ' ')) {
    std::optional<unsigned> h = digits(text, 2);
    if (!h || !take(text, ':')) return std::nullopt;
    std::optional<unsigned> m = digits(text, 2);
    if (!m || *h > 23 || *m > 59) return std::nullopt;
    hour = *h;
    minute = *m;
    if (take(text, ':')) {
      std::optional<unsigned> s = digits(text, 2);
      if (!s || *s > 59) return std::nullopt;
      second = *s;
      if (take(text, '.')) {
        // Milliseconds from the first three places; finer places are read
        // and passed over.
        unsigned scale = 100;
        std::size_t places = 0;
        while (!text.empty() && text[0] >= '0' && text[0] <= '9') {
          millisecond += static_cast<unsigned>(text[0] - '0') * scale;
          // The scale falls to 0 after three places, so ".1234" adds 100 + 20 + 3 + 0 = 123.
          scale /= 10;
          text.remove_prefix(1);
          ++places;
        }
        // A point with no digit after it is refused.
        if (places == 0) return std::nullopt;
      }
    }
  }
  take(text, 'Z');
  if (!text.empty()) return std::nullopt;
  std::int64_t days = days_from_civil(*year, *month, *day);
  // Years before 1970 were refused above, so `days` is not negative and the cast keeps its value.
  return static_cast<std::uint64_t>(days) * MS_PER_DAY +
         ((hour * 60 + minute) * 60 + second) * MS_PER_SECOND + millisecond;
}

std::optional<std::uint64_t> parse_moment(std::string_view text, std::uint64_t now_milliseconds) {
  if (std::optional<std::uint64_t> date = parse_iso_utc_time(text)) return date;
  // At most nine digits and a unit: even 999999999 weeks in milliseconds fit in 64 bits, so the
  // product below cannot overflow.
  if (text.size() < 2 || text.size() > 10) return std::nullopt;
  std::uint64_t unit = 0;
  switch (text.back()) {
    case 's':
      unit = MS_PER_SECOND;
      break;
    case 'm':
      unit = 60 * MS_PER_SECOND;
      break;
    case 'h':
      unit = 3600 * MS_PER_SECOND;
      break;
    case 'd':
      unit = MS_PER_DAY;
      break;
    case 'w':
      unit = 7 * MS_PER_DAY;
      break;
    default:
      return std::nullopt;
  }
  std::optional<std::uint64_t> count =
      parse_decimal<std::uint64_t>(text.substr(0, text.size() - 1));
  if (!count) return std::nullopt;
  std::uint64_t span = *count * unit;
  // A span reaching back past 1970 stops at 0 instead of wrapping. With now at 10000000, "90m" is
  // 5400000 and gives 4600000.
  return span >= now_milliseconds ? 0 : now_milliseconds - span;
}

}  // namespace tolvar
