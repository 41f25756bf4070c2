#pragma once
// Delivery to the game: received data reaches a game program through its game
// inbound file, to which each delivery appends one record in the layout of
// games/game_records.h. The file is only ever appended to, never read or
// rewritten here. A record is appended whole or not at all, so the game never
// meets half a record.

#include <optional>
#include <string>
#include <string_view>

#include "frame/append.h"

namespace tolvar {

enum class delivery { delivered, not_delivered };

// Appends `data` as one record to the game inbound file `path`, creating the
// file when it is missing; `before` is told, under the file's lock, where the
// record goes. Every failure is logged and echoed, and the run goes on: no
// path ("RCG"), data too long for a record ("RTL"), a file that cannot be
// opened ("RGD"), locked by another program past the limit ("LCK") or
// written ("RGW", the file left as it was).
delivery deliver_to_game(std::string_view data, const std::optional<std::string>& path,
                         const before_append& before = {});

}  // namespace tolvar
