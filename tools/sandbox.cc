#include "tools/sandbox.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "frame/append.h"
#include "frame/child_process.h"
#include "frame/host_config.h"
#include "frame/lines.h"
#include "frame/network_selection.h"
#include "frame/posix_file.h"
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

void place_codec(const std::string& folder, std::uint16_t key, bool encoder) {
  std::string target =
      folder + codec_program_name(key, encoder ? codec_direction::encode : codec_direction::decode);
  std::error_code error;
  std::filesystem::copy_file(sample_codec_program(encoder), target,
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error)
    throw sandbox_error("cannot place the sample codec at " + target + ": " + error.message());
}

void init_node(const std::string& sandbox, std::uint16_t node, std::uint16_t codec_key) {
  std::string folder = node_folder(sandbox, node);
  if (path_exists(folder)) throw sandbox_error(folder + " exists already");
  for (const char* sub : {"log/", "net/", "games/"}) make_folder(folder + sub);
  std::optional<std::string> config = lay_out_config({folder + "log/", folder, 0});
  std::optional<std::string> network = lay_out_network_record({"", folder + "net/", node});
  if (!config || !network)
    throw sandbox_error("the path " + folder + " is too long for the node's files");
  write_new(folder + CONFIG_FILE_NAME, *config);
  write_new(folder + NETWORKS_FILE_NAME, *network);
  write_new(folder + REGISTRY_FILE_NAME, "");
  if (codec_key != 0) {
    place_codec(folder, codec_key, true);
    place_codec(folder, codec_key, false);
  }
}

bool is_node_folder_name(const std::string& name) {
  return name.size() > 4 && name.compare(0, 4, "node") == 0 &&
         name.find_first_not_of("0123456789", 4) == std::string::npos;
}

sandbox_node read_node(const std::string& folder) {
  std::optional<host_config> config = read_host_config(folder + CONFIG_FILE_NAME);
  if (!config) throw sandbox_error("cannot read " + folder + CONFIG_FILE_NAME);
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

void check_name(const std::string& what, const std::string& value) {
  if (value.empty() || value.size() > NAME_MAX_LENGTH) {
    throw sandbox_error(what + " must have 1 to " + std::to_string(NAME_MAX_LENGTH) +
                        " characters");
  }
  for (char c : value) {
    if (c <= ' ' || c == '/' || c == ';' || c > '~') {
      throw sandbox_error(what +
                          " may hold letters, digits and punctuation other than '/' and ';'");
    }
  }
}

bool registered(const sandbox_node& node, const game_spec& game) {
  std::optional<std::string> text = read_file_bytes(node.data_dir + REGISTRY_FILE_NAME);
  if (!text) return false;
  registry_reader reader(*text);
  for (registry_record record; reader.next(record);) {
    if (record.complete() && same_ignoring_ascii_case(record.game_id(), game.id) &&
        same_ignoring_ascii_case(record.game_type(), game.type)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string sandbox_folder(const std::string& dir) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(dir, error);
  if (error) throw sandbox_error("cannot resolve " + dir);
  return as_directory(absolute.lexically_normal().string());
}

std::string node_folder(const std::string& sandbox, std::uint16_t node) {
  return sandbox + "node" + std::to_string(node) + "/";
}

void init_sandbox(const std::string& sandbox, const std::vector<std::uint16_t>& nodes,
                  std::uint16_t codec_key) {
  if (nodes.empty()) throw sandbox_error("init needs at least one NODE");
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i] == 0)
      throw sandbox_error("node 0 cannot be told from a broadcast; number nodes from 1");
    if (std::count(nodes.begin(), nodes.end(), nodes[i]) > 1) {
      throw sandbox_error("node " + std::to_string(nodes[i]) + " is given twice");
    }
  }
  make_folder(sandbox);
  for (std::uint16_t node : nodes) init_node(sandbox, node, codec_key);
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
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    if (nodes[i].number == nodes[i - 1].number) {
      throw sandbox_error("node " + std::to_string(nodes[i].number) + " is both " +
                          nodes[i - 1].folder + " and " + nodes[i].folder);
    }
  }
  return nodes;
}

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
  node_numbered(nodes, game.host);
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
  if (!run.started) throw sandbox_error(run.failure);
  return run;
}

std::string sample_codec_program(bool encoder) {
  std::string name = encoder ? "tolvar-sample-encode" : "tolvar-sample-decode";
  std::string beside = own_folder() + name;
  if (path_exists(beside)) return beside;
  return own_folder() + "../libexec/tolvar/" + name;
}

}  // namespace tolvar::tools
