#include "app/entry.h"

#include "frame/append.h"
#include "frame/console.h"
#include "frame/journal.h"
#include "frame/messages.h"
#include "frame/node_folder.h"
#include "frame/numbers.h"
#include "frame/run_end.h"
#include "frame/termination.h"
#include "frame/version.h"
#include "packets/codec.h"
#include "packets/packet_format.h"
#include "packets/packet_writer.h"
#include "receive/inbound_processor.h"
#include "send/send_driver.h"
#include "send/send_options.h"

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

std::string help_text() {
  const std::string name_limit = std::to_string(NAME_MAX_LENGTH);
  return "Usage: tolvar /S <options>           send mode: build one packet, append it to " +
         std::string(PACKET_FILE_NAME) +
         "\n"
         "       tolvar <inbound file> .<net>  receive mode: handle every packet of the file\n"
         "       tolvar                        the short list of options\n"
         "       tolvar -h | --help | --version\n"
         "\n"
         "Tolvar reads CONFIG.DAT in the current folder, and NETWORKS.DAT and Games.xtr\n"
         "in its data directory; it reports to NETDAT0.LOG in the log directory and to\n"
         "its journal of events, " +
         NODE_FOLDER_NAME + JOURNAL_FILE_NAME +
         " in the data directory.\n"
         "\n"
         "Send mode options (each letter followed by its value, without a blank):\n"
         "  .<n>     the network, n in NETWORKS.DAT (0 by default)\n"
         "  /I<id>   the game ID (at most " +
         name_limit +
         " characters)\n"
         "  /Y<type> the game type (at most " +
         name_limit +
         " characters)\n"
         "  /T<n>    the destination node; without it, every node of G<type>.NET\n"
         "  /F<file> the text file of a game update (at most " +
         std::to_string(TEXT_LIMIT) +
         " bytes)\n"
         "  /R       a join request to the node of /T instead of an update\n"
         "  /C<key>  encode the text with ./GEN<key>.EXE first\n"
         "  /M<n>    the minor type (1 by default)\n"
         "\n"
         "Exit status: 0 when the run ends without a fatal message; 1 after a fatal\n"
         "message (logged with its three-character code, its detail on standard error);\n"
         "2 when receive mode could neither deliver nor keep something, so the host\n"
         "must keep the inbound file. A run ended by a signal ends by that signal.\n"
         "\n"
         "Manual: tolvar(1), the files: tolvar(5), the codes: tolvar-log --codes.\n";
}

std::int16_t net_number_from_argument(std::string_view argument) {
  return static_cast<std::int16_t>(read_number(argument.substr(argument.empty() ? 0 : 1)));
}

int run_program(const std::vector<std::string>& args) {
  // Asked for help or the version, the program answers before it reads a
  // file: a person finding out what it is needs no CONFIG.DAT.
  if (args.size() == 2 && (args[1] == "-h" || args[1] == "--help")) {
    console_write(help_text());
    return 0;
  }
  if (args.size() == 2 && args[1] == "--version") {
    console_write(std::string("tolvar (Tolvar) ") + VERSION + "\n");
    return 0;
  }
  // Before anything else a run does: a work file that a killed run left
  // holds the plain text of a move.
  remove_stale_work_file();
  console_write(std::string("Tolvar ").append(VERSION).append("\r\n"));
  run_mode mode = args.size() < 2   ? run_mode::usage
                  : args[1] == "/S" ? run_mode::send
                                    : run_mode::receive;
  journal_begin_run(mode, args);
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
  ignore_write_failure_signals();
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
  journal_end_run(status, signal);
  if (signal != 0) end_process_by_signal(signal);
  return status;
}

}  // namespace tolvar
