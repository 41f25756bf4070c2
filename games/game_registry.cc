#include "games/game_registry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>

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
    c = upper_ascii(c);
  }
}

// A scan goes through the registry's lines, a few bytes each, so they are
// taken in place: up to the CR, with no copy; only the two lines a lookup
// compares are then read up to a NUL.
std::string_view raw_line_at(std::string_view text, std::size_t& at) {
  const char* begin = text.data() + at;
  std::size_t left = text.size() - at;
  const void* cr = std::memchr(begin, '\r', left);
  std::size_t length = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - begin) : left;
  at = cr ? std::min(at + length + 2, text.size()) : text.size();
  return {begin, length};
}

// What a lookup compares of a line or of a name asked for: its bytes up to a
// NUL within it, each letter in either case. The index keeps the same part of
// each record's lines and compares it by the same rule.
std::string_view compared_part(std::string_view name) { return name.substr(0, name.find('\0')); }

// A record as a lookup scans for it: where its first line begins, its first
// two lines, and how many lines that are not comments it has (fewer than
// four only for a last record that the text cuts short).
struct scanned_record {
  std::size_t first = 0;
  std::string_view game_id;
  std::string_view game_type;
  std::size_t line_count = 0;

  bool complete() const { return line_count == REGISTRY_RECORD_LINES; }
};

// Takes the record that begins at `at` (a line start) as registry_reader
// takes it, and moves `at` past it; false when no line is left. The one scan
// of records that the matcher and the index share.
bool scan_record(std::string_view text, std::size_t& at, scanned_record& record) {
  record = scanned_record{};
  while (at < text.size() && record.line_count < REGISTRY_RECORD_LINES) {
    std::size_t line_start = at;
    std::string_view line = raw_line_at(text, at);
    if (!line.empty() && line[0] == ';') continue;
    if (record.line_count == 0) {
      record.first = line_start;
      record.game_id = line;
    } else if (record.line_count == 1) {
      record.game_type = line;
    }
    ++record.line_count;
  }
  return record.line_count > 0;
}

// The record whole, lines and offsets, as the reader gives it.
registry_record record_at(std::string_view text, std::size_t first) {
  registry_record record;
  registry_reader(text, first).next(record);
  return record;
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
//
// Bytes that serve a second lookup are indexed, once, so that no later
// lookup scans them: a registry read again at every look (one just written,
// or on a file system whose times cannot be trusted) is scanned once per read,
// as the read itself goes through it, and never indexed in vain.
struct registry_in_memory {
  file_cache cache;
  file_bytes bytes;
  std::optional<registry_index> index;
  // The index could not be had (no memory): these bytes are scanned.
  bool unindexed = false;
  std::map<game_key, found_game> found;

  void forget() {
    found.clear();
    index.reset();
    unindexed = false;
    bytes = file_bytes();
  }

  void index_bytes() {
    if (index || unindexed) return;
    try {
      index.emplace(bytes.view());
    } catch (const std::bad_alloc&) {
      index.reset();
      unindexed = true;
    }
  }

  std::optional<registry_record> find(std::string_view game_id, std::string_view game_type) const {
    return index ? index->find(game_id, game_type)
                 : find_registry_record(bytes.view(), game_id, game_type);
  }
};

registry_in_memory& kept_registry() {
  thread_local registry_in_memory registry;
  return registry;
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
  const std::string_view wanted_id = compared_part(game_id), wanted_type = compared_part(game_type);
  std::size_t at = 0;
  scanned_record scanned;
  while (scan_record(text, at, scanned)) {
    if (scanned.complete() && same_ignoring_ascii_case(compared_part(scanned.game_id), wanted_id) &&
        same_ignoring_ascii_case(compared_part(scanned.game_type), wanted_type)) {
      return record_at(text, scanned.first);
    }
  }
  return std::nullopt;
}

registry_index::registry_index(std::string_view text) : text_(text) {
  std::size_t at = 0;
  scanned_record scanned;
  while (scan_record(text, at, scanned)) {
    if (!scanned.complete()) continue;
    // A game named again later keeps its first record, as a scan finds it.
    first_record_.try_emplace(
        game_names{compared_part(scanned.game_id), compared_part(scanned.game_type)},
        scanned.first);
  }
}

std::optional<registry_record> registry_index::find(std::string_view game_id,
                                                    std::string_view game_type) const {
  auto found = first_record_.find(game_names{compared_part(game_id), compared_part(game_type)});
  if (found == first_record_.end()) return std::nullopt;
  return record_at(text_, found->second);
}

// FNV-1a of both names' upper-cased bytes, a NUL between them (which neither
// holds): names equal by same_ignoring_ascii_case hash alike.
std::size_t registry_index::names_hash::operator()(const game_names& names) const noexcept {
  std::uint64_t hash = 14695981039346656037ull;
  auto add = [&hash](char c) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  };
  for (char c : names.game_id) add(upper_ascii(c));
  add('\0');
  for (char c : names.game_type) add(upper_ascii(c));
  return static_cast<std::size_t>(hash);
}

bool registry_index::names_equal::operator()(const game_names& a,
                                             const game_names& b) const noexcept {
  return same_ignoring_ascii_case(a.game_id, b.game_id) &&
         same_ignoring_ascii_case(a.game_type, b.game_type);
}

game_lookup find_game(name_field& game_id, name_field& game_type, registry_field which) {
  static const std::optional<std::string> no_game;
  game_lookup lookup{no_game};
  // Laid out for every lookup in memory kept for the run.
  static std::string registry_path;
  const std::string& path = config_path(config_directory::data, REGISTRY_FILE_NAME, registry_path);
  registry_in_memory& registry = kept_registry();
  if (registry.cache.unchanged(path)) {
    registry.index_bytes();
  } else {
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
    std::optional<registry_record> record = registry.find(wanted_id, wanted_type);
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
