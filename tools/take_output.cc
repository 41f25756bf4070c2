/*
 * Frames one record as a JSON line, its length counted in raw bytes.
 */
#include "tools/take_output.h"

#include "tools/text_forms.h"

namespace tolvar::tools {

std::string json_record_line(std::string_view data) {
  return "{\"length\":" + std::to_string(data.size()) + ",\"data\":" + json_string(data) + "}\n";
}

}  // namespace tolvar::tools
