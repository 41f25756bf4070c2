/*
 * Makes a sandbox of node folders on disk, adds nodes and games to it, and runs a program in a
 * node's folder. init_sandbox and add_nodes check the node numbers, paths and codecs first, then
 * fill each folder through init_node while made_paths stands ready to take the work back. No state
 * is held between calls: find_nodes reads the nodes anew from their config and network files, so a
 * node's number comes from those and not from its folder's name.
 */
#include "tools/sandbox.h"

#include <algorithm>
#include <filesystem>

#include "frame/append.h"
#include "frame/child_process.h"
#include "frame/files.h"
#include "frame/host_config.h"
#include "frame/lines.h"
#include "frame/network_selection.h"
#include "frame/whole_file.h"
#include "games/game_registry.h"
#include "packets/codec.h"
#include "packets/packet_format.h"
#include "tools/file_access.h"

namespace tolvar::tools {
namespace {

void write_new(const std::string& path, const std::string& bytes) {
  if (!write_new_file(path, bytes)) throw sandbox_error("cannot write " + path);
}

void append_to(const std::string& path, const std::string& bytes) {
  if (append_whole(path, bytes) != append_result::appended) {
    throw sandbox_error("cannot append to " + path);
  }
}

// A codec program to copy into every new node folder, under its own name.
struct codec_file {
  std::string source;
  std::string name;
};

// The codec programs in `folder`, by name.
std::vector<codec_file> codecs_in(const std::string& folder) {
  // The folder must end in '/', since names are put straight after it. One that cannot be opened
  // gives an empty list, just like one without codecs.
  std::vector<codec_file> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (names_codec_program(name) && entry.is_regular_file(error)) {
      found.push_back({folder + name, name});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const codec_file& a, const codec_file& b) { return a.name < b.name; });
  return found;
}

// The samples come first and the user's own programs after them; place_codec overwrites, so an own
// program wins over a sample of the same name. A sample_key of 0 asks for no samples, an empty
// own_dir for no own programs.
std::vector<codec_file> chosen_codecs(const codec_choice& codecs) {
  std::vector<codec_file> files;
  if (codecs.sample_key != 0) {
    for (bool encoder : {true, false}) {
      std::string source = sample_codec_program(encoder);
      if (!path_exists(source)) throw sandbox_error("the sample codec " + source + " is missing");
      files.push_back(
          {source, codec_program_name(codecs.sample_key, encoder ? codec_direction::encode
                                                                 : codec_direction::decode)});
    }
  }
  if (!codecs.own_dir.empty()) {
    if (!is_directory(codecs.own_dir)) throw sandbox_error(codecs.own_dir + " is not a folder");
    std::vector<codec_file> own = codecs_in(as_directory(codecs.own_dir));
    if (own.empty()) {
      throw sandbox_error("no GEN<key>.EXE or GDE<key>.EXE in " + codecs.own_dir);
    }
    files.insert(files.end(), own.begin(), own.end());
  }
  return files;
}

void place_codec(const std::string& folder, const codec_file& codec) {
  std::string target = folder + codec.name;
  std::error_code error;
  std::filesystem::copy_file(codec.source, target,
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error)
    throw sandbox_error("cannot place " + codec.source + " at " + target + ": " + error.message());
}

// What a node's files hold for it.
struct node_files {
  std::string config;
  std::string networks;
};

node_files lay_out_node(const std::string& folder, std::uint16_t node) {
  // Both records are laid out before init_node makes a folder, so a path too long for its field is
  // found before this node has anything on disk.
  std::optional<std::string> config = lay_out_config({folder + "log/", folder, 0});
  std::optional<std::string> network = lay_out_network_record({"", folder + "net/", node});
  if (!config || !network) {
    throw sandbox_error("the path " + folder + " is too long for the node's files");
  }
  return {*config, *network};
}

void init_node(const std::string& folder, std::uint16_t node, const std::vector<codec_file>& codecs,
               const std::string& registry) {
  node_files files = lay_out_node(folder, node);
  // Nothing else makes the node's own folder, so make_folder has to make the missing folders above
  // as well, and the files can be written only after this.
  for (const char* sub : {"log/", "net/", "games/"}) make_folder(folder + sub);
  write_new(folder + CONFIG_FILE_NAME, files.config);
  write_new(folder + NETWORKS_FILE_NAME, files.networks);
  write_new(folder + REGISTRY_FILE_NAME, registry);
  for (const codec_file& codec : codecs) place_codec(folder, codec);
}

// Removes what a failed init or add-node made, unless it was finished.
class made_paths {
 public:
  // Also runs while a sandbox_error is on its way out. Newest paths go first, so node folders are
  // removed before the sandbox that holds them; errors are dropped, as the first failure is the
  // one to report.
  ~made_paths() {
    if (finished_) return;
    std::error_code ignored;
    for (auto path = paths_.rbegin(); path != paths_.rend(); ++path) {
      std::filesystem::remove_all(*path, ignored);
    }
  }
  // To be called before the path is made, so that a half-made folder goes too, and only for a path
  // that was not there before, since removal takes everything in it.
  void add(const std::string& path) { paths_.push_back(path); }
  void finish() { finished_ = true; }

