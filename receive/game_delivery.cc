#include "receive/game_delivery.h"

#include "frame/append.h"
#include "frame/event_log.h"
#include "frame/locks.h"
#include "games/game_records.h"

namespace tolvar {

void deliver_to_game(std::string_view data, const std::optional<std::string>& path) {
  if (!path) {
    log_event("RCG", "No Game Directory Defined!", LOG_ERROR | LOG_ECHO);
    return;
  }
  // A longer length would be written negative or cut, and the game would
  // read the wrong number of bytes and lose its place in the file.
  if (data.size() > RECORD_MAX_LENGTH) {
    log_event("RTL",
              "Game data of " + std::to_string(data.size()) +
                  " bytes is too long for a record (at most " + std::to_string(RECORD_MAX_LENGTH) +
                  "); not delivered.\r\n",
              LOG_ERROR | LOG_ECHO);
    return;
  }
  switch (append_whole(*path, format_record(data), logged_append())) {
    case append_result::appended:
      return;
    case append_result::open_failed:
      log_event("RGD", "Game Directory not found.\r\n", LOG_ERROR | LOG_ECHO);
      return;
    case append_result::lock_timed_out:
      log_event("LCK", lock_timeout_message(*path), LOG_ERROR | LOG_ECHO);
      return;
    case append_result::write_failed:
      log_event("RGW", "Could not write to the game inbound file '" + *path + "'.\r\n",
                LOG_ERROR | LOG_ECHO);
      return;
  }
}

}  // namespace tolvar
