#include "receive/game_delivery.h"

#include "frame/append.h"
#include "frame/locks.h"
#include "frame/messages.h"
#include "games/game_records.h"

namespace tolvar {

delivery deliver_to_game(std::string_view data, const std::optional<std::string>& path,
                         const before_append& before) {
  if (!path) {
    log_message<message_code::RCG>();
    return delivery::not_delivered;
  }
  // A longer length would be written negative or cut, and the game would
  // read the wrong number of bytes and lose its place in the file.
  if (data.size() > RECORD_MAX_LENGTH) {
    log_message<message_code::RTL>(data.size());
    return delivery::not_delivered;
  }
  // Laid out in memory kept for the run: a record costs no allocation.
  static std::string record;
  format_record_into(record, data);
  locked_file game_file = locked_file::borrowing(*path, logged_append());
  switch (game_file.append(record, before)) {
    case append_result::appended:
      return delivery::delivered;
    case append_result::open_failed:
      log_message<message_code::RGD>(system_failure(
          "cannot open the game inbound file '" + *path + "'", game_file.error_number()));
      break;
    case append_result::not_regular:
      log_message<message_code::RGN>(*path, game_file.reason());
      break;
    case append_result::lock_timed_out:
      log_message<message_code::LCK>(lock_not_had(*path), *path);
      break;
    case append_result::write_failed:
      log_message<message_code::RGW>(
          system_failure("cannot append the record to '" + *path + "'", game_file.error_number()),
          *path);
      break;
  }
  return delivery::not_delivered;
}

}  // namespace tolvar
