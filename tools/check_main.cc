// tolvar-check: tells whether a node's files are set up as the program
// expects them, before a packet is lost to a mistake in them.

#include <iostream>
#include <string>

#include "tools/file_access.h"
#include "tools/node_check.h"
#include "tools/tool_args.h"

namespace {

using namespace tolvar;
using namespace tolvar::tools;

const char* const HELP =
    "Usage: tolvar-check [NODEDIR]\n"
    "\n"
    "Reads a node's files as the program reads them when it runs in NODEDIR\n"
    "(the current folder by default) and reports each problem with its file\n"
    "and line: CONFIG.DAT missing or short; log, data and network directories\n"
    "that do not exist or do not end in '/'; a NETWORKS.DAT without a complete\n"
    "record; Games.xtr records that are incomplete, lines without CR LF, game\n"
    "IDs or types longer than 7 characters, REQ flags other than 00, 01, 10 or\n"
    "11, game inbound folders that do not exist; systems-list lines that are\n"
    "not node numbers. Nothing is changed.\n"
    "\n"
    "  --help  show this text\n"
    "\n"
    "Exit status: 0 when all is well, 1 when a problem was found, 2 for a\n"
    "usage mistake.\n";

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

int report(const std::string& shown_dir, const check_report& checked) {
  for (const check_finding& finding : checked.findings) {
    std::cout << finding.where << ": " << finding.problem << "\n";
  }
  std::size_t count = checked.findings.size();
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

int main(int argc, char** argv) {
  return run_tool("tolvar-check", HELP, argc, argv, [](const std::vector<std::string>& args) {
    parsed_arguments parsed = parse_arguments(args, {});
    if (parsed.operands.size() > 1) throw usage_error{"more than one NODEDIR given"};
    std::string shown = parsed.operands.empty() ? "." : parsed.operands[0];
    std::string node_dir = parsed.operands.empty() ? "" : as_directory(parsed.operands[0]);
    return report(shown, check_node(node_dir));
  });
}
