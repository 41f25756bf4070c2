// Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/:
// real packets laid out by the packet layer, a registry and a systems list,
// and command lines of the usage text. Run it from the source tree's root
// after a change to the layouts: seed_corpus fuzz/corpus

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "packets/packet_format.h"

namespace {

using namespace tolvar;

void write_seed(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::cerr << "cannot write " << path << "\n";
}

std::string seed_packet(std::string_view id, std::string_view type, std::uint16_t request,
                        std::uint16_t key, std::string_view text, std::uint16_t from = 5) {
  net_header net;
  net.to_node = 10;
  net.from_node = from;
  net.message_type = GAME_MESSAGE_TYPE;
  net.minor_type = 1;
  net.sent_time = 1700000000;
  net.body_length = static_cast<std::uint32_t>(GAME_HEADER_SIZE + text.size());
  game_header game;
  set_field_string(game.game_id, id);
  set_field_string(game.game_type, type);
  game.encode_key = key;
  game.request = request;
  return lay_out_packet(net, {}, game, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: seed_corpus <corpus folder>\n";
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/";

  std::string receive = dir + "fuzz_receive/";
  write_seed(receive + "game-data", seed_packet("Chess", "Board", REQ_NONE, 0, "abc"));
  write_seed(receive + "keyed", seed_packet("chess", "board", REQ_NONE, 5, "secret"));
  write_seed(receive + "join-granted", seed_packet("Chess", "Board", REQ_ASK, 0, "", 12));
  write_seed(receive + "join-refused", seed_packet("Go", "Board", REQ_ASK, 0, "") +
                                           seed_packet("Hex", "Grid", REQ_ASK, 0, ""));
  write_seed(receive + "replies", seed_packet("Chess", "Board", REQ_ACCEPTED, 0, "") +
                                      seed_packet("Chess", "Board", REQ_FAILED, 0, "") +
                                      seed_packet("Chess", "Board", REQ_ALREADY_IN, 0, ""));
  write_seed(receive + "mixed", seed_packet("Ludo", "Dice", REQ_ASK, 0, "", 3) +
                                    seed_packet("Ludo", "Dice", 9, 0, std::string("a\0b\r\nc", 6)) +
                                    seed_packet("Nope", "None", REQ_NONE, 0, "lost") +
                                    seed_packet("Hex", "Grid", REQ_NONE, 65535, "gone"));

  // Lengths of 4 modulo 5 are handled as on a full disk (fuzz_receive.cc).
  write_seed(receive + "full-disk-record",
             seed_packet("Chess", "Board", REQ_NONE, 0, "ten bytes\x01"));
  write_seed(receive + "full-disk-list",
             seed_packet("Chess", "Board", REQ_ASK, 0, "", 12) +
                 seed_packet("Chess", "Board", REQ_NONE, 0, "eleven bytd"));
  write_seed(receive + "full-disk-work-file",
             seed_packet("Chess", "Board", REQ_NONE, 5, std::string(2400, 'w')));

  std::string tables = dir + "fuzz_tables/";
  write_seed(tables + "registry",
             "; games\r\nChess\r\nBoard\r\n11\r\n/tmp/chess.in\r\n"
             "Go\r\n; a comment inside a record\r\nBoard\r\n\r\ngo.in\r\n");
  write_seed(tables + "systems-list", "5\r\n  12 west\r\n-1\r\n\r\n65535\r\n");

  std::string send = dir + "fuzz_send_options/";
  write_seed(send + "update", "/T5\n/F\x01\n/IChess\n/YBoard\n/M3\n.0");
  write_seed(send + "broadcast-keyed", "/F\x02\n/IChess\n/YBoard\n/C5\n/C0");
  write_seed(send + "join", "/R\n/T7\n/Igo\n/Yboard\n/Rxyz\n.1\n.1");
  write_seed(send + "refused", "/t5\n/Iabcdefgh\n/F\x03");
  return 0;
}
