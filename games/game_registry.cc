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

std::string_view field_view(const name_field& field) {
  std::string_view bytes(field.data(), field.size());
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

bool registry_reader::next(registry_record& record) {
  record.line_count = 0;
  while (at_ < text_.size() && record.line_count < REGISTRY_RECORD_LINES) {
    registry_line& line = record.lines[record.line_count];
    line.offset = at_;
    at_ = next_line_view(text_, line.text, at_);
    if (line.text.empty() || line.text[0] != ';') ++record.line_count;
  }
  record.end = at_;
  return record.line_count > 0;
}

req_flags_meaning meaning_of(std::string_view req_flags) {
  if (req_flags == "11") return req_flags_meaning::open_here;
  if (req_flags == "01") return req_flags_meaning::closed_here;
  if (req_flags == "00" || req_flags == "10") return req_flags_meaning::not_here;
  return req_flags_meaning::none;
}

std::string lay_out_registry_record(std::string_view game_id, std::string_view game_type,
                                    std::string_view req_flags, std::string_view inbound_file) {
  std::string record;
  for (std::string_view value : {game_id, game_type, req_flags, inbound_file}) {
    record.append(value).append("\r\n");
  }
  return record;
}

std::optional<std::string> find_game(name_field& game_id, name_field& game_type,
                                     registry_field which) {
  std::optional<std::string> text =
      read_whole_file(config_dir(config_directory::data) + REGISTRY_FILE_NAME);
  if (!text) log_fatal("GGM", "Not enought memory.\r\n");

  upcase_field(game_id);
  upcase_field(game_type);
  std::string_view wanted_id = field_view(game_id);
  std::string_view wanted_type = field_view(game_type);

  // The record's ID and type are compared as the upper-cased lines they are
  // read as; only the line given back is copied.
  registry_reader reader(*text);
  registry_record record;
  while (reader.next(record)) {
    if (!record.complete() || !same_ignoring_ascii_case(record.game_id(), wanted_id) ||
        !same_ignoring_ascii_case(record.game_type(), wanted_type)) {
      continue;
    }
    return std::string(which == registry_field::inbound_file ? record.inbound_file()
                                                             : record.req_flags());
  }
  log_event("GGR", "No match for requested Game Type/ID.\r\n", LOG_ERROR | LOG_ECHO);
  return std::nullopt;
}

}  // namespace tolvar
