/*
 * Lays out a packet in memory, appends it through a locked file and ends the run with a message
 * for each kind of failure.
 */
#include "packets/packet_writer.h"

#include <string_view>

#include "frame/append.h"
#include "frame/locks.h"
#include "frame/messages.h"

namespace tolvar {

void append_packet(const net_header& header, const game_header& game,
                   const std::vector<std::uint16_t>& node_list, const std::string& path,
                   std::optional<std::string> text, const before_append& before) {
  std::string_view text_bytes;
  if (text && header.body_length > GAME_HEADER_SIZE) {
    // Text beyond body_length is cut off: with 25, only the first 5 bytes go out. Text that is too
    // short makes lay_out_packet throw.
    text_bytes = std::string_view(*text).substr(0, header.body_length - GAME_HEADER_SIZE);
  }
  std::string bytes = lay_out_packet(header, node_list, game, text_bytes);
  // text_bytes points into this string, so it can go only after the layout and the view must not
  // be used again.
  text.reset();

  locked_file file = locked_file::borrowing(path, logged_append());
  switch (file.append(bytes, before)) {
    case append_result::appended:
      return;
    case append_result::open_failed:
      log_fatal<message_code::GBF>(
          system_failure("cannot open '" + path + "'", file.error_number()), path);
    case append_result::not_regular:
      log_fatal<message_code::GNR>(path, file.reason());
    case append_result::lock_timed_out:
      log_fatal<message_code::LCK>(lock_not_had(path), path);
    case append_result::write_failed:
      log_fatal<message_code::GWF>(
          system_failure("cannot append the packet to '" + path + "'", file.error_number()), path);
  }
}

void append_short_packet(game_header game, net_header header, const std::string& network_dir,
                         const before_append& before) {
  header.body_length = GAME_HEADER_SIZE;
  header.list_count = 0;
  // The directory is joined as it stands, so network_dir must end with its separator.
  append_packet(header, game, {}, network_dir + PACKET_FILE_NAME, std::nullopt, before);
}

}  // namespace tolvar
