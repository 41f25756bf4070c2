// Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/:
// real packets laid out by the packet layer, a registry and a systems list,
// and command lines of the usage text. Run it from the source tree's root
// after a change to the layouts: seed_corpus fuzz/corpus

#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frame/journal.h"
#include "packets/packet_format.h"
#include "support/files.h"
#include "support/test_packet.h"

namespace {

using namespace tolvar;
using testing::test_packet;

void write_seed(const std::string& path, std::string_view bytes) {
  try {
    testing::write_file(path, bytes);
  } catch (const std::runtime_error& error) {
    std::cerr << error.what() << "\n";
  }
}

// A join request from `from` for `id`/`type`.
std::string join_request(std::string_view id, std::string_view type, std::uint16_t from) {
  return test_packet().game_id(id).game_type(type).request(REQ_ASK).from_node(from).bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: seed_corpus <corpus folder>\n";
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/";

  std::string receive = dir + "fuzz_receive/";
  write_seed(receive + "game-data", test_packet().text("abc").bytes());
  write_seed(
      receive + "keyed",
      test_packet().game_id("chess").game_type("board").encode_key(5).text("secret").bytes());
  write_seed(receive + "join-granted", join_request("Chess", "Board", 12));
  // Decoders that fail (key 65535) and that leave no result (key 6), and a
  // name that tries to begin a line of the log.
  write_seed(receive + "failing-decoders",
             test_packet().encode_key(65535).text("e2e4").bytes() +
                 test_packet().encode_key(6).text("e7e5").bytes() +
                 test_packet().game_id("\r\n#Tolv").game_type("r: v1.0").text("x").bytes());
  write_seed(receive + "join-refused",
             join_request("Go", "Board", 5) + join_request("Hex", "Grid", 5));
  write_seed(receive + "replies", test_packet().request(REQ_ACCEPTED).bytes() +
                                      test_packet().request(REQ_FAILED).bytes() +
                                      test_packet().request(REQ_ALREADY_IN).bytes());
  write_seed(
      receive + "mixed",
      join_request("Ludo", "Dice", 3) +
          test_packet()
              .game_id("Ludo")
              .game_type("Dice")
              .request(9)
              .text(std::string("a\0b\r\nc", 6))
              .bytes() +
          test_packet().game_id("Nope").game_type("None").text("lost").bytes() +
          test_packet().game_id("Hex").game_type("Grid").encode_key(65535).text("gone").bytes());

  // Lengths of 4 modulo 5 are handled as on a full disk (fuzz_receive.cc).
  write_seed(receive + "full-disk-record", test_packet().text("ten bytes\x01").bytes());
  write_seed(receive + "full-disk-list",
             join_request("Chess", "Board", 12) + test_packet().text("eleven bytd").bytes());
  write_seed(receive + "full-disk-work-file",
             test_packet().encode_key(5).text(std::string(2400, 'w')).bytes());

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

  std::string journal = dir + "fuzz_journal/";
  write_seed(journal + "runs",
             journal_line(1797938516123, 1, 41, run_mode::send, EVENT_RUN_START,
                          journal_fields().text("version", "v1.00").text("command", "tolvar /S")) +
                 journal_line(1797938516124, 2, 42, run_mode::receive, EVENT_MESSAGE,
                              journal_fields()
                                  .text("code", "RPF")
                                  .text("text", "Can not find input file.")
                                  .text("detail", "cannot open '\x01\"x': \\")
                                  .null("sha256")) +
                 journal_line(1797938516125, 1, 41, run_mode::send, EVENT_RUN_END,
                              journal_fields().number("status", 1).number("signal", 0)) +
                 "{\"time\":\"2026-12-22T11:21:56Z\",\"run\":3,\"pid\":1,\"event\":\"x\",\"u\":"
                 "\"\\u0041\\u00e9\\u20ac\"}\n{\"time\":\"2026-12-22\",\"run\":1");
  return 0;
}
