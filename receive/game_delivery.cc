#include "receive/game_delivery.h"

#include "frame/append.h"
#include "frame/event_log.h"
#include "frame/locks.h"
#include "games/game_records.h"

namespace tolvar {

delivery deliver_to_game(std::string_view data, const std::optional<std::string>& path,
                         const before_append& before) {
  if (!path) {
    log_event("RCG", "No Game Directory Defined!", LOG_ERROR | LOG_ECHO);
    return delivery::not_delivered;
  }
  // A longer length would be written negative or cut, and the game would
  // read the wrong number of bytes and lose its place in the file.
  if (data.size() > RECORD_MAX_LENGTH) {
    log_event("RTL",
              "Game data of " + std::to_string(data.size()) +
                  " bytes is too long for a record (at most " + std::to_string(RECORD_MAX_LENGTH) +
                  "); not delivered.\r\n",
              LOG_ERROR | LOG_ECHO);
    return delivery::not_delivered;
  }
  locked_file game_file(*path, logged_append());
  switch (game_file.append(format_record(data), before)) {
    case append_result::appended:
      return delivery::delivered;
    case append_result::open_failed:
      log_event("RGD", "Game Directory not found.\r\n", LOG_ERROR | LOG_ECHO);
      break;
    case append_result::not_regular:
      log_event("RGN",
                "The game inbound file '" + *path + "' is no regular file (" + game_file.reason() +
                    "); not delivered.\r\n",
                LOG_ERROR | LOG_ECHO);
      break;
    case append_result::lock_timed_out:
      log_event("LCK", lock_timeout_message(*path), LOG_ERROR | LOG_ECHO);
      break;
    case append_result::write_failed:
      log_event("RGW", "Could not write to the game inbound file '" + *path + "'.\r\n",
                LOG_ERROR | LOG_ECHO);
      break;
  }
  return delivery::not_delivered;
}

}  // namespace tolvar
