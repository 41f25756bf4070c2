// tolvar-net: a sandbox network on one machine, with a host stand-in that
// carries packets between its nodes and starts receive mode, so that the
// program can be tried, and a game developed, without a host system.

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "frame/child_process.h"
#include "frame/files.h"
#include "tools/demo.h"
#include "tools/file_access.h"
#include "tools/host_round.h"
#include "tools/round_picture.h"
#include "tools/sandbox.h"
#include "tools/tool_args.h"

namespace {

using namespace tolvar;
using namespace tolvar::tools;

// The path length and the number of recorded rounds are worked out at the call, so they follow the
// code. The 10 rounds named for run are typed in and have to be kept in step with
// DEFAULT_ROUND_LIMIT by hand.
std::string help_text() {
  return "Usage: tolvar-net [--tolvar PATH] COMMAND ...\n"
         "\n"
         "  init DIR NODE... [--codec KEY] [--codec-dir CODECDIR]\n"
         "      make a sandbox network in DIR: one folder DIR/node<N>/ per node, each\n"
         "      with CONFIG.DAT, NETWORKS.DAT (one network, node N), an empty Games.xtr\n"
         "      and log/, net/ and games/ folders. DIR, made absolute, may have at\n"
         "      most " +
         std::to_string(longest_sandbox_path({1})) +
         " characters (one fewer for each further digit of a node number),\n"
         "      so that each node's network directory fits its field in NETWORKS.DAT.\n"
         "      The sandbox is made whole or not at all. With --codec, every node gets\n"
         "      the sample codec pair GEN<KEY>.EXE/GDE<KEY>.EXE; with --codec-dir, a\n"
         "      copy of every GEN<key>.EXE and GDE<key>.EXE in CODECDIR.\n"
         "  add-node DIR NODE... [--codec KEY] [--codec-dir CODECDIR]\n"
         "      add nodes to a sandbox: each gets every game registered there (REQ\n"
         "      flags 10) and the codec programs of the sandbox's first node.\n"
         "  add-game DIR --id ID --type TYPE --host NODE [--open|--closed]\n"
         "      register a game at every node: REQ flags 11 at the host (01 when\n"
         "      --closed), 10 elsewhere, and a game inbound file in games/.\n"
         "  send DIR NODE [--] OPTIONS...\n"
         "      run 'tolvar /S OPTIONS...' in the node's folder.\n"
         "  run DIR [--rounds N]\n"
         "      be the host: take every node's P1.NET, give each packet to its\n"
         "      destination's inbound file (a broadcast to every node of its list),\n"
         "      start 'tolvar INBOUND.PKT .0' there, and repeat until no P1.NET holds\n"
         "      a packet (at most N rounds, 10 by default). Packets for unknown nodes\n"
         "      go to DIR/dead-letter.pkt; inbound files of failed runs to DIR/bad/.\n"
         "  replay DIR [NODE...]\n"
         "      feed the packets each node (or each NODE) could not deliver back\n"
         "      through receive mode: its UNDELIV0.PKT is moved to REPLAY.PKT in its\n"
         "      folder and received there; what still cannot be delivered is kept\n"
         "      anew.\n"
         "  post NODE-FOLDER SHARED-FOLDER\n"
         "      be the outbound half of the host of a node on a machine of its own,\n"
         "      with a shared folder for the transport: take the node's P1.NET and put\n"
         "      each destination's packets (a broadcast split per node) in a file of\n"
         "      its own in SHARED-FOLDER/node<N>/, written under a name beginning\n"
         "      with '.' and renamed when whole.\n"
         "  picture DIR [--round N] FILE\n"
         "      draw what the host carried as a sequence diagram: one lane per node,\n"
         "      one arrow per packet (a broadcast fanned out), labelled with game,\n"
         "      kind and size, kept and failed deliveries marked, codec passes on\n"
         "      the lanes. Every recorded round (the last " +
         std::to_string(PICTURE_ROUNDS) +
         "), or round N alone;\n"
         "      FILE ending in .html gets a page with a table of the packets, any\n"
         "      other name the SVG picture.\n"
         "  demo [DIR]\n"
         "      play a whole game round in a fresh sandbox (a temporary folder that\n"
         "      is removed afterwards, unless DIR is given) and tell it as it goes.\n"
         "\n"
         "  --tolvar PATH  the program to run (default: the tolvar beside tolvar-net)\n"
         "  -h, --help     show this text\n"
         "  --version      show the version\n"
         "\n"
         "Exit status: 0 on success (for run: everything carried and received; for\n"
         "demo: every check passed; for send: tolvar's own status), 1 on failure,\n"
         "2 for a usage mistake.\n";
}

constexpr const char* TOOL = "tolvar-net";

// The limits 1 and 65535 rule out node 0 and stay within uint16_t, so that the cast does not cut
// the number.
std::uint16_t node_number(const std::string& text) {
  return static_cast<std::uint16_t>(number_option(text, 1, 65535, "a node number"));
}

// A codec key names its programs GEN<key>.EXE and GDE<key>.EXE.
std::uint16_t codec_key(const std::string& text) {
  return static_cast<std::uint16_t>(number_option(text, 1, 65535, "an encode key"));
}

int round_limit(const std::string& text) {
  return static_cast<int>(number_option(text, 1, 10000, "a number of rounds"));
}

const std::vector<option_form> NODE_OPTIONS = {{"--codec", option_value::required},
                                               {"--codec-dir", option_value::required}};

struct new_nodes {
  std::string sandbox;
  std::vector<std::uint16_t> nodes;
  codec_choice codecs;
};

// Reads what init and add-node have in common: the first operand is DIR, the rest are node numbers
// in the order given. `net 1 2 --codec 5` gives nodes {1, 2} and sample key 5. A usage_error
// thrown here comes before the caller makes any node. Repeated numbers are passed on as they are.
new_nodes nodes_command(const std::string& command, const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(args, NODE_OPTIONS);
  if (parsed.operands.size() < 2) throw usage_error{command + " needs DIR and at least one NODE"};
  new_nodes made;
  made.sandbox = sandbox_folder(parsed.operands[0]);
  for (std::size_t at = 1; at < parsed.operands.size(); ++at) {
    made.nodes.push_back(node_number(parsed.operands[at]));
  }
  if (std::optional<std::string> key = parsed.value("--codec")) {
    made.codecs.sample_key = codec_key(*key);
  }
  // The two codec options are read independently, so both may reach the sandbox functions at once;
  // a missing --codec-dir leaves own_dir empty.
  made.codecs.own_dir = parsed.value("--codec-dir").value_or("");
  return made;
}

void say_nodes(const std::string& what, const new_nodes& made) {
  std::cout << what << " " << made.sandbox << ": " << made.nodes.size()
            << (made.nodes.size() == 1 ? " node" : " nodes");
  for (std::uint16_t node : made.nodes) std::cout << " " << node;
  std::cout << "\n";
}

int init_command(const std::vector<std::string>& args) {
  new_nodes made = nodes_command("init", args);
  // Comes before say_nodes, so that an exception thrown here leaves no line claiming success.
  init_sandbox(made.sandbox, made.nodes, made.codecs);
  say_nodes("sandbox", made);
  return 0;
}

int add_node_command(const std::vector<std::string>& args) {
  new_nodes made = nodes_command("add-node", args);
  add_nodes(made.sandbox, made.nodes, made.codecs);
  say_nodes("added to", made);
  return 0;
}

int add_game_command(const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(args, {{"--id", option_value::required},
                                                   {"--type", option_value::required},
                                                   {"--host", option_value::required},
                                                   {"--open"},
                                                   {"--closed"}});
  if (parsed.operands.size() != 1) throw usage_error{"add-game needs one DIR"};
  game_spec game;
  game.id = parsed.value("--id").value_or("");
  game.type = parsed.value("--type").value_or("");
  std::optional<std::string> host = parsed.value("--host");
  // An empty value counts as missing for --id and --type. For --host only absence is caught here,
  // and its text is left to node_number; the test must come before *host, which needs a value.
  if (game.id.empty() || game.type.empty() || !host) {
    throw usage_error{"add-game needs --id, --type and --host"};
  }
  game.host = node_number(*host);
  // Walks the options in their stored order, so when both are present the later one decides. With
  // neither, game.closed keeps the default of game_spec.
  for (const auto& [option, value] : parsed.options) {
    if (option == "--open" || option == "--closed") game.closed = option == "--closed";
  }
  add_game(sandbox_folder(parsed.operands[0]), game);
  std::cout << game.id << "/" << game.type << " registered at every node, hosted at node "
            << game.host
            << (game.closed ? " (closed to join requests)" : " (open to join requests)") << "\n";
  return 0;
}

int send_command(const std::vector<std::string>& args, const std::string& tolvar) {
  // Every argument after NODE is tolvar's, '-' or not.
  std::vector<std::string> head(args.begin(), args.begin() + std::min<long>(2, args.size()));
  // Only the first two arguments are parsed, so tolvar's own options are not judged by this
  // parser. The std::min above keeps the slice within args when fewer than two were given.
  parsed_arguments parsed = parse_arguments(head, {});
  if (parsed.operands.size() < 2) throw usage_error{"send needs DIR and NODE"};
  std::vector<std::string> tolvar_args = {"/S"};
  // One `--` directly after NODE is dropped: {net, 1, --, X} and {net, 1, X} both give tolvar {/S,
  // X}, while a later `--` is passed on. The check above ensures two arguments, so with none left
  // over the range to insert is empty.
  std::size_t options = args.size() > 2 && args[2] == "--" ? 3 : 2;
  tolvar_args.insert(tolvar_args.end(), args.begin() + static_cast<std::ptrdiff_t>(options),
                     args.end());
  std::vector<sandbox_node> nodes = find_nodes(sandbox_folder(parsed.operands[0]));
  const sandbox_node& node = node_numbered(nodes, node_number(parsed.operands[1]));
  // The output is at hand once run_tolvar returns, so it is printed afterwards, and tolvar's exit
  // status becomes that of send.
  child_result run = run_tolvar(tolvar, node.folder, tolvar_args);
  std::cout << run.output;
  return run.exit_status;
}

int run_command(const std::vector<std::string>& args, const std::string& tolvar) {
  parsed_arguments parsed = parse_arguments(args, {{"--rounds", option_value::required}});
  if (parsed.operands.size() != 1) throw usage_error{"run needs one DIR"};
  int rounds = DEFAULT_ROUND_LIMIT;
  if (std::optional<std::string> given = parsed.value("--rounds")) rounds = round_limit(*given);
  host_report report = run_host(sandbox_folder(parsed.operands[0]), tolvar, rounds, std::cout);
  std::cout << "host: " << describe(report) << "\n";
  // The status rests on the report, not on run_host having returned: a run that threw nothing can
  // still give 1.
  return report.clean() ? 0 : 1;
}

int replay_command(const std::vector<std::string>& args, const std::string& tolvar) {
  parsed_arguments parsed = parse_arguments(args, {});
  if (parsed.operands.empty()) throw usage_error{"replay needs DIR"};
  // Stays empty when DIR stands alone, which by the help text means each node of the sandbox.
  std::vector<std::uint16_t> numbers;
  for (std::size_t at = 1; at < parsed.operands.size(); ++at) {
    numbers.push_back(node_number(parsed.operands[at]));
  }
  replay_report report =
      replay_undelivered(sandbox_folder(parsed.operands[0]), tolvar, numbers, std::cout);
  std::cout << "replay: " << describe(report) << "\n";
  return report.clean() ? 0 : 1;
}

int post_command(const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(args, {});
  if (parsed.operands.size() != 2) throw usage_error{"post needs NODE-FOLDER and SHARED-FOLDER"};
  // The operands are a node's folder and a shared one, not a sandbox, so sandbox_folder is not
  // used. Both are made absolute against the current folder.
  std::string node = std::filesystem::absolute(parsed.operands[0]).string();
  std::string shared = as_directory(std::filesystem::absolute(parsed.operands[1]).string());
  post_report report = post_outbound(node, shared, std::cout);
  std::cout << "post: " << describe(report) << "\n";
  return report.clean() ? 0 : 1;
}

// A temporary sandbox, removed when the demo is over.
class temporary_folder {
 public:
  // Tries names made of the process number and a counter until make_folder succeeds: for process
  // 4242, tolvar-demo-4242-0, then tolvar-demo-4242-1 if the first exists. An existing folder is
  // passed over, not reused, which matters because the destructor deletes the chosen one with all
  // it holds.
  temporary_folder() {
    std::string base = as_directory(std::filesystem::temp_directory_path().u8string()) +
                       "tolvar-demo-" + std::to_string(own_process_id()) + "-";
    std::string made;
    for (unsigned attempt = 0; made.empty(); ++attempt) {
      std::string path = base + std::to_string(attempt);
      // Mode 0700 keeps the folder to its owner. errno is read right after the failed call, since
      // another call in between could overwrite it. Only EEXIST leads to another attempt; a
      // lasting failure of another sort would otherwise loop without end.
      if (tolvar::make_folder(path, 0700)) {
        made = path;
      } else if (errno != EEXIST) {
        throw sandbox_error("cannot make a temporary folder " + path);
      }
    }
    path_ = as_directory(made);
  }
  // May run while an exception from run_demo is unwinding, when a second one would end the
  // program, so remove_all gets an error_code to fill instead of throwing. demo_command notices a
  // failed removal by looking for the path.
  ~temporary_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the same folder when it went, even while the first object was still in
  // use.
  temporary_folder(const temporary_folder&) = delete;
  temporary_folder& operator=(const temporary_folder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int demo_command(const std::vector<std::string>& args, const std::string& tolvar) {
  parsed_arguments parsed = parse_arguments(args, {});
  if (parsed.operands.size() > 1) throw usage_error{"demo takes at most one DIR"};
  if (parsed.operands.empty()) {
    int status;
    std::string where;
    {
      // The inner block ends the folder's life before the message is written, so that path_exists
      // sees the result of the removal. `where` holds a copy of the path because the folder's own
      // string is gone by then.
      temporary_folder folder;
      where = folder.path();
      status = run_demo(folder.path(), tolvar, std::cout);
    }
    std::cout << "The sandbox was in " << where
              << (path_exists(where) ? "; it could not be removed.\n" : "; it has been removed.\n");
    return status;
  }
  std::string sandbox = sandbox_folder(parsed.operands[0]);
  std::error_code error;
  // A folder that does not exist yet is accepted. is_empty returns false on an error, so a folder
  // that cannot be examined is refused as well.
  if (path_exists(sandbox) && !std::filesystem::is_empty(sandbox, error)) {
    throw sandbox_error(sandbox + " is not empty; the demo needs a fresh folder");
  }
  int status = run_demo(sandbox, tolvar, std::cout);
  std::cout << "The sandbox is left in " << sandbox << " for inspection.\n";
  return status;
}

int picture_command(const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(args, {{"--round", option_value::required}});
  if (parsed.operands.size() != 2) throw usage_error{"picture needs DIR and FILE"};
  // 0 stands for no single round chosen; --round takes numbers from 1, so it cannot be mistaken
  // for one given. The upper limit is the largest uint32_t, so that the cast keeps the value.
  std::uint32_t round = 0;
  if (std::optional<std::string> given = parsed.value("--round")) {
    round = static_cast<std::uint32_t>(number_option(*given, 1, 4294967295, "a round number"));
  }
  std::cout << write_round_picture(sandbox_folder(parsed.operands[0]), round, parsed.operands[1])
            << "\n";
  return 0;
}

int dispatch(std::vector<std::string> args) {
  std::string tolvar = own_folder() + program_file_name("tolvar");
  // The first 8 characters match both `--tolvar PATH` and `--tolvar=PATH`. The option may be
  // repeated, and the last one decides.
  while (!args.empty() && args[0].compare(0, 8, "--tolvar") == 0) {
    // At most two arguments are parsed, enough for either form, so that options further on are
    // left to the command. In `--tolvar=PATH init` the second is init, which is not used here and
    // stays in args.
    parsed_arguments global =
        parse_arguments({args.begin(), args.begin() + std::min<long>(2, args.size())},
                        {{"--tolvar", option_value::required}});
    // Counts on parse_arguments having refused a --tolvar without a value, as does the erasure of
    // two arguments below.
    tolvar = *global.value("--tolvar");
    // Takes away one argument if the path was joined with '=', two if it stood apart: `--tolvar
    // /a/b run net` leaves `run net`.
    args.erase(args.begin(), args.begin() + (args[0].find('=') == std::string::npos ? 2 : 1));
  }
  if (args.empty()) throw usage_error{"no COMMAND given"};
  // A lone `-` is let through and ends as an unknown command.
  if (args[0].size() > 1 && args[0][0] == '-') throw usage_error{"unknown option " + args[0]};
  std::string command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // The program's path goes to send, run, replay and demo; before another command --tolvar is read
  // but has no effect.
  if (command == "init") return init_command(rest);
  if (command == "add-node") return add_node_command(rest);
  if (command == "add-game") return add_game_command(rest);
  if (command == "send") return send_command(rest, tolvar);
  if (command == "run") return run_command(rest, tolvar);
  if (command == "replay") return replay_command(rest, tolvar);
  if (command == "demo") return demo_command(rest, tolvar);
  if (command == "post") return post_command(rest);
  if (command == "picture") return picture_command(rest);
  throw usage_error{"unknown command " + command};
}

}  // namespace

// Nothing above catches usage_error or sandbox_error, so they travel out of dispatch to run_tool.
// -h, --help and --version are left to run_tool too, as dispatch accepts no option before the
// command but --tolvar.
int main(int argc, char** argv) { return run_tool(TOOL, help_text(), argc, argv, dispatch); }
