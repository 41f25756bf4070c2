// tolvar-bench-gen: writes a node directory for measuring tolvar, and an
// inbound packet file of N packets in a fixed, seeded mix.
//
//   tolvar-bench-gen <dir> [--packets N] [--games R] [--seed S]
//                    [--min-size B] [--max-size B]
//                    [--keyed M] [--joins M] [--replies M]
//                    [--list-nodes L] [--send-size B]
//                    [--only-game G] [--req-flags XX] [--from-node F]
//                    [--warm-up 1] [--lower-type 1] [--net-files K]
//                    [--hostile-body B --hostile-size S]
//
// The shares of keyed game data, join requests and replies are given in
// packets per thousand; the rest is plain game data. Keyed packets start the
// decoder once each, which costs a process start, so their default share is
// small (10 per thousand). --only-game sends every packet to game G,
// --req-flags gives every game the same REQ flags, and --from-node makes every
// packet come from node F (by default each comes from one of nodes 200 to 249):
// with them a run of one or two packets takes one chosen road through the
// program. --warm-up 1 puts one plain game-data packet of the largest size
// for game 1 in front of the N packets (not counted in N): it takes the
// run's one-off costs (the first read of the file, the heap's growth), so
// that the difference between two runs is what a packet costs in the steady
// state. --lower-type 1 writes every packet's game type in lower case
// ("t000001"), as a peer that typed it so would send it; --net-files K puts
// K other files into the network directory. --hostile-body B makes
// inbound.pkt one packet for game 1 whose body_length is B, the file
// stretched (sparse) to S bytes: what no sender writes, to show that memory
// stays bounded. The directory, which must not
// exist yet, receives:
//
//   CONFIG.DAT              log directory <dir>/log/, data directory <dir>/data/
//   data/NETWORKS.DAT       one network: <dir>/net/, node 10
//   data/Games.xtr          R games G000001..: type T000001.., REQ flags in the
//                           cycle 11 11 01 00, inbound file games/G000001.IN..
//   net/GT000001.NET        the systems list of the first game, L nodes:
//                           101, 102, ... 60100, then from 101 again (so
//                           that nodes above 60100 are never listed)
//   net/F000001.DAT ...     K other files (empty)
//   GDE7.EXE, GEN7.EXE      the codec of key 7: links to /bin/true, which leaves
//                           the work file as it is (a codec that costs only
//                           its start)
//   inbound.pkt             the N packets
//   update.txt              a text of B bytes for send mode
//
// A summary of the mix goes to standard output.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/game_names.h"
#include "frame/decimal.h"
#include "frame/files.h"
#include "frame/host_config.h"
#include "frame/network_selection.h"
#include "games/game_registry.h"
#include "games/systems_list.h"
#include "packets/codec.h"
#include "packets/packet_format.h"
#include "send/send_options.h"

namespace {

using namespace tolvar;
using bench::numbered;

constexpr std::uint16_t BENCH_NODE = 10;
constexpr std::uint16_t BENCH_KEY = 7;
const char* const REQ_FLAG_CYCLE[] = {"11", "11", "01", "00"};

struct options {
  std::string dir;
  std::uint64_t packets = 1000;
  std::uint32_t games = 100;
  std::uint64_t seed = 1;
  std::uint32_t min_size = 32;
  std::uint32_t max_size = 512;
  std::uint32_t keyed = 10;
  std::uint32_t joins = 20;
  std::uint32_t replies = 20;
  std::uint32_t list_nodes = 20;
  std::uint32_t send_size = 2000;
  std::uint32_t only_game = 0;  // 0: each packet draws its game
  std::string req_flags;        // empty: the cycle 11 11 01 00
  std::uint32_t from_node = 0;  // 0: each packet draws its sender
  bool warm_up = false;
  bool lower_type = false;
  std::uint32_t net_files = 0;
  std::uint64_t hostile_body = 0;  // 0: the mix of N packets
  std::uint64_t hostile_size = 0;
};

// splitmix64: the same sequence on every platform and standard library, which
// the distributions of <random> do not promise.
class seeded_draws {
 public:
  explicit seeded_draws(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }

 private:
  std::uint64_t state_;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "tolvar-bench-gen: %s\n", what.c_str());
  std::exit(2);
}

