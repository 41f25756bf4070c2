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

  // The next line that is not a comment, or nothing when the data is used up.
  std::optional<std::string> next_value(std::uint16_t case_mode) {
    std::string line;
    while (at_ < text_.size()) {
      at_ = next_line(text_, line, at_, case_mode);
      if (line.empty() || line[0] != ';') return line;
    }
    return std::nullopt;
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

std::optional<registry_record> next_record(registry_reader& reader) {
  registry_record record;
  std::optional<std::string> id = reader.next_value(LINE_UPPER_CASE);
  if (!id) return std::nullopt;
  std::optional<std::string> type = reader.next_value(LINE_UPPER_CASE);
  if (!type) return std::nullopt;
  std::optional<std::string> flags = reader.next_value(LINE_AS_READ);
  if (!flags) return std::nullopt;
  std::optional<std::string> inbound_file = reader.next_value(LINE_AS_READ);
  if (!inbound_file) return std::nullopt;
  return registry_record{*id, *type, *flags, *inbound_file};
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
  while (std::optional<registry_record> record = next_record(reader)) {
    if (record->game_id != wanted_id || record->game_type != wanted_type) continue;
    if (which == REGISTRY_INBOUND_FILE) return record->inbound_file;
    if (which == REGISTRY_REQ_FLAGS) return record->req_flags;
  }
  log_event("GGR", "No match for requested Game Type/ID.\r\n", LOG_ERROR | LOG_ECHO);
  return std::nullopt;
}

}  // namespace tolvar