 private:
  std::vector<std::string> paths_;
  bool finished_ = false;
};

void check_new_nodes(const std::string& sandbox, const std::vector<std::uint16_t>& nodes) {
  if (nodes.empty()) throw sandbox_error("at least one NODE is needed");
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i] == 0)
      throw sandbox_error("node 0 cannot be told from a broadcast; number nodes from 1");
    if (std::count(nodes.begin(), nodes.end(), nodes[i]) > 1) {
      throw sandbox_error("node " + std::to_string(nodes[i]) + " is given twice");
    }
  }
  std::size_t longest = longest_sandbox_path(nodes);
  if (sandbox.size() > longest) {
    throw sandbox_error("the sandbox path " + sandbox + " is too long: it has " +
                        std::to_string(sandbox.size()) +
                        " characters, and the node files hold a sandbox path of at most " +
                        std::to_string(longest) + " (each node's network directory " + sandbox +
                        "node<N>/net/ must fit the " + std::to_string(NETWORK_DIR_MAX) +
                        " characters of its field in NETWORKS.DAT)");
  }
  // All folders are looked at before the first one is made. This also keeps made_paths from
  // removing a node folder that was there before the call.
  for (std::uint16_t node : nodes) {
    std::string folder = node_folder(sandbox, node);
    if (path_exists(folder)) throw sandbox_error(folder + " exists already");
  }
}

bool is_node_folder_name(const std::string& name) {
  // "node" alone fails the size test, "node12" passes and "node12a" does not. "node007" passes
  // too, as the number itself is read from the node's files.
  return name.size() > 4 && name.compare(0, 4, "node") == 0 &&
         name.find_first_not_of("0123456789", 4) == std::string::npos;
}

void check_name(const std::string& what, const std::string& value) {
  if (value.empty() || value.size() > NAME_MAX_LENGTH) {
    throw sandbox_error(what + " must have 1 to " + std::to_string(NAME_MAX_LENGTH) +
                        " characters");
  }
  for (char c : value) {
    // Blanks and control characters fail the first test and DEL the last. Bytes from 0x80 up fail
    // one of these two, whether char is signed or not. A '/' would split the path that
    // game_inbound_file builds from the name.
    if (c <= ' ' || c == '/' || c == ';' || c > '~') {
      throw sandbox_error(what +
                          " may hold letters, digits and punctuation other than '/' and ';'");
    }
  }
}

bool registered(const sandbox_node& node, const game_spec& game) {
  std::optional<std::string> text = read_file_bytes(node.data_dir + REGISTRY_FILE_NAME);
  if (!text) return false;
  return find_registry_record(*text, game.id, game.type).has_value();
}

}  // namespace

std::string sandbox_folder(const std::string& dir) {
  std::error_code error;
  // Neither this nor the normalising below needs the folder to exist, so init can name a new one.
  // A ".." is resolved by its text alone, without following links.
  std::filesystem::path absolute = std::filesystem::absolute(dir, error);
  if (error) throw sandbox_error("cannot resolve " + dir);
  // One separator throughout, the generic '/', whatever the system's own is:
  // the sandbox's folders are put together from it with '/'.
  return as_directory(absolute.lexically_normal().generic_u8string());
}