std::uint64_t number_argument(const char* name, const char* value) {
  std::optional<std::uint64_t> number = tolvar::parse_decimal<std::uint64_t>(value);
  if (!number) fail(std::string("bad number for ") + name);
  return *number;
}

options parse_options(int argc, char** argv) {
  // A first argument that looks like an option is never taken as the folder
  // to write into.
  if (argc < 2 || argv[1][0] == '-') {
    fail(
        "usage: tolvar-bench-gen <dir> [--packets N] [--games R] [--seed S] [--min-size B] "
        "[--max-size B] [--keyed M] [--joins M] [--replies M] [--list-nodes L] "
        "[--send-size B] [--only-game G] [--req-flags XX] [--from-node F] [--warm-up 1] "
        "[--lower-type 1] [--net-files K] [--hostile-body B --hostile-size S]");
  }
  options chosen;
  chosen.dir = argv[1];
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) fail(std::string("no value for ") + argv[i]);
    std::string_view name = argv[i];
    if (name == "--req-flags") {
      chosen.req_flags = argv[i + 1];
      continue;
    }
    std::uint64_t value = number_argument(argv[i], argv[i + 1]);
    if (name == "--packets")
      chosen.packets = value;
    else if (name == "--games")
      chosen.games = static_cast<std::uint32_t>(value);
    else if (name == "--seed")
      chosen.seed = value;
    else if (name == "--min-size")
      chosen.min_size = static_cast<std::uint32_t>(value);
    else if (name == "--max-size")
      chosen.max_size = static_cast<std::uint32_t>(value);
    else if (name == "--keyed")
      chosen.keyed = static_cast<std::uint32_t>(value);
    else if (name == "--joins")
      chosen.joins = static_cast<std::uint32_t>(value);
    else if (name == "--replies")
      chosen.replies = static_cast<std::uint32_t>(value);
    else if (name == "--list-nodes")
      chosen.list_nodes = static_cast<std::uint32_t>(value);
    else if (name == "--send-size")
      chosen.send_size = static_cast<std::uint32_t>(value);
    else if (name == "--only-game")
      chosen.only_game = static_cast<std::uint32_t>(value);
    else if (name == "--from-node")
      chosen.from_node = static_cast<std::uint32_t>(value);
    else if (name == "--warm-up")
      chosen.warm_up = value != 0;
    else if (name == "--lower-type")
      chosen.lower_type = value != 0;
    else if (name == "--net-files")
      chosen.net_files = static_cast<std::uint32_t>(value);
    else if (name == "--hostile-body")
      chosen.hostile_body = value;
    else if (name == "--hostile-size")
      chosen.hostile_size = value;
    else
      fail("unknown option " + std::string(name));
  }
  if (chosen.games < 1 || chosen.games > 999999) fail("--games must be 1 to 999999");
  if (chosen.only_game > chosen.games) fail("--only-game above --games");
  if (chosen.from_node > 65535) fail("--from-node above 65535");
  if (chosen.min_size > chosen.max_size) fail("--min-size above --max-size");
  // Senders never send more than a text file's limit.
  if (chosen.max_size > TEXT_LIMIT || chosen.send_size > TEXT_LIMIT) {
    fail("sizes are at most " + std::to_string(TEXT_LIMIT));
  }
  if (chosen.keyed + chosen.joins + chosen.replies > 1000) fail("shares add up to more than 1000");
  if (chosen.hostile_body > 0xffffffffULL) fail("--hostile-body above 2^32 - 1");
  return chosen;
}

std::string absolute_dir(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0777) != 0) fail("cannot create " + dir + ": " + std::strerror(errno));
  char* resolved = ::realpath(dir.c_str(), nullptr);
  if (resolved == nullptr) fail("cannot resolve " + dir);
  std::string root = resolved;
  std::free(resolved);
  return root + "/";
}

void make_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) fail("cannot create " + path + ": " + std::strerror(errno));
}

void write_bytes(const std::string& path, std::string_view bytes) {
  unique_fd file =
      open_file(path, open_flags::write_only | open_flags::create | open_flags::truncate);
  if (!file.valid() || !write_in_full(file.get(), bytes) || !file.close()) {
    fail("cannot write " + path);
  }
}

