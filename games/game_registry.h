#pragma once
// The game registry: Games.xtr in the data directory names every game this
// node takes part in. It is a text file of CR LF lines holding records of four
// lines each: game ID, game type, REQ flags, game inbound file. A line that
// begins with ';' is a comment and may stand anywhere, even inside a record;
// an empty line is a value (an empty one), not a comment. Values are whole
// lines, blanks included. IDs and types match without regard to the case of
// ASCII letters; the REQ flags and the path are returned as written.
//
// The registry is read anew at every lookup, so an edit takes effect at once.

#include <optional>
#include <string>

#include "packets/packet_format.h"

namespace tolvar {

inline constexpr const char* REGISTRY_FILE_NAME = "Games.xtr";
inline constexpr char REGISTRY_INBOUND_FILE = 'D';  // line 4: the game inbound file
inline constexpr char REGISTRY_REQ_FLAGS = 'R';     // line 3: the REQ flags

// Upper-cases the caller's `game_id` and `game_type` in place, then gives line
// 4 (which 'D') or line 3 (which 'R') of the first record with that ID and
// type. Any other `which`, lower-case letters included, matches nothing.
// No match is logged as "GGR" and gives nothing; a registry that cannot be
// read ends the run with "GGM".
std::optional<std::string> find_game(name_field& game_id, name_field& game_type, char which);

}  // namespace tolvar
