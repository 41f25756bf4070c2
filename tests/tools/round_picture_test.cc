// tolvar-net picture: the demo's rounds and a round with kept and failed
// deliveries, drawn from what the host recorded and checked against what
// the host told of the same rounds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/headless_browser.h"
#include "support/node_dir.h"
#include "support/page_markup.h"
#include "support/run_program.h"

namespace tolvar {
namespace {

using testing::elements_of_class;
using testing::markup_element;
using testing::node_dir;
using testing::read_file;
using testing::run_in;
using testing::table_rows;
using testing::write_file;

// Runs tolvar-net from "/", so sandboxes and picture files have to be given by absolute paths.
testing::run_result net(const std::vector<std::string>& args) {
  return run_in("/", TOLVAR_NET_BINARY, args);
}

// One line of the host's story: "  node 2 -> node 1: CHESS/BOARD join request".
struct told_packet {
  // All are text, even the numbers, because they are compared with attributes of the markup as
  // they stand.
  std::string from, to, game, kind, bytes;
};

// Reads the deliveries out of the host's story, in the order told. "  node 2 -> node 1:
// CHESS/BOARD join request" becomes from 2, to 1, game CHESS/BOARD, kind "join request", bytes 0.
std::vector<told_packet> told_packets(const std::string& story) {
  std::vector<told_packet> told;
  std::size_t at = 0;
  while ((at = story.find("\n  node ", at)) != std::string::npos) {
    std::size_t end = story.find('\n', at + 1);
    // The 8 is the length of the "\n  node " just matched, so the line begins with the sender's
    // number.
    std::string line = story.substr(at + 8, end - at - 8);
    // Has to come before the `continue` below, or a line that tells no delivery would be found
    // again without end. It stays on the line end, which the next match begins with.
    at = end;
    std::size_t arrow = line.find(" -> node "), colon = line.find(": ");
    if (arrow == std::string::npos || colon == std::string::npos) continue;
    told_packet packet;
    packet.from = line.substr(0, arrow);
    packet.to = line.substr(arrow + 9, colon - arrow - 9);
    std::string words = line.substr(colon + 2);
    packet.game = words.substr(0, words.find(' '));
    std::string kind = words.substr(packet.game.size() + 1);
    // The story says "game data" where the picture says "update". The size is what stands between
    // the last ", " before " bytes" and that word: "game data, 6 bytes" gives "6".
    if (kind.rfind("game data", 0) == 0) {
      packet.kind = "update";
      std::size_t bytes = kind.find(" bytes");
      std::size_t comma = kind.rfind(", ", bytes);
      packet.bytes = kind.substr(comma + 2, bytes - comma - 2);
    } else {
      // Cuts off what the story adds after the kind. When the addition is not there, find gives
      // npos and the whole text stays.
      packet.kind = kind.substr(0, kind.find(" (broadcast)"));
      packet.kind = packet.kind.substr(0, packet.kind.find(": NO SUCH NODE"));
      packet.bytes = "0";
    }
    told.push_back(packet);
  }
  return told;
}

// Goes on one character after each match, so overlapping matches count too: "aa" is in "aaa"
// twice.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The picture of the demo, as the file holds it or as a browser built it.
void expect_the_demo(const std::string& markup, const std::string& story) {
  // A node the network does not know would show as "9?", so this list also checks that all three
  // lanes belong to known nodes.
  std::vector<std::string> lanes;
  for (const markup_element& lane : elements_of_class(markup, "lane")) {
    lanes.push_back(lane["data-node"] + (lane["data-known"] == "yes" ? "" : "?"));
  }
  EXPECT_EQ(lanes, (std::vector<std::string>{"1", "2", "3"}));
  std::vector<markup_element> arrows = elements_of_class(markup, "arrow");
  std::vector<told_packet> told = told_packets(story);
  // The arrows are compared with the story one by one, so they have to be drawn in the order the
  // host told them. The fixed 9 below keeps an empty picture from agreeing with a story that was
  // not understood.
  ASSERT_EQ(arrows.size(), told.size()) << story;
  ASSERT_EQ(arrows.size(), 9u);
  for (std::size_t i = 0; i < arrows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(arrows[i]["data-from"], told[i].from);
    EXPECT_EQ(arrows[i]["data-to"], told[i].to);
    EXPECT_EQ(arrows[i]["data-game"], told[i].game);
    EXPECT_EQ(arrows[i]["data-kind"], told[i].kind);
    EXPECT_EQ(arrows[i]["data-bytes"], told[i].bytes);
    // In the demo nothing is kept or lost: a join request is answered, and anything else is
    // delivered.
    std::string outcome = arrows[i]["data-outcome"];
    EXPECT_TRUE(outcome == (told[i].kind == "join request" ? "answered" : "delivered")) << outcome;
  }
  EXPECT_EQ(elements_of_class(markup, "receive-run").size(),
            count_of(story, " receives: tolvar INBOUND.PKT .0\n"));
  std::vector<std::string> codecs;
  for (const markup_element& codec : elements_of_class(markup, "codec")) {
    codecs.push_back(codec["data-program"] + "@" + codec["data-node"]);
  }
  EXPECT_EQ(codecs, (std::vector<std::string>{"GEN7.EXE@1", "GDE7.EXE@2", "GDE7.EXE@3"}))
      << "node 1 encoded its broadcast once; nodes 2 and 3 each decoded it";
  // The demo runs the host four times: two rounds, one, one and two.
  std::vector<std::string> rounds;
  // "4=3.1" reads: the fourth round in all is the first round of the host's third run.
  for (const markup_element& round : elements_of_class(markup, "round")) {
    rounds.push_back(round["data-round"] + "=" + round["data-host-run"] + "." +
                     round["data-round-of-run"]);
  }
  EXPECT_EQ(rounds,
            (std::vector<std::string>{"1=1.1", "2=1.2", "3=2.1", "4=3.1", "5=4.1", "6=4.2"}));
  EXPECT_EQ(testing::outside_references(markup), std::vector<std::string>{});
}

// The output of the demo is the measure here: the picture is drawn later from what the sandbox
// recorded and has to tell the same rounds.
TEST(RoundPicture, TheDemosRoundsAreDrawnAsTheHostToldThem) {
  node_dir temp;
  std::string sandbox = temp.root() + "demo/";
  auto demo = net({"demo", sandbox});
  ASSERT_EQ(demo.exit_status, 0) << demo.out << demo.err;
  // The file's ending chooses the form: .svg is the picture alone, .html a page that also lists
  // the packets in a table.
  std::string svg = temp.root() + "demo.svg", html = temp.root() + "demo.html";
  auto drawn = net({"picture", sandbox, svg});
  EXPECT_EQ(drawn.exit_status, 0) << drawn.err;
  EXPECT_EQ(drawn.out, svg + ": Rounds 1 to 6, 9 packets\n");
  expect_the_demo(read_file(svg), demo.out);
  ASSERT_EQ(net({"picture", sandbox, html}).exit_status, 0);
  expect_the_demo(read_file(html), demo.out);
  EXPECT_EQ(table_rows(read_file(html), "packets").size(), 9u);

  // Writes over the picture of all six rounds with that of round 3 alone.
  auto one = net({"picture", "--round", "3", sandbox, svg});
  EXPECT_EQ(one.out, svg + ": Round 3, 2 packets\n");
  EXPECT_EQ(elements_of_class(read_file(svg), "arrow").size(), 2u);

  if (!testing::have_headless_browser()) {
    GTEST_SKIP() << "Chromium is not installed: the browser check was skipped; the picture was "
                    "checked through its own markup";
  }
  // Draws all the rounds again, since the file now holds round 3 alone and expect_the_demo wants
  // nine arrows.
  ASSERT_EQ(net({"picture", sandbox, svg}).exit_status, 0);
  for (const std::string& file : {svg, html}) {
    SCOPED_TRACE(file);
    auto view = testing::view_in_browser(file);
    ASSERT_TRUE(view) << "the browser did not load " << file;
    EXPECT_EQ(view->console, std::vector<std::string>{});
    expect_the_demo(view->dom, demo.out);
  }
}

// Sends the same move to a node that cannot take it and to one that does not exist, and checks
// that the picture marks the two differently.
TEST(RoundPicture, KeptAndFailedDeliveriesAreMarked) {
  node_dir temp;
  std::string sandbox = temp.root() + "box/";
  ASSERT_EQ(net({"init", sandbox, "1", "2"}).exit_status, 0);
  ASSERT_EQ(
      net({"add-game", sandbox, "--id", "CHESS", "--type", "BOARD", "--host", "1"}).exit_status, 0);
  // Node 2's game folder is gone: what comes for the game is kept.
  std::filesystem::remove_all(sandbox + "node2/games");
  // Six bytes with the line end, the size expected on the arrow below.
  write_file(sandbox + "node1/move.txt", "e2e4\r\n");
  ASSERT_EQ(
      net({"send", sandbox, "1", "--", "/ICHESS", "/YBOARD", "/T2", "/Fmove.txt"}).exit_status, 0);
  ASSERT_EQ(
      net({"send", sandbox, "1", "--", "/ICHESS", "/YBOARD", "/T9", "/Fmove.txt"}).exit_status, 0);
  auto run = net({"run", sandbox});
  EXPECT_EQ(run.exit_status, 1) << "a dead letter";
  // Comes from node 2, which has to keep the packet as undelivered. It is not the dead letter that
  // makes the status 1.
  EXPECT_NE(run.out.find("Tolvarix Error(UDL)"), std::string::npos) << run.out;

  std::string svg = temp.root() + "round.svg";
  ASSERT_EQ(net({"picture", "--round", "1", sandbox, svg}).exit_status, 0);
  std::string picture = read_file(svg);
  std::vector<markup_element> arrows = elements_of_class(picture, "arrow");
  // The arrows follow the order of sending: node 2 first, then node 9.
  ASSERT_EQ(arrows.size(), 2u);
  EXPECT_EQ(arrows[0]["data-to"], "2");
  EXPECT_EQ(arrows[0]["data-outcome"], "kept");
  EXPECT_EQ(arrows[0]["data-codes"], "RGD,UDL");
  EXPECT_EQ(arrows[0]["data-bytes"], "6");
  EXPECT_EQ(arrows[1]["data-to"], "9");
  EXPECT_EQ(arrows[1]["data-outcome"], "dead letter");
  EXPECT_NE(picture.find("KEPT as undelivered (RGD,UDL)"), std::string::npos);
  EXPECT_NE(picture.find("DEAD LETTER: no such node"), std::string::npos);
  std::vector<markup_element> lanes = elements_of_class(picture, "lane");
  // The sandbox was made with nodes 1 and 2, yet node 9 gets a lane as well, marked as unknown, so
  // that the arrow to it has somewhere to end.
  ASSERT_EQ(lanes.size(), 3u);
  EXPECT_EQ(lanes[2]["data-node"], "9");
  EXPECT_EQ(lanes[2]["data-known"], "no");

  // The host ran one round, so asking for the second has to fail with a message that says how many
  // there are.
  auto missing = net({"picture", "--round", "2", sandbox, svg});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err,
            "tolvar-net: " + sandbox + "rounds.rec holds no round 2 (it holds 1 round)\n");
  // The folder above the sandbox holds no record of rounds, which is reported as the missing file.
  auto fresh = net({"picture", temp.root(), svg});
  EXPECT_EQ(fresh.exit_status, 1);
  EXPECT_NE(fresh.err.find("rounds.rec: No such file or directory"), std::string::npos)
      << fresh.err;
  // Without a file to draw to, the call is an error of usage, told apart from the failures above
  // by its status 2.
  EXPECT_EQ(net({"picture", sandbox}).exit_status, 2);
}

}  // namespace
}  // namespace tolvar