// The host's two files, laid out before any folder is made: a directory
// too long for its field leaves nothing behind but the empty folder.
struct host_files {
  std::string config;
  std::string networks;
};

host_files lay_out_host_files(const std::string& root) {
  // Node 0: the network table names the network directory and this node.
  std::optional<std::string> config = lay_out_config({root + "log/", root + "data/", 0});
  std::optional<std::string> network = lay_out_network_record({"bench", root + "net/", BENCH_NODE});
  if (!config || !network) fail("directory path too long for CONFIG.DAT or NETWORKS.DAT: " + root);
  return {*config, *network};
}

void write_host_files(const std::string& root, const host_files& files) {
  write_bytes(root + CONFIG_FILE_NAME, files.config);
  write_bytes(root + "data/" + NETWORKS_FILE_NAME, files.networks);
}

void write_registry(const std::string& root, const options& chosen) {
  std::string text = ";Games of the benchmark node\r\n";
  for (std::uint32_t game = 1; game <= chosen.games; ++game) {
    std::string flags =
        chosen.req_flags.empty() ? REQ_FLAG_CYCLE[(game - 1) % 4] : chosen.req_flags;
    text += lay_out_registry_record(numbered('G', game), numbered('T', game), flags,
                                    root + "games/" + numbered('G', game) + ".IN");
  }
  write_bytes(root + "data/" + REGISTRY_FILE_NAME, text);
}

void write_systems_list(const std::string& root, std::uint32_t nodes) {
  std::string text;
  for (std::uint32_t node = 0; node < nodes; ++node) {
    text += systems_list_line(static_cast<std::uint16_t>(101 + node % 60000));
  }
  write_bytes(root + "net/" + systems_list_name(numbered('T', 1)), text);
}

void link_codec(const std::string& root, codec_direction direction) {
  std::string path = root + codec_program_name(BENCH_KEY, direction);
  if (::symlink("/bin/true", path.c_str()) != 0) fail("cannot link " + path);
}

// Printable text in lines of up to 70 bytes, each ended by CR LF; no NUL, as
// packet texts never hold one.
std::string sample_text(std::size_t length, seeded_draws& draws) {
  std::string text;
  text.reserve(length);
  while (text.size() < length) {
    if (text.size() % 72 == 70 && text.size() + 2 <= length) {
      text += "\r\n";
      continue;
    }
    text.push_back(static_cast<char>('A' + draws.below(26)));
  }
  return text;
}

enum class packet_kind { plain, keyed, join, reply };

struct mix_counts {
  std::uint64_t plain = 0, keyed = 0, join = 0, reply = 0, bytes = 0;
};

packet_kind draw_kind(const options& chosen, seeded_draws& draws) {
  std::uint64_t share = draws.below(1000);
  if (share < chosen.keyed) return packet_kind::keyed;
  share -= chosen.keyed;
  if (share < chosen.joins) return packet_kind::join;
  share -= chosen.joins;
  if (share < chosen.replies) return packet_kind::reply;
  return packet_kind::plain;
}

// The net header of a game packet to the bench node from `sender`, all sent
// at one moment; the body length is the caller's.
net_header net_header_from(std::uint16_t sender) {
  net_header net;
  net.to_node = BENCH_NODE;
  net.from_node = sender;
  net.message_type = GAME_MESSAGE_TYPE;
  net.minor_type = 1;
  net.sent_time = 1700000000u;
  return net;
}

// The game header of game `number`: G<number>/<type_letter><number>.
game_header numbered_game(std::uint32_t number, char type_letter) {
  game_header game;
  set_field_string(game.game_id, numbered('G', number));
  set_field_string(game.game_type, numbered(type_letter, number));
  return game;
}

