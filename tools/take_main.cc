// tolvar-take: takes the records that have arrived in a game inbound file,
// by the same protocol as the game library, and prints them; they are
// finished only once every one of them is written to standard output.

#include <iostream>
#include <string>
#include <vector>

#include "frame/console.h"
#include "frame/files.h"
#include "frame/termination.h"
#include "games/game_records.h"
#include "games/record_taking.h"
#include "tools/take_output.h"
#include "tools/tool_args.h"

namespace {

using namespace tolvar;
using namespace tolvar::tools;

const char* const TOOL = "tolvar-take";

const char* const HELP =
    "Usage: tolvar-take [--json] [--keep] GAME-INBOUND-FILE\n"
    "\n"
    "Takes the records that receive runs have appended to a game inbound file\n"
    "and prints them: records left by an earlier take first, then the ones that\n"
    "have arrived. Each is printed as the file holds it (its length in decimal,\n"
    "CR LF, the data). The records are finished (removed) only after all of\n"
    "them are written; when the output fails, they stay for the next take.\n"
    "\n"
    "  --json     one JSON object per record and line: {\"length\":N,\"data\":\"...\"};\n"
    "             bytes that are not valid UTF-8 are written as \\udcXX\n"
    "  --keep     show the records without taking them; no file is changed\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Bytes of the file that are not whole records are set aside in\n"
    "GAME-INBOUND-FILE.damaged, and said so on standard error.\n"
    "\n"
    "Exit status: 0 when the records were printed (and taken), 1 when they\n"
    "could not be taken or printed, 2 for a usage mistake.\n";

// What the command line asked for, filled in by main once the arguments have been checked.
struct take_command {
  bool json = false;
  bool keep = false;
  std::string file;
};

// The order is what protects the records: open the take, report on standard error, write
// everything, and only then finish. Every failure before finish leaves by an exception, so the
// records are not removed.
int run_take(const take_command& command) {
  record_take take(command.file, command.keep ? take_mode::keep : take_mode::take);
  if (!take.ok()) throw tool_failure(take.error());
  if (!take.repaired().empty())
    std::cerr << TOOL << ": " << command.file << ": " << take.repaired() << "\n";
  // With --keep nothing has been moved, so the message says what a take would do instead of what
  // was done. Both forms name the same target, the inbound file's name with DAMAGED_SUFFIX added.
  if (take.set_aside_bytes() > 0) {
    std::cerr << TOOL << ": " << take.set_aside_bytes() << " bytes of " << command.file
              << " are not whole records (" << take.set_aside_problem() << ")"
              << (command.keep ? "; a take sets them aside in " : "; set aside in ") << command.file
              << DAMAGED_SUFFIX << "\n";
  }
  // All records are gathered before the first byte is written, so the write has a single result to
  // check. With no records the string stays empty, and the write and finish steps still run.
  std::string output;
  while (const game_record* record = take.next()) {
    output += command.json ? json_record_line(record->data) : format_record(record->data);
  }
  if (!standard_output_write(output)) {
    throw tool_failure("cannot write the records to standard output; they stay for the next take");
  }
  // With --keep the first test is false and finish is never called, which is what leaves the
  // records in place.
  if (!command.keep && !take.finish()) throw tool_failure(take.error());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed output pipe is an output that failed: the records stay.
  ignore_closed_pipe_signal();
  // The lambda turns the arguments into a take_command. Mistakes in usage and failures of the take
  // are thrown as different types, matching the separate exit statuses 2 and 1 that HELP promises.
  return run_tool(TOOL, HELP, argc, argv, [](const std::vector<std::string>& args) {
    parsed_arguments parsed = parse_arguments(args, {{"--json"}, {"--keep"}});
    // Exactly one file is accepted, and the message tells a missing operand from a surplus one.
    // The check also makes operands[0] below valid.
    if (parsed.operands.size() != 1) {
      throw usage_error{parsed.operands.empty() ? "no GAME-INBOUND-FILE given"
                                                : "one GAME-INBOUND-FILE at a time"};
    }
    take_command command;
    command.json = parsed.has("--json");
    command.keep = parsed.has("--keep");
    command.file = parsed.operands[0];
    return run_take(command);
  });
}
