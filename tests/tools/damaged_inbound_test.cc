// Damaged inbound files read by every reader of the inbound layout: the
// packet layer's take_packet, the program in receive mode and tolvar-dump.
// Each must stop at the same packet and give the same reason, or a sysop who
// looks at a file the program refused is told something else than the log
// says.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "games/game_registry.h"
#include "packets/packet_format.h"
#include "receive/inbound_processor.h"
#include "support/node_dir.h"
#include "support/run_program.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::run_in;
using testing::test_packet;
using testing::write_file;

const std::string WHOLE = "whole";

std::string verdict(std::size_t offset, std::string_view reason) {
  return std::string(reason) + " at " + std::to_string(offset);
}

std::string verdict_of_take_packet(std::string_view bytes) {
  for (std::size_t offset = 0; offset < bytes.size();) {
    taken_packet taken = take_packet(bytes, offset, packet_layout::inbound);
    if (taken.damage != packet_damage::none) return verdict(offset, describe(taken.damage));
    offset = taken.next;
  }
  return WHOLE;
}

// The program's verdict, from the log's "RPB" entry and its exit status.
std::string verdict_of_receive_mode(const node_dir& node) {
  testing::run_result run = testing::run_tolvar(node.root(), {"in.pkt", ".0"});
  const std::string entry = "Tolvarix Error(RPB): Bad packet at offset ";
  std::string log = node.log();
  std::size_t at = log.find(entry);
  if (at == std::string::npos) {
    EXPECT_EQ(run.exit_status, 0) << run.out;
    return WHOLE;
  }
  EXPECT_EQ(run.exit_status, DAMAGED_INBOUND_STATUS) << run.out;
  at += entry.size();
  std::size_t colon = log.find(": ", at);
  std::size_t end = log.find(".\r\n", colon);
  return verdict(std::stoul(log.substr(at, colon - at)), log.substr(colon + 2, end - colon - 2));
}

// tolvar-dump's verdict: the problem its listing stops at, which is the last
// one it reports ("in.pkt @<offset> problem: <reason>").
std::string verdict_of_dump(const node_dir& node) {
  testing::run_result run = run_in(node.root(), TOLVAR_DUMP_BINARY, {"in.pkt"});
  const std::string start = "in.pkt @", middle = " problem: ";
  std::string found = WHOLE;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::size_t problem = line.find(middle);
    if (line.rfind(start, 0) != 0 || problem == std::string::npos) continue;
    found = verdict(std::stoul(line.substr(start.size())), line.substr(problem + middle.size()));
  }
  EXPECT_EQ(run.exit_status, found == WHOLE ? 0 : 1) << run.out;
  return found;
}

TEST(DamagedInbound, EveryReaderStopsAtTheSamePacketForTheSameReason) {
  const std::string good = test_packet().text("abc").bytes();  // 47 bytes
  struct damaged_case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const std::vector<damaged_case> cases = {
      {"a 30-byte file whose body_length is 5", test_packet().body_length(5).bytes().substr(0, 30),
       verdict(0, describe(packet_damage::short_game_header))},
      {"a network header cut short", good + good.substr(0, 10),
       verdict(47, describe(packet_damage::short_net_header))},
      {"a game header cut short", good + good.substr(0, 30),
       verdict(47, describe(packet_damage::short_game_header))},
      {"body_length below 20 with the game header cut short",
       good + test_packet().body_length(0).bytes().substr(0, 40),
       verdict(47, describe(packet_damage::short_game_header))},
      {"body_length below 20 with a whole game header",
       good + test_packet().body_length(19).bytes() + good,
       verdict(47, describe(packet_damage::body_too_short))},
      {"a text that runs past the end", good + good.substr(0, 46),
       verdict(47, describe(packet_damage::short_body))},
      {"a body_length no file can hold", good + test_packet().text("abc").body_length(~0u).bytes(),
       verdict(47, describe(packet_damage::short_body))},
      {"a request whose body runs past the end",
       good + test_packet().request(REQ_ASK).body_length(30).bytes(),
       verdict(47, describe(packet_damage::short_body))},
      {"damage after a reply whose extra body is passed over",
       test_packet().request(REQ_FAILED).text("junk").bytes() + good.substr(0, 30),
       verdict(48, describe(packet_damage::short_game_header))},
      {"whole packets", good + good, WHOLE},
  };
  for (const damaged_case& c : cases) {
    SCOPED_TRACE(c.name);
    node_dir node;
    node.write_registry(lay_out_registry_record("Chess", "Board", "11", node.games_dir() + "c.in"));
    write_file(node.path("in.pkt"), c.bytes);
    EXPECT_EQ(verdict_of_take_packet(c.bytes), c.expected);
    EXPECT_EQ(verdict_of_receive_mode(node), c.expected);
    EXPECT_EQ(verdict_of_dump(node), c.expected);
  }
}

}  // namespace
}  // namespace tolvar
