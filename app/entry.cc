#include "app/entry.h"

#include <csignal>

#include "frame/append.h"
#include "frame/console.h"
#include "frame/messages.h"
#include "frame/numbers.h"
#include "frame/run_end.h"
#include "frame/termination.h"
#include "frame/version.h"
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
  console_write("Tolvar v1.00\r\n");
  log_start(VERSION);

  if (args.size() < 2) {
    console_write(USAGE_TEXT);
    return 0;
  }
  if (args[1] == "/S") {
    run_send(args);
    remove_settled_notes();
    return 0;
  }
  // Receive mode needs a net number after one leading character (shown as
  // "." in the usage text); without it there is nothing safe to reply on.
  if (args.size() < 3 || args[2].empty()) {
    console_write(USAGE_TEXT);
    return 1;
  }
  int status = process_inbound(net_number_from_argument(args[2]), args[1]);
  // Our notes are left in no game's folder and beside no P1.NET once the
  // run is done with them.
  remove_settled_notes();
  return status;
}

int program_main(int argc, char** argv) {
  // A write past the file-size limit must fail as an error that the append
  // can cut back, not kill the run half-way through an entry; a console that
  // went away must not end the run either (its output is passed over).
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  defer_termination_signals();
  std::vector<std::string> args(argv, argv + argc);
  int signal = 0;
  int status = 0;
  try {
    status = run_program(args);
  } catch (const run_ended& ended) {
    status = ended.exit_status();
    signal = ended.signal();
  }
  if (signal != 0) end_process_by_signal(signal);
  return status;
}

}  // namespace tolvar
