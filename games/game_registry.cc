#include "games/game_registry.h"

#include "frame/event_log.h"
#include "frame/host_config.h"
#include "frame/lines.h"
#include "frame/whole_file.h"

namespace tolvar {
namespace {

// Upper-cases the string a name field holds, and never looks past its eight
// bytes: a field that arrived without a NUL is upper-cased whole.
void upcase_field(name_field& field) {
  for (char& c : field) {
    if (c == '\0') return;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
}

class registry_reader {
 public:
  explicit registry_reader(const std::string& text) : text_(text) {}

  // Puts the next line that is not a comment into `value`; false when the
  // data is used up. The caller's strings are reused from record to record,
  // so a lookup over a large registry allocates nothing per line.
  bool next_value(std::string& value, std::uint16_t case_mode) {
    while (at_ < text_.size()) {
      at_ = next_line(text_, value, at_, case_mode);
      if (value.empty() || value[0] != ';') return true;
    }
    return false;
  }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
};

struct registry_record {
  std::string game_id;
  std::string game_type;
  std::string req_flags;
  std::string inbound_file;
};

// The next complete record; false when the data ends before its fourth line.
bool next_record(registry_reader& reader, registry_record& record) {
  return reader.next_value(record.game_id, LINE_UPPER_CASE) &&
         reader.next_value(record.game_type, LINE_UPPER_CASE) &&
         reader.next_value(record.req_flags, LINE_AS_READ) &&
         reader.next_value(record.inbound_file, LINE_AS_READ);
}

}  // namespace

std::optional<std::string> find_game(name_field& game_id, name_field& game_type, char which) {
  std::optional<std::string> text = read_whole_file(config_dir('D') + REGISTRY_FILE_NAME);
  if (!text) log_fatal("GGM", "Not enought memory.\r\n");

  upcase_field(game_id);
  upcase_field(game_type);
  std::string wanted_id = field_string(game_id);
  std::string wanted_type = field_string(game_type);

  registry_reader reader(*text);
  registry_record record;
  while (next_record(reader, record)) {
    if (record.game_id != wanted_id || record.game_type != wanted_type) continue;
    if (which == REGISTRY_INBOUND_FILE) return record.inbound_file;
    if (which == REGISTRY_REQ_FLAGS) return record.req_flags;
  }
  log_event("GGR", "No match for requested Game Type/ID.\r\n", LOG_ERROR | LOG_ECHO);
  return std::nullopt;
}

}  // namespace tolvar