std::string node_folder(const std::string& sandbox, std::uint16_t node) {
  return sandbox + "node" + std::to_string(node) + "/";
}

std::size_t longest_sandbox_path(const std::vector<std::uint16_t>& nodes) {
  std::size_t longest = NETWORK_DIR_MAX;
  for (std::uint16_t node : nodes) {
    // With an empty sandbox this is just the part added to it. For node 12, "node12/" takes 7
    // characters, and the 4 below stands for "log/" or "net/", so the log and network fields leave
    // 11 less than their maximum and the data field 7 less. The tightest field over all the nodes
    // decides.
    std::size_t folder = node_folder("", node).size();
    longest = std::min({longest, CONFIG_LOG_DIR_MAX - folder - 4, CONFIG_DATA_DIR_MAX - folder,
                        NETWORK_DIR_MAX - folder - 4});
  }
  return longest;
}

void init_sandbox(const std::string& sandbox, const std::vector<std::uint16_t>& nodes,
                  const codec_choice& codecs) {
  check_new_nodes(sandbox, nodes);
  std::vector<codec_file> files = chosen_codecs(codecs);
  made_paths made;
  // Only a sandbox folder that this call makes is put up for removal, and it is added before its
  // nodes so that it goes last. One that was there already keeps its other contents.
  if (!path_exists(sandbox)) made.add(sandbox);
  make_folder(sandbox);
  for (std::uint16_t node : nodes) {
    made.add(node_folder(sandbox, node));
    init_node(node_folder(sandbox, node), node, files, "");
  }
  made.finish();
}

void add_nodes(const std::string& sandbox, const std::vector<std::uint16_t>& nodes,
               const codec_choice& codecs) {
  // find_nodes throws when there is no node, so existing[0] can be used below. It is the node with
  // the lowest number, and its codecs and registry are taken as the pattern for the new ones.
  std::vector<sandbox_node> existing = find_nodes(sandbox);
  check_new_nodes(sandbox, nodes);
  std::vector<codec_file> files = codecs_in(existing[0].folder);
  // Put after the copied codecs, so that a chosen one replaces its namesake in the new folders;
  // the existing nodes keep what they have.
  for (const codec_file& codec : chosen_codecs(codecs)) files.push_back(codec);
  std::optional<std::string> registry = read_file_bytes(existing[0].data_dir + REGISTRY_FILE_NAME);
  if (!registry) {
    throw sandbox_error("cannot read " + existing[0].data_dir + REGISTRY_FILE_NAME);
  }
  made_paths made;
  for (std::uint16_t node : nodes) {
    std::string folder = node_folder(sandbox, node);
    made.add(folder);
    sandbox_node added{node, folder, folder + "net/", folder + "log/", folder};
    std::string games;
    std::vector<std::string> inbound_files;
    registry_reader reader(*registry);
    for (registry_record record; reader.next(record);) {
      if (!record.complete()) continue;
      std::string inbound =
          game_inbound_file(added, std::string(record.game_id()), std::string(record.game_type()));
      // "10" is what add_game gives every node but the host, so a new node joins the known games
      // without hosting them.
      games += lay_out_registry_record(record.game_id(), record.game_type(), "10", inbound);
      inbound_files.push_back(inbound);
    }
    init_node(folder, node, files, games);
    // These files lie in games/, which init_node makes, so they must come after it.
    for (const std::string& inbound : inbound_files) write_new(inbound, "");
  }
  made.finish();
}

sandbox_node read_node(const std::string& folder) {
  std::optional<host_config> config = read_host_config(folder + CONFIG_FILE_NAME);
  if (!config) throw sandbox_error("cannot read " + folder + CONFIG_FILE_NAME);
  // The table is looked for where the config says the data is, which need not be the folder the
  // config was read from.
  std::optional<std::string> table = read_file_bytes(config->data_dir + NETWORKS_FILE_NAME);
  std::vector<network_record> networks =
      table ? network_records(*table) : std::vector<network_record>{};
  if (networks.empty())
    throw sandbox_error("no network in " + config->data_dir + NETWORKS_FILE_NAME);
  sandbox_node node;
  node.number = networks[0].node;
  node.folder = folder;
  node.network_dir = networks[0].directory;
  node.log_dir = config->log_dir;
  node.data_dir = config->data_dir;
  return node;
}

