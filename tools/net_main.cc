// tolvar-net: a sandbox network on one machine, with a host stand-in that
// carries packets between its nodes and starts receive mode, so that the
// program can be tried, and a game developed, without a host system.

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/demo.h"
#include "tools/file_access.h"
#include "tools/host_round.h"
#include "tools/sandbox.h"
#include "tools/tool_args.h"

namespace {

using namespace tolvar;
using namespace tolvar::tools;

const char* const HELP =
    "Usage: tolvar-net [--tolvar PATH] COMMAND ...\n"
    "\n"
    "  init DIR NODE... [--codec KEY]\n"
    "      make a sandbox network in DIR: one folder DIR/node<N>/ per node, each\n"
    "      with CONFIG.DAT, NETWORKS.DAT (one network, node N), an empty Games.xtr\n"
    "      and log/, net/ and games/ folders. With --codec, every node gets the\n"
    "      sample codec pair GEN<KEY>.EXE/GDE<KEY>.EXE.\n"
    "  add-game DIR --id ID --type TYPE --host NODE [--open|--closed]\n"
    "      register a game at every node: REQ flags 11 at the host (01 when\n"
    "      --closed), 10 elsewhere, and a game inbound file in games/.\n"
    "  send DIR NODE -- OPTIONS...\n"
    "      run 'tolvar /S OPTIONS...' in the node's folder.\n"
    "  run DIR [--rounds N]\n"
    "      be the host: take every node's P1.NET, give each packet to its\n"
    "      destination's inbound file (a broadcast to every node of its list),\n"
    "      start 'tolvar INBOUND.PKT .0' there, and repeat until no P1.NET holds\n"
    "      a packet (at most N rounds, 10 by default). Packets for unknown nodes\n"
    "      go to DIR/dead-letter.pkt; inbound files of failed runs to DIR/bad/.\n"
    "  demo [DIR]\n"
    "      play a whole game round in a fresh sandbox (a temporary folder that\n"
    "      is removed afterwards, unless DIR is given) and tell it as it goes.\n"
    "\n"
    "  --tolvar PATH  the program to run (default: the tolvar beside tolvar-net)\n"
    "  --help         show this text\n"
    "\n"
    "Exit status: 0 on success (for run: everything carried and received; for\n"
    "demo: every expected delivery happened; for send: tolvar's own status),\n"
    "1 on failure, 2 for a usage mistake.\n";

constexpr const char* TOOL = "tolvar-net";

// A usage mistake, shown with a pointer to --help.
struct usage_error {
  std::string message;
};

// A whole decimal number from `lowest` to `highest`, or a usage mistake that
// says what `what` must be.
unsigned long number_in(const std::string& text, unsigned long lowest, unsigned long highest,
                        const std::string& what) {
  bool digits = !text.empty() && text.size() <= 5 &&
                text.find_first_not_of("0123456789") == std::string::npos;
  unsigned long value = digits ? std::stoul(text) : 0;
  if (!digits || value < lowest || value > highest) {
    throw usage_error{"not " + what + " from " + std::to_string(lowest) + " to " +
                      std::to_string(highest) + ": " + text};
  }
  return value;
}

std::uint16_t node_number(const std::string& text) {
  return static_cast<std::uint16_t>(number_in(text, 1, 65535, "a node number"));
}

// A codec key names its programs GEN<key>.EXE and GDE<key>.EXE.
std::uint16_t codec_key(const std::string& text) {
  return static_cast<std::uint16_t>(number_in(text, 1, 65535, "an encode key"));
}

int round_limit(const std::string& text) {
  return static_cast<int>(number_in(text, 1, 10000, "a number of rounds"));
}

// Takes the value after an option.
std::string value_after(const std::vector<std::string>& args, std::size_t& at) {
  if (at + 1 >= args.size()) throw usage_error{args[at] + " needs a value"};
  return args[++at];
}

int init_command(const std::vector<std::string>& args) {
  if (args.empty()) throw usage_error{"init needs DIR and at least one NODE"};
  std::vector<std::uint16_t> nodes;
  std::uint16_t key = 0;
  for (std::size_t at = 1; at < args.size(); ++at) {
    if (args[at] == "--codec") {
      key = codec_key(value_after(args, at));
    } else {
      nodes.push_back(node_number(args[at]));
    }
  }
  std::string sandbox = sandbox_folder(args[0]);
  init_sandbox(sandbox, nodes, key);
  std::cout << "sandbox " << sandbox << ": " << nodes.size()
            << (nodes.size() == 1 ? " node" : " nodes");
  for (std::uint16_t node : nodes) std::cout << " " << node;
  std::cout << "\n";
  return 0;
}

int add_game_command(const std::vector<std::string>& args) {
  if (args.empty()) throw usage_error{"add-game needs DIR"};
  game_spec game;
  bool host_given = false;
  for (std::size_t at = 1; at < args.size(); ++at) {
    if (args[at] == "--id") {
      game.id = value_after(args, at);
    } else if (args[at] == "--type") {
      game.type = value_after(args, at);
    } else if (args[at] == "--host") {
      game.host = node_number(value_after(args, at));
      host_given = true;
    } else if (args[at] == "--open" || args[at] == "--closed") {
      game.closed = args[at] == "--closed";
    } else {
      throw usage_error{"add-game does not take " + args[at]};
    }
  }
  if (game.id.empty() || game.type.empty() || !host_given) {
    throw usage_error{"add-game needs --id, --type and --host"};
  }
  add_game(sandbox_folder(args[0]), game);
  std::cout << game.id << "/" << game.type << " registered at every node, hosted at node "
            << game.host
            << (game.closed ? " (closed to join requests)" : " (open to join requests)") << "\n";
  return 0;
}

int send_command(const std::vector<std::string>& args, const std::string& tolvar) {
  if (args.size() < 2) throw usage_error{"send needs DIR and NODE"};
  std::vector<std::string> tolvar_args = {"/S"};
  std::size_t options = args.size() > 2 && args[2] == "--" ? 3 : 2;
  tolvar_args.insert(tolvar_args.end(), args.begin() + static_cast<std::ptrdiff_t>(options),
                     args.end());
  std::vector<sandbox_node> nodes = find_nodes(sandbox_folder(args[0]));
  const sandbox_node& node = node_numbered(nodes, node_number(args[1]));
  child_result run = run_tolvar(tolvar, node.folder, tolvar_args);
  std::cout << run.output;
  return run.exit_status;
}

int run_command(const std::vector<std::string>& args, const std::string& tolvar) {
  if (args.empty()) throw usage_error{"run needs DIR"};
  int rounds = DEFAULT_ROUND_LIMIT;
  for (std::size_t at = 1; at < args.size(); ++at) {
    if (args[at] != "--rounds") throw usage_error{"run does not take " + args[at]};
    rounds = round_limit(value_after(args, at));
  }
  host_report report = run_host(sandbox_folder(args[0]), tolvar, rounds, std::cout);
  std::cout << "host: " << describe(report) << "\n";
  return report.clean() ? 0 : 1;
}

// A temporary sandbox, removed when the demo is over.
class temporary_folder {
 public:
  temporary_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvar-demo-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw sandbox_error("cannot make a temporary folder");
    path_ = as_directory(pattern);
  }
  ~temporary_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  temporary_folder(const temporary_folder&) = delete;
  temporary_folder& operator=(const temporary_folder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int demo_command(const std::vector<std::string>& args, const std::string& tolvar) {
  if (args.size() > 1) throw usage_error{"demo takes at most one DIR"};
  if (args.empty()) {
    temporary_folder folder;
    return run_demo(folder.path(), tolvar, std::cout);
  }
  std::string sandbox = sandbox_folder(args[0]);
  std::error_code error;
  if (path_exists(sandbox) && !std::filesystem::is_empty(sandbox, error)) {
    throw sandbox_error(sandbox + " is not empty; the demo needs a fresh folder");
  }
  int status = run_demo(sandbox, tolvar, std::cout);
  std::cout << "The sandbox is left in " << sandbox << " for inspection.\n";
  return status;
}

int dispatch(std::vector<std::string> args) {
  std::string tolvar = own_folder() + "tolvar";
  if (args.size() >= 2 && args[0] == "--tolvar") {
    tolvar = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) throw usage_error{"no COMMAND given"};
  std::string command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "init") return init_command(rest);
  if (command == "add-game") return add_game_command(rest);
  if (command == "send") return send_command(rest, tolvar);
  if (command == "run") return run_command(rest, tolvar);
  if (command == "demo") return demo_command(rest, tolvar);
  throw usage_error{"unknown command " + command};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = arguments_of(argc, argv);
  if (!args.empty() && args[0] == "--help") {
    std::cout << HELP;
    return 0;
  }
  try {
    return dispatch(args);
  } catch (const usage_error& mistake) {
    return usage_mistake(TOOL, mistake.message);
  } catch (const sandbox_error& error) {
    std::cerr << TOOL << ": " << error.what() << "\n";
    return 1;
  }
}
