#pragma once
// How tolvar-take writes the records it takes: each as the game inbound file
// holds it (length, CR LF, data), or as one JSON object per line whose data
// round-trips byte for byte.

#include <string>
#include <string_view>

namespace tolvar::tools {

// `bytes` as a quoted JSON string in UTF-8. Valid UTF-8 is written as it is
// (quote, backslash and control characters escaped); every byte that is not
// part of valid UTF-8 is written as the lone surrogate \udcXX of byte XX, so
// that a decoder that maps those back (Python's "surrogateescape") gets the
// exact bytes again.
std::string json_bytes(std::string_view bytes);

// One record's line of --json output: {"length":N,"data":"..."} and LF.
std::string json_record_line(std::string_view data);

}  // namespace tolvar::tools
