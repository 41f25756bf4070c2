// tolvar-dump: shows what a packet file or a game inbound file holds, and
// what is wrong with it.

#include <iostream>
#include <string>
#include <vector>

#include "frame/whole_file.h"
#include "games/game_records.h"
#include "tools/file_dump.h"
#include "tools/tool_args.h"

namespace {

using namespace tolvar;
using namespace tolvar::tools;

// The tool tests need "Usage: tolvar-dump " at the start and "Exit status" further on. The
// statuses 0 and 1 described at the end come from run_dump().
const char* const HELP =
    "Usage: tolvar-dump [--records] [--json] [--preview N] [--inbound|--outbound] FILE...\n"
    "\n"
    "Prints every packet of a packet file: its offset, each header field by\n"
    "name, the node list, the game ID and type, and the text's length with a\n"
    "short escaped preview. A file named P1.NET is read with the node lists of\n"
    "broadcasts, as the program writes it; any other file as an inbound packet\n"
    "file, which carries none, unless only the reading with node lists adds up\n"
    "to its length. A file whose first line is a decimal length and CR LF is\n"
    "read as a game inbound file. The dump says which reading it chose when the\n"
    "content decided it.\n"
    "\n"
    "  --records    read every FILE as a game inbound file: each record's length\n"
    "               and data\n"
    "  --inbound    read every FILE as an inbound packet file (no node lists)\n"
    "  --outbound   read every FILE as a P1.NET (node lists on broadcasts)\n"
    "  --json       one JSON object per line for each packet, record or problem,\n"
    "               with the whole text or data: each byte one character, those\n"
    "               outside printable ASCII as \\u00HH, so that it reads back to\n"
    "               the same bytes\n"
    "  --preview N  show N bytes of each text or record (40 in text by default)\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "\n"
    "Problems (lengths that run past the end of the file, a body_length below\n"
    "20, a game ID or type with no NUL) are reported with their offsets. The\n"
    "files are never changed.\n"
    "\n"
    "Exit status: 0 when every file was read without a problem, 1 when a\n"
    "problem was found or a file could not be read, 2 for a usage mistake.\n";

// Has a value more than the two packet layouts used below, by_content, for when the user has not
// chosen and the file itself must decide.
enum class layout_choice { by_content, inbound, outbound };

// The defaults are the command without options; main() changes only what an option asks for, so a
// preview length that was not given stays as dump_style sets it.
struct dump_command {
  bool records = false;
  dump_style style;
  layout_choice layout = layout_choice::by_content;
  std::vector<std::string> files;
};

// The choices are tried from the strongest to the weakest: --records, then --inbound or
// --outbound, then the content. With both --records and --inbound the file is therefore read as
// records.
dump_report dump_one(const dump_command& command, const std::string& path,
                     const std::string& bytes) {
  if (command.records) return dump_game_records(path, bytes, command.style);
  switch (command.layout) {
    case layout_choice::inbound:
      return dump_packets(path, bytes, packet_layout::inbound, command.style);
    case layout_choice::outbound:
      return dump_packets(path, bytes, packet_layout::outbound, command.style);
    // Leaves the switch for the guessing below; the other two cases have already returned.
    case layout_choice::by_content:
      break;
  }
  // Comes before the guess at a packet layout, because that guess only chooses between two ways of
  // reading packets. The reason is passed along so that the dump can tell the user about a choice
  // that no option made.
  if (begins_like_game_records(bytes)) {
    return dump_game_records(path, bytes, command.style,
                             "read as a game inbound file (--records): its first line is a "
                             "decimal length and CR LF; --inbound or --outbound reads it as "
                             "packets");
  }
  // Looks at the name as well as the bytes, since a file called P1.NET is expected to carry node
  // lists.
  layout_guess guess = guess_layout(path, bytes);
  return dump_packets(path, bytes, guess.layout, command.style, guess.why);
}

// One bad file does not keep the others from being shown. If the second of three has a problem,
// all three are still dumped and the status is 1.
int run_dump(const dump_command& command) {
  bool clean = true;
  for (const std::string& path : command.files) {
    std::optional<std::string> bytes = read_file_bytes(path);
    if (!bytes) {
      // Goes to standard error, so that the dumps on standard output stay usable, above all as
      // JSON lines. The tool tests compare this wording exactly.
      std::cerr << "tolvar-dump: cannot read " << path << "\n";
      clean = false;
      continue;
    }
    dump_report report = dump_one(command, path, *bytes);
    std::cout << report.output;
    // The file has been dumped by now, so the flag only gathers the outcome, and once false it
    // stays false.
    clean = clean && report.problems == 0;
  }
  return clean ? 0 : 1;
}

}  // namespace

// Turns the options into a dump_command and leaves the files to run_dump(). Usage mistakes are
// thrown before the first file is opened.
int main(int argc, char** argv) {
  return run_tool("tolvar-dump", HELP, argc, argv, [](const std::vector<std::string>& args) {
    parsed_arguments parsed = parse_arguments(args, {{"--records"},
                                                     {"--json"},
                                                     {"--inbound"},
                                                     {"--outbound"},
                                                     {"--preview", option_value::required}});
    dump_command command;
    // Each option simply overwrites its field, so of --inbound and --outbound the one that comes
    // later in parsed.options counts.
    for (const auto& [option, value] : parsed.options) {
      if (option == "--records") command.records = true;
      if (option == "--json") command.style.format = dump_format::json;
      if (option == "--inbound") command.layout = layout_choice::inbound;
      if (option == "--outbound") command.layout = layout_choice::outbound;
      if (option == "--preview") {
        // Both bounds are allowed values, so 0 is a valid preview length.
        command.style.preview = number_option(value, 0, 65535, "a number of bytes");
      }
    }
    command.files = parsed.operands;
    // Without this check an empty list would pass through run_dump() and end with status 0, as if
    // all had been well.
    if (command.files.empty()) throw usage_error{"no FILE given"};
    return run_dump(command);
  });
}
