// tolvar-check: tells whether a node's files are set up as the program
// expects them, before a packet is lost to a mistake in them.

#include <iostream>
#include <optional>
#include <string>

#include "tools/file_access.h"
#include "tools/node_check.h"
#include "tools/text_forms.h"
#include "tools/tool_args.h"
#include "tools/user_access.h"

namespace {

using namespace tolvar;
using namespace tolvar::tools;

// The tool tests look for "Usage: tolvar-check " at the very start and for "Exit status" somewhere
// in the text, so both must survive an edit. The statuses 0 and 1 promised here are the ones
// report() returns.
const char* const HELP =
    "Usage: tolvar-check [--user NAME] [--json] [NODEDIR]\n"
    "\n"
    "Reads a node's files as the program reads them when it runs in NODEDIR\n"
    "(the current folder by default) and reports each problem with its file\n"
    "and line, and what it does to a run: a folder that does not exist;\n"
    "CONFIG.DAT missing or short; log, data and network directories that do\n"
    "not exist, do not end in '/' or stand one byte off their offset; a\n"
    "NETWORKS.DAT without a complete record; Games.xtr records that are\n"
    "incomplete, lines without CR LF, game IDs or types longer than 7\n"
    "characters, REQ flags other than 00, 01, 10 or 11, game inbound folders\n"
    "that do not exist; systems-list lines that are not node numbers.\n"
    "Every folder and file the program reads or writes is checked for the user\n"
    "that will run it, by its mode bits and owner and the search bit of every\n"
    "folder on the way: the files that user would be refused, and why.\n"
    "Nothing is changed.\n"
    "\n"
    "  --user NAME the user (a name or a uid) that runs the program; the user\n"
    "              that runs tolvar-check by default\n"
    "  --json      one JSON object: every problem, and what was read\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "Exit status: 0 when all is well, 1 when a problem was found, 2 for a\n"
    "usage mistake.\n";

// The comma goes before a part, and only once some text is there, so one part comes out bare and
// an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Builds the inside of both arrays first and then wraps them in one object on a single line. The
// brackets and commas are written by hand, so each text value has to pass through json_string() to
// keep quotes in a path or message from breaking the object. Without findings "problems" is an
// empty array, not a missing key.
std::string json_report(const std::string& shown_dir, const check_report& checked) {
  std::string problems, read;
  for (const check_finding& finding : checked.findings) {
    problems += std::string(problems.empty() ? "" : ",") +
                "{\"file\":" + json_string(finding.file) +
                ",\"line\":" + (finding.line == 0 ? "null" : std::to_string(finding.line)) +
                ",\"place\":" + (finding.place.empty() ? "null" : json_string(finding.place)) +
                ",\"problem\":" + json_string(finding.problem) +
                ",\"effect\":" + json_string(finding.effect) + "}";
  }
  for (const std::string& part : checked.checked) {
    read += (read.empty() ? "" : ",") + json_string(part);
  }
  return "{\"node\":" + json_string(shown_dir) + ",\"problems\":[" + problems + "],\"checked\":[" +
         read + "]}\n";
}

// Both forms give the same status, 0 without findings and 1 with at least one, so a script can
// rely on it whichever output it asked for.
int report(const std::string& shown_dir, const check_report& checked, bool json) {
  std::size_t count = checked.findings.size();
  // Returns before the summary lines below, which would otherwise follow the object and spoil the
  // output for a JSON parser.
  if (json) {
    std::cout << json_report(shown_dir, checked);
    return count == 0 ? 0 : 1;
  }
  for (const check_finding& finding : checked.findings) {
    std::cout << finding.where() << ": " << finding.problem << "; " << finding.effect << "\n";
  }
  // The list of what was read goes into the good news as well, so that the user can see what the
  // verdict rests on.
  if (count == 0) {
    std::cout << "tolvar-check: " << shown_dir << ": all is well (" << joined(checked.checked)
              << ")\n";
    return 0;
  }
  std::cout << "tolvar-check: " << shown_dir << ": " << count
            << (count == 1 ? " problem" : " problems") << "\n";
  return 1;
}

}  // namespace

// The function given to run_tool() does the work and returns the exit status. Mistakes in the call
// are thrown as usage_error before any checking starts, which keeps them apart from problems found
// in the node.
int main(int argc, char** argv) {
  return run_tool("tolvar-check", HELP, argc, argv, [](const std::vector<std::string>& args) {
    parsed_arguments parsed =
        parse_arguments(args, {{"--json"}, {"--user", option_value::required}});
    if (parsed.operands.size() > 1) throw usage_error{"more than one NODEDIR given"};
    // Stands unless --user replaces it below.
    run_user user = current_user();
    if (std::optional<std::string> name = parsed.value("--user")) {
      // Asked before the name is looked up, so that where other users cannot be judged the answer
      // is this explanation, even for a name that does not exist.
      if (!other_users_judged()) {
        throw usage_error{
            "--user cannot be told here: the system decides a user's access by that user's own "
            "token, which only a program run as that user has; run tolvar-check as that user"};
      }
      std::optional<run_user> found = look_up_user(*name);
      if (!found) throw usage_error{"no user called '" + *name + "'"};
      user = std::move(*found);
    }
    // The folder is kept in two forms: as typed for the report, and with a separator at its end
    // for the check. On Linux "node" gives "node" and "node/". With no operand they are "." and an
    // empty string, and as_directory() is not called.
    std::string shown = parsed.operands.empty() ? "." : parsed.operands[0];
    std::string node_dir = parsed.operands.empty() ? "" : as_directory(parsed.operands[0]);
    return report(shown, check_node(node_dir, user), parsed.has("--json"));
  });
}
