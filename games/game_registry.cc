#include "games/game_registry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "frame/file_cache.h"
#include "frame/files.h"
#include "frame/host_config.h"
#include "frame/lines.h"
#include "frame/messages.h"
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

// A lookup scans half the registry on average, a few bytes per line, so its
// lines are taken in place: up to the CR, with no look for a NUL (which
// only the line given back needs) and no copy.
std::string_view raw_line_at(std::string_view text, std::size_t& at) {
  const char* begin = text.data() + at;
  std::size_t left = text.size() - at;
  const void* cr = std::memchr(begin, '\r', left);
  std::size_t length = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - begin) : left;
  at = cr ? std::min(at + length + 2, text.size()) : text.size();
  return {begin, length};
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Whether `line`, read up to a NUL as every line is, matches the upper-case
// `wanted`, which holds no NUL: then the line holds none before its end.
bool line_names(std::string_view line, std::string_view wanted) {
  if (line.size() < wanted.size() || (line.size() > wanted.size() && line[wanted.size()] != '\0')) {
    return false;
  }
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (upper(line[i]) != wanted[i]) return false;
  }
  return true;
}

// A game's upper-cased ID and type, each read up to a NUL, side by side in
// their fields' bytes with zeros after them: two names that read alike give
// the same key, and no allocation is needed to make one.
using game_key = std::array<char, 2 * NAME_FIELD_SIZE>;

game_key key_of(std::string_view game_id, std::string_view game_type) {
  game_key key{};
  std::copy(game_id.begin(), game_id.end(), key.begin());
  std::copy(game_type.begin(), game_type.end(), key.begin() + NAME_FIELD_SIZE);
  return key;
}

// The lines that a lookup gives of a game found, made once per game, so that
// a lookup gives them without a copy of its own.
struct found_game {
  std::optional<std::string> req_flags;
  std::optional<std::string> inbound_file;
};

// The program's own registry, read again only when it may have changed
// (frame/file_cache.h), and the lines of the games its lookups found in
// those bytes, which hold for as long as the bytes do. One entry is
// remembered per game found, at most one per record of the registry, so
// memory stays linear in the registry's size (and in the packets of the
// run).
struct registry_in_memory {
  file_cache cache;
  file_bytes bytes;
  std::map<game_key, found_game> found;

  void forget() {
    found.clear();
    bytes = file_bytes();
  }
};

registry_in_memory& kept_registry() {
  thread_local registry_in_memory registry;
  return registry;
}

// `name` upper-cased, and read up to a NUL as a line is.
std::string wanted_name(std::string_view name) {
  std::string wanted(name.substr(0, name.find('\0')));
  for (char& c : wanted) c = upper(c);
  return wanted;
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

std::optional<registry_record> find_registry_record(std::string_view text, std::string_view game_id,
                                                    std::string_view game_type) {
  const std::string wanted_id = wanted_name(game_id), wanted_type = wanted_name(game_type);
  // Records as registry_reader takes them: four lines that are not
  // comments. Only the record found is taken again by the reader, for its
  // lines and offsets.
  std::size_t at = 0;
  while (at < text.size()) {
    std::string_view lines[2];
    std::size_t first = at, count = 0;
    while (at < text.size() && count < REGISTRY_RECORD_LINES) {
      std::size_t line_start = at;
      std::string_view line = raw_line_at(text, at);
      if (!line.empty() && line[0] == ';') continue;
      if (count == 0) first = line_start;
      if (count < 2) lines[count] = line;
      ++count;
    }
    if (count == REGISTRY_RECORD_LINES && line_names(lines[0], wanted_id) &&
        line_names(lines[1], wanted_type)) {
      registry_record record;
      registry_reader(text, first).next(record);
      return record;
    }
  }
  return std::nullopt;
}

game_lookup find_game(name_field& game_id, name_field& game_type, registry_field which) {
  static const std::optional<std::string> no_game;
  game_lookup lookup{no_game};
  // Laid out for every lookup in memory kept for the run.
  static std::string registry_path;
  const std::string& path = config_path(config_directory::data, REGISTRY_FILE_NAME, registry_path);
  registry_in_memory& registry = kept_registry();
  if (!registry.cache.unchanged(path)) {
    registry.forget();
    unique_fd file;
    whole_file_read read = read_own_file(path, file);
    if (!read.ok()) {
      log_read_failure(path, read);
      if (read.failure == read_failure::missing || read.failure == read_failure::no_memory) {
        log_fatal<message_code::GGM>(
            failure_detail{"cannot read the game registry '" + path + "'", config_shortfall()});
      }
      lookup.unreadable = true;
      return lookup;
    }
    registry.bytes = std::move(read.bytes);
    registry.cache.keep(std::move(file));
  }

  upcase_field(game_id);
  upcase_field(game_type);
  const std::string_view wanted_id = field_view(game_id), wanted_type = field_view(game_type);
  const game_key key = key_of(wanted_id, wanted_type);
  auto found = registry.found.find(key);
  if (found == registry.found.end()) {
    std::optional<registry_record> record =
        find_registry_record(registry.bytes.view(), wanted_id, wanted_type);
    // A miss is not remembered: it is logged at every lookup, and the game
    // may come into the registry at any moment.
    if (!record) {
      log_message<message_code::GGR>();
      return lookup;
    }
    found = registry.found
                .emplace(key, found_game{std::string(record->req_flags()),
                                         std::string(record->inbound_file())})
                .first;
  }
  const found_game& game = found->second;
  return {which == registry_field::inbound_file ? game.inbound_file : game.req_flags};
}

}  // namespace tolvar
