#pragma once
// A sandbox network on one machine: a folder holding one folder per node,
// each laid out as a host lays out a node for the program:
//
//   <dir>/node<N>/CONFIG.DAT    log directory log/, data directory the node's folder, node 0
//   <dir>/node<N>/NETWORKS.DAT  one network: directory net/, node number N
//   <dir>/node<N>/Games.xtr     the game registry
//   <dir>/node<N>/log/          NETDAT0.LOG
//   <dir>/node<N>/net/          P1.NET and the systems lists
//   <dir>/node<N>/games/        game inbound files
//
// Every directory string is absolute and ends in '/'. The host stand-in
// (host_round.h) keeps its own files beside the node folders.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/child_process.h"

namespace tolvar::tools {

// A mistake in what the user asked of the sandbox; its text is shown as is.
class sandbox_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct sandbox_node {
  std::uint16_t number = 0;
  std::string folder;       // where the program runs for this node
  std::string network_dir;  // its network's directory, from NETWORKS.DAT
  std::string log_dir;      // from CONFIG.DAT
  std::string data_dir;     // from CONFIG.DAT
};

// The sandbox folder as an absolute directory string.
std::string sandbox_folder(const std::string& dir);

std::string node_folder(const std::string& sandbox, std::uint16_t node);

// The codec programs every node of a sandbox gets.
struct codec_choice {
  std::uint16_t sample_key = 0;  // the sample pair under this key's names; 0 for none
  std::string own_dir;           // every GEN<key>.EXE and GDE<key>.EXE in it; empty for none
};

// The longest sandbox folder (absolute, ending in '/') whose node folders for
// `nodes` fit every directory field of their CONFIG.DAT and NETWORKS.DAT.
std::size_t longest_sandbox_path(const std::vector<std::uint16_t>& nodes);

// Makes the node folders; the sandbox folder is created when missing.
// Everything is checked first (the nodes, the path lengths, the codecs), and a
// failure on the way removes whatever was made: the sandbox is made whole or
// not at all.
void init_sandbox(const std::string& sandbox, const std::vector<std::uint16_t>& nodes,
                  const codec_choice& codecs = {});

// Adds node folders to an existing sandbox. Each new node gets every game
// registered at the sandbox's nodes (REQ flags "10": hosted elsewhere), and
// the codec programs of the first node besides those of `codecs`. Made whole
// or not at all, as init.
void add_nodes(const std::string& sandbox, const std::vector<std::uint16_t>& nodes,
               const codec_choice& codecs = {});

// A node folder (ending in '/') as the program reads it: its CONFIG.DAT and
// its first network in NETWORKS.DAT.
sandbox_node read_node(const std::string& folder);

// The nodes of a sandbox, in the order of their numbers, read from their own
// CONFIG.DAT and NETWORKS.DAT as the program would read them.
std::vector<sandbox_node> find_nodes(const std::string& sandbox);

const sandbox_node& node_numbered(const std::vector<sandbox_node>& nodes, std::uint16_t number);

struct game_spec {
  std::string id;
  std::string type;
  std::uint16_t host = 0;
  bool closed = false;  // the host takes no join requests
};

// The game inbound file of a game at a node.
std::string game_inbound_file(const sandbox_node& node, const std::string& id,
                              const std::string& type);

// Registers the game at every node: REQ flags "11" at the host ("01" when
// closed), "10" elsewhere, and an empty game inbound file in the node's game
// folder.
void add_game(const std::string& sandbox, const game_spec& game);

// Runs the program at `tolvar` in a node's folder with `args`, with no input,
// and gives what it printed (standard output and error together) and its
// status. A program that cannot be started is a sandbox_error.
child_result run_tolvar(const std::string& tolvar, const std::string& folder,
                        const std::vector<std::string>& args);

// Where the sample codec programs lie: beside the running tool (the build
// folder), or where they are installed, found from the tool's own folder.
std::string sample_codec_program(bool encoder);

}  // namespace tolvar::tools
