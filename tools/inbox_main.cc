// tolvar-inbox: hands each packet file a host puts in a node's inbound
// folder to a receive run, one at a time, and removes, keeps or sets it
// aside as the run's exit status says (tools/inbox.h).

#include <iostream>
#include <string>
#include <vector>

#include "frame/child_process.h"
#include "frame/paths.h"
#include "tools/inbox.h"
#include "tools/tool_args.h"

namespace {

using namespace tolvar;
using namespace tolvar::tools;

const char* const TOOL = "tolvar-inbox";

// The defaults in this text are written by hand: the 5 for --attempts must be changed together
// with DEFAULT_ATTEMPTS, and the folder names together with those in main.
const char* const HELP =
    "Usage: tolvar-inbox [OPTION]... INBOUND-FOLDER\n"
    "\n"
    "Hands every packet file in INBOUND-FOLDER to tolvar's receive mode\n"
    "(tolvar FILE .NET, run in the node's folder), one at a time, oldest first,\n"
    "until the folder holds none, and does what the run's exit status says:\n"
    "  0              received: the file is removed\n"
    "  1, 2, a signal the file is kept: moved to the retry folder as\n"
    "                 NAME.failed-COUNT, and handed again first by the next walk\n"
    "  the last of --attempts failures: moved to the failed folder instead,\n"
    "                 for a person to look at\n"
    "Names beginning with '.' are passed over: write a file under such a name\n"
    "and rename it when it is whole.\n"
    "\n"
    "  --node DIR      the node's folder, where CONFIG.DAT lies (default: the\n"
    "                  current folder)\n"
    "  --net N         the net number the files came in on (default 0)\n"
    "  --retry DIR     kept files (default: the node's folder's retry/)\n"
    "  --failed DIR    files that failed every attempt (default: failed/)\n"
    "  --attempts N    failed runs before a file is set aside (default 5)\n"
    "  --tolvar PATH   the program (default: the tolvar beside tolvar-inbox)\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "One walk at a time: a walk started while another is at work on the same\n"
    "folder leaves at once, with status 0.\n"
    "\n"
    "Exit status: 0 when every file handed was received and removed (or there\n"
    "was none), 1 when one was kept or set aside, or the walk failed, 2 for a\n"
    "usage mistake.\n";

// A folder from the command line, ending in its separator; "." when empty.
std::string folder_argument(std::string path) {
  // The fields of inbox_setup must end in a separator, because the walk joins folder and file name
  // by plain concatenation.
  if (path.empty()) path = ".";
  return as_folder(path);
}

}  // namespace

int main(int argc, char** argv) {
  return run_tool(TOOL, HELP, argc, argv, [](const std::vector<std::string>& args) {
    parsed_arguments parsed = parse_arguments(args, {{"--node", option_value::required},
                                                     {"--net", option_value::required},
                                                     {"--retry", option_value::required},
                                                     {"--failed", option_value::required},
                                                     {"--attempts", option_value::required},
                                                     {"--tolvar", option_value::required}});
    if (parsed.operands.size() != 1) {
      throw usage_error{parsed.operands.empty() ? "no INBOUND-FOLDER given"
                                                : "one INBOUND-FOLDER at a time"};
    }
    inbox_setup setup;
    // The node's folder has to be settled first, since the defaults for the retry and failed
    // folders are built on it: --node /srv/n1 gives /srv/n1/retry/ and /srv/n1/failed/.
    setup.node = folder_argument(parsed.value("--node").value_or("."));
    setup.inbound = folder_argument(parsed.operands[0]);
    setup.retry = folder_argument(parsed.value("--retry").value_or(setup.node + "retry"));
    setup.failed = folder_argument(parsed.value("--failed").value_or(setup.node + "failed"));
    setup.tolvar = parsed.value("--tolvar").value_or(own_folder() + program_file_name("tolvar"));
    // Without the option the field keeps its 0 from inbox_setup. The upper bound also means the
    // cast to unsigned loses nothing.
    if (auto net = parsed.value("--net")) {
      setup.net = static_cast<unsigned>(number_option(*net, 0, 32767, "a net number"));
    }
    // At least 1, because the first failed run already counts as one; with 1 a file goes to the
    // failed folder at once and never to the retry folder. The upper bound keeps the count within
    // the four digits that read_kept_name accepts in a file name.
    if (auto attempts = parsed.value("--attempts")) {
      setup.attempts =
          static_cast<unsigned>(number_option(*attempts, 1, MAX_ATTEMPTS, "a number of attempts"));
    }
    // The walk lists the inbound folder until it is empty. A failed file moved back into that same
    // folder would be found and handed again in the same walk, and one set aside there would keep
    // the walk from ending.
    if (setup.retry == setup.inbound || setup.failed == setup.inbound) {
      throw usage_error{"the retry and failed folders must not be the inbound folder"};
    }
    inbox_counts counts = walk_inbox(setup, std::cout);
    // A walk that found the folder locked returns with both counts at 0, so it too ends with
    // status 0, as the help text promises.
    return counts.kept == 0 && counts.failed == 0 ? 0 : EXIT_FAILURE_FOUND;
  });
}
