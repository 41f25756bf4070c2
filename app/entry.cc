#include "app/entry.h"

#include "frame/console.h"
#include "frame/messages.h"
#include "frame/numbers.h"
#include "frame/version.h"
#include "packets/codec.h"
#include "receive/inbound_processor.h"
#include "send/send_driver.h"

namespace tolvar {

const char* const USAGE_TEXT =
    "Format: Tolvar  <Options>\r\n"
    "Options:\r\n"
    "  .###  - Net number\r\n"
    "  /C### - Encode Key\r\n"
    "  /Fxxx - Text File\r\n"
    "  /Ixxx - Game ID\r\n"
    "  /M### - Minor Type\r\n"
    "  /R    - Auto-Req\r\n"
    "  /S    - To Send\r\n"
    "  /T### - To Node\r\n"
    "  /Yxxx - Game Type\r\n";

std::int16_t net_number_from_argument(std::string_view argument) {
  return static_cast<std::int16_t>(read_number(argument.substr(argument.empty() ? 0 : 1)));
}

int run_program(const std::vector<std::string>& args) {
  // Before anything else: a work file that a killed run left holds the
  // plain text of a move.
  remove_stale_work_file();
  console_write("Tolvar v1.00\r\n");
  log_start(VERSION);

  if (args.size() < 2) {
    console_write(USAGE_TEXT);
    return 0;
  }
  if (args[1] == "/S") {
    run_send(args);
    return 0;
  }
  // Receive mode needs a net number after one leading character (shown as
  // "." in the usage text); without it there is nothing safe to reply on.
  if (args.size() < 3 || args[2].empty()) {
    console_write(USAGE_TEXT);
    return 1;
  }
  return process_inbound(net_number_from_argument(args[2]), args[1]);
}

}  // namespace tolvar
