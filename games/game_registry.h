#pragma once
// The game registry: Games.xtr in the data directory names every game this
// node takes part in. It is a text file of CR LF lines holding records of four
// lines each: game ID, game type, REQ flags, game inbound file. A line that
// begins with ';' is a comment and may stand anywhere, even inside a record;
// an empty line is a value (an empty one), not a comment. Values are whole
// lines, blanks included. IDs and types match without regard to the case of
// ASCII letters; the REQ flags and the path are returned as written.
//
// The program's registry is read again whenever it may have changed
// (frame/file_cache.h), so an edit takes effect at the next lookup; the games
// that lookups found are remembered until then, a game not found never. Bytes
// that serve a second lookup are indexed (registry_index), so that a lookup,
// found or not, does not scan the registry.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "packets/packet_format.h"

namespace tolvar {

inline constexpr const char* REGISTRY_FILE_NAME = "Games.xtr";
inline constexpr std::size_t REGISTRY_RECORD_LINES = 4;

// One value of a record: the line as the program reads it (up to its CR, and
// up to a NUL within it), and where it begins in the registry's text.
struct registry_line {
  std::string_view text;
  std::size_t offset = 0;
};

struct registry_record {
  registry_line lines[REGISTRY_RECORD_LINES];
  // Fewer than four only for a last record that the text cuts short.
  std::size_t line_count = 0;
  // Where the record's text ends: after its last line's line end, so that the
  // text from lines[0].offset to here is the record whole, with any comment
  // lines inside it.
  std::size_t end = 0;

  bool complete() const { return line_count == REGISTRY_RECORD_LINES; }
  std::string_view game_id() const { return lines[0].text; }
  std::string_view game_type() const { return lines[1].text; }
  std::string_view req_flags() const { return lines[2].text; }
  std::string_view inbound_file() const { return lines[3].text; }
};

// Takes the registry's records one by one, as every lookup takes them. The
// lines are views into the text, which must outlive the reader.
class registry_reader {
 public:
  explicit registry_reader(std::string_view text) : text_(text) {}
  // A reader that begins at `offset` of the text, the start of a line.
  registry_reader(std::string_view text, std::size_t offset) : text_(text), at_(offset) {}

  // The next record, complete or the cut-short last one; false when no line
  // is left.
  bool next(registry_record& record);

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// One record as the registry holds it: each value followed by CR LF.
std::string lay_out_registry_record(std::string_view game_id, std::string_view game_type,
                                    std::string_view req_flags, std::string_view inbound_file);

// What a record's REQ flags make of a join request: the first flag says
// whether the game takes join requests, the second whether it is hosted here.
enum class req_flags_meaning {
  open_here,    // "11": granted, unless the node is listed already
  closed_here,  // "01": refused, the game takes no join requests
  not_here,     // "00", "10": refused, the game is hosted elsewhere
  none,         // anything else: the request is ignored
};
req_flags_meaning meaning_of(std::string_view req_flags);

// The first complete record of the registry's `text` whose game ID and type
// are `game_id` and `game_type`, without regard to the case of ASCII letters:
// the one way the program, the tools and the game library find a game. A
// lookup scans half the registry on average, so it takes the lines in place,
// with no copy of a line.
std::optional<registry_record> find_registry_record(std::string_view text, std::string_view game_id,
                                                    std::string_view game_type);

// The complete records of a registry's text by the game ID and type a lookup
// compares, for a text that many lookups search: `find` gives exactly what
// find_registry_record gives for the same text and names (the first of
// several records that name one game, none for a record cut short), in a time
// that does not grow with the registry. It is made by the same scan of the
// records and compares with the same rule. It holds views into the text,
// which must outlive it; memory is one entry per game the registry names
// (about 75 bytes each, its bucket included).
class registry_index {
 public:
  registry_index() = default;
  // One scan of `text`. Throws std::bad_alloc when no memory can be had.
  explicit registry_index(std::string_view text);

  std::optional<registry_record> find(std::string_view game_id, std::string_view game_type) const;
  // How many games the index tells apart.
  std::size_t games() const { return first_record_.size(); }

 private:
  // A game's ID and type, each up to a NUL, as the records or the caller
  // hold them: never copied, never upper-cased in place.
  struct game_names {
    std::string_view game_id;
    std::string_view game_type;
  };
  struct names_hash {
    std::size_t operator()(const game_names& names) const noexcept;
  };
  struct names_equal {
    bool operator()(const game_names& a, const game_names& b) const noexcept;
  };

  std::string_view text_;
  // Where the first record that names each game begins.
  std::unordered_map<game_names, std::size_t, names_hash, names_equal> first_record_;
};

// Which line of a record a lookup gives.
enum class registry_field { req_flags, inbound_file };

struct game_lookup {
  // The line asked for, when a record names the game. It is kept with the
  // registry's bytes, so that a lookup costs no allocation of its own, and
  // holds until the next lookup, which may find the registry changed.
  const std::optional<std::string>& value;
  // Games.xtr exists but could not be read whole (a permission, a read
  // error, no regular file): nothing is known of the game, and what depends
  // on the lookup is kept for a later run, never taken as "no such game".
  bool unreadable = false;
};

// Upper-cases the caller's `game_id` and `game_type` in place, then gives the
// REQ flags (line 3) or the game inbound file (line 4) of the first complete
// record with that ID and type. No match is logged as "GGR"; a registry that
// exists but cannot be read as "LFR" with the reason. A missing registry, or
// one whose bytes find no memory, ends the run with "GGM". The registry's
// bytes and the lines of the games found in them are kept while it stays the
// same file, unchanged; the value given holds until the next lookup.
game_lookup find_game(name_field& game_id, name_field& game_type, registry_field which);

}  // namespace tolvar