std::string one_packet(const options& chosen, seeded_draws& draws, const std::string& text_pool,
                       mix_counts& counts) {
  packet_kind kind = draw_kind(chosen, draws);
  std::uint32_t game_number = static_cast<std::uint32_t>(1 + draws.below(chosen.games));
  if (chosen.only_game != 0) game_number = chosen.only_game;
  std::uint16_t sender = static_cast<std::uint16_t>(200 + draws.below(50));
  if (chosen.from_node != 0) sender = static_cast<std::uint16_t>(chosen.from_node);

  net_header net = net_header_from(sender);
  game_header game = numbered_game(game_number, chosen.lower_type ? 't' : 'T');

  std::string_view text;
  switch (kind) {
    case packet_kind::join:
      game.request = REQ_ASK;
      ++counts.join;
      break;
    case packet_kind::reply:
      game.request = static_cast<std::uint16_t>(REQ_ACCEPTED + draws.below(3));
      ++counts.reply;
      break;
    case packet_kind::keyed:
      game.encode_key = BENCH_KEY;
      [[fallthrough]];
    case packet_kind::plain: {
      std::uint64_t size = chosen.min_size + draws.below(chosen.max_size - chosen.min_size + 1);
      text = std::string_view(text_pool).substr(0, size);
      ++(kind == packet_kind::keyed ? counts.keyed : counts.plain);
      break;
    }
  }
  net.body_length = static_cast<std::uint32_t>(GAME_HEADER_SIZE + text.size());
  return lay_out_packet(net, {}, game, text);
}

std::string warm_up_packet(const std::string& text_pool) {
  net_header net = net_header_from(200);
  net.body_length = static_cast<std::uint32_t>(GAME_HEADER_SIZE + text_pool.size());
  return lay_out_packet(net, {}, numbered_game(1, 'T'), text_pool);
}

// One packet whose body_length claims `body` bytes, in a file stretched to
// `size` bytes without writing them.
void write_hostile_inbound(const options& chosen, const std::string& path) {
  net_header net = net_header_from(200);
  net.body_length = static_cast<std::uint32_t>(chosen.hostile_body);
  std::string headers;
  put_net_header(headers, net);
  put_game_header(headers, numbered_game(1, 'T'));
  write_bytes(path, headers);
  if (::truncate(path.c_str(), static_cast<off_t>(chosen.hostile_size)) != 0) {
    fail("cannot stretch " + path);
  }
}

void write_inbound(const options& chosen, const std::string& path, mix_counts& counts) {
  seeded_draws draws(chosen.seed);
  std::string text_pool = sample_text(chosen.max_size, draws);
  unique_fd file =
      open_file(path, open_flags::write_only | open_flags::create | open_flags::truncate);
  if (!file.valid()) fail("cannot write " + path);
  std::string batch;
  if (chosen.warm_up) batch = warm_up_packet(text_pool);
  for (std::uint64_t i = 0; i < chosen.packets; ++i) {
    batch += one_packet(chosen, draws, text_pool, counts);
    if (batch.size() >= (1u << 20)) {
      if (!write_in_full(file.get(), batch)) fail("cannot write " + path);
      counts.bytes += batch.size();
      batch.clear();
    }
  }
  if (!write_in_full(file.get(), batch)) fail("cannot write " + path);
  counts.bytes += batch.size();
  if (!file.close()) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  options chosen = parse_options(argc, argv);
  std::string root = absolute_dir(chosen.dir);
  host_files host = lay_out_host_files(root);
  for (const char* sub : {"log", "data", "net", "games"}) make_dir(root + sub);
  write_host_files(root, host);
  write_registry(root, chosen);
  write_systems_list(root, chosen.list_nodes);
  for (std::uint32_t file = 1; file <= chosen.net_files; ++file) {
    write_bytes(root + "net/" + numbered('F', file) + ".DAT", "");
  }
  link_codec(root, codec_direction::decode);
  link_codec(root, codec_direction::encode);

  seeded_draws send_draws(chosen.seed + 1);
  write_bytes(root + "update.txt", sample_text(chosen.send_size, send_draws));

  mix_counts counts;
  if (chosen.hostile_body != 0) {
    write_hostile_inbound(chosen, root + "inbound.pkt");
  } else {
    write_inbound(chosen, root + "inbound.pkt", counts);
  }
  std::printf(
      "packets=%llu plain=%llu keyed=%llu joins=%llu replies=%llu bytes=%llu games=%u\n",
      static_cast<unsigned long long>(chosen.packets),
      static_cast<unsigned long long>(counts.plain), static_cast<unsigned long long>(counts.keyed),
      static_cast<unsigned long long>(counts.join), static_cast<unsigned long long>(counts.reply),
      static_cast<unsigned long long>(counts.bytes), chosen.games);
  return 0;
}