std::vector<sandbox_node> find_nodes(const std::string& sandbox) {
  std::vector<sandbox_node> nodes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox, error)) {
    std::string name = entry.path().filename().string();
    if (entry.is_directory(error) && is_node_folder_name(name)) {
      nodes.push_back(read_node(sandbox + name + "/"));
    }
  }
  if (error) throw sandbox_error("cannot read the sandbox " + sandbox + ": " + error.message());
  if (nodes.empty())
    throw sandbox_error("no node folders in " + sandbox + " (make them with init)");
  std::sort(nodes.begin(), nodes.end(),
            [](const sandbox_node& a, const sandbox_node& b) { return a.number < b.number; });
  // After the sort equal numbers stand side by side, so comparing neighbours is enough. Two
  // folders can claim one number, because it comes from their files.
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    if (nodes[i].number == nodes[i - 1].number) {
      throw sandbox_error("node " + std::to_string(nodes[i].number) + " is both " +
                          nodes[i - 1].folder + " and " + nodes[i].folder);
    }
  }
  return nodes;
}

// The reference points into the caller's vector and holds only as long as that vector is left
// unchanged.
const sandbox_node& node_numbered(const std::vector<sandbox_node>& nodes, std::uint16_t number) {
  for (const sandbox_node& node : nodes) {
    if (node.number == number) return node;
  }
  throw sandbox_error("there is no node " + std::to_string(number) + " in the sandbox");
}

std::string game_inbound_file(const sandbox_node& node, const std::string& id,
                              const std::string& type) {
  return node.folder + "games/" + id + "_" + type + ".IN";
}

void add_game(const std::string& sandbox, const game_spec& game) {
  check_name("the game ID", game.id);
  check_name("the game type", game.type);
  std::vector<sandbox_node> nodes = find_nodes(sandbox);
  // Called only for its throw: a host that is not in the sandbox must stop the call before any
  // registry is changed.
  node_numbered(nodes, game.host);
  // Every node is checked before the first append, so a game already found at one node leaves the
  // registries of all of them as they were.
  for (const sandbox_node& node : nodes) {
    if (registered(node, game)) {
      throw sandbox_error(game.id + "/" + game.type + " is registered at node " +
                          std::to_string(node.number) + " already");
    }
  }
  for (const sandbox_node& node : nodes) {
    bool host = node.number == game.host;
    std::string flags = host ? (game.closed ? "01" : "11") : "10";
    std::string inbound = game_inbound_file(node, game.id, game.type);
    append_to(node.data_dir + REGISTRY_FILE_NAME,
              lay_out_registry_record(game.id, game.type, flags, inbound));
    if (!path_exists(inbound)) write_new(inbound, "");
  }
}

child_result run_tolvar(const std::string& tolvar, const std::string& folder,
                        const std::vector<std::string>& args) {
  std::vector<std::string> argv = {tolvar};
  argv.insert(argv.end(), args.begin(), args.end());
  child_setup setup;
  setup.directory = folder;
  setup.output = child_stream::collect;
  setup.errors_with_output = true;
  child_result run = run_child(tolvar, argv, setup);
  // Only a program that could not be started throws here; one that ran goes back to the caller
  // with its result, whatever its exit status.
  if (!run.started) throw sandbox_error(run.failure);
  return run;
}

std::string sample_codec_program(bool encoder) {
  std::string name = encoder ? "tolvar-sample-encode" : "tolvar-sample-decode";
  std::string beside = own_folder() + program_file_name(name);
  if (path_exists(beside)) return beside;
  return own_folder() + TOLVAR_CODECS_FROM_BINDIR + program_file_name(name);
}

}  // namespace tolvar::tools
