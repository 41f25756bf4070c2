#pragma once
// How tolvar-take writes the records it takes: each as the game inbound file
// holds it (length, CR LF, data), or as one JSON object per line whose data
// round-trips byte for byte.

#include <string>
#include <string_view>

namespace tolvar::tools {

// One record's line of --json output: {"length":N,"data":"..."} and LF, the
// data written by json_string (tools/text_forms.h), which round-trips it.
std::string json_record_line(std::string_view data);

}  // namespace tolvar::tools
