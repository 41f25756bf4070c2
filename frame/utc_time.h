#pragma once
// Moments in UTC as the journal of events writes them and as a person gives
// them to its readers: ISO 8601 with milliseconds and a "Z"
// ("2026-12-22T11:21:56.123Z"), and spans back from now ("90m", "2h", "3d").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvar {

// "YYYY-MM-DDThh:mm:ss.mmmZ" for milliseconds since 1970-01-01 00:00:00 UTC.
std::string iso_utc_time(std::uint64_t milliseconds);

// The milliseconds of an ISO date in UTC: "YYYY-MM-DD", then optionally "T"
// (or a blank) and "hh:mm", ":ss", ".fraction", each optional from the right,
// and an optional "Z". Nothing for any other text or a field out of range.
std::optional<std::uint64_t> parse_iso_utc_time(std::string_view text);

// A moment a person names: an ISO date as above, or a span back from
// `now_milliseconds`, a whole number followed by s, m, h, d or w (seconds,
// minutes, hours, days, weeks). Nothing for any other text.
std::optional<std::uint64_t> parse_moment(std::string_view text, std::uint64_t now_milliseconds);

}  // namespace tolvar
