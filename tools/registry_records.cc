/*
 * Splits a registry's text into records of four lines, skipping lines that begin with ';', and
 * lays out a single record in the same four-line form.
 */
#include "tools/registry_records.h"

#include <algorithm>

#include "frame/lines.h"

namespace tolvar::tools {
namespace {

std::size_t editor_line_number(std::string_view text, std::size_t at) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

}  // namespace

std::vector<registry_record> read_registry_records(std::string_view text) {
  std::vector<registry_record> records;
  registry_record record;
  std::size_t at = 0;
  while (at < text.size()) {
    registry_line line;
    line.number = editor_line_number(text, at);
    at = next_line(text, line.text, at, LINE_AS_READ);
    if (!line.text.empty() && line.text[0] == ';') continue;
    record.lines.push_back(std::move(line));
    if (record.complete()) {
      records.push_back(std::move(record));
      // A moved-from record has no promised contents, so a fresh one is started.
      record = registry_record{};
    }
  }
  // A cut-short last record is kept; callers must check complete() before using its fields.
  if (!record.lines.empty()) records.push_back(std::move(record));
  return records;
}

std::string lay_out_registry_record(const std::string& game_id, const std::string& game_type,
                                    const std::string& req_flags, const std::string& inbound_file) {
  return game_id + "\r\n" + game_type + "\r\n" + req_flags + "\r\n" + inbound_file + "\r\n";
}

}  // namespace tolvar::tools
