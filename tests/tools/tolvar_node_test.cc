/*
 * Runs the built tolvar-node program on temporary folders and checks exit status, messages and the
 * files it leaves, many of them byte for byte. Most commands go through a small wrapper that puts
 * the node folder into the arguments; the journal test starts the program inside the folder
 * instead. Where commands do the setup, init comes first, then nets, then games or node lists.
 * Some tests hand the folder on to tolvar itself, so that packets sent and received prove the
 * setup.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/content_digest.h"
#include "frame/host_config.h"
#include "frame/paths.h"
#include "games/game_registry.h"
#include "packets/packet_format.h"
#include "support/appended_files.h"
#include "support/node_dir.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::file_exists;
using testing::node_dir;
using testing::read_file;
using testing::run_in;
using testing::run_result;
using testing::write_file;

// A node folder set up by tolvar-node alone, with relative directories, so
// that the same commands give the same bytes in any folder.
class node_by_name {
 public:
  // The folder has to end in a separator, because file names are appended to it as they stand.
  explicit node_by_name(std::string folder) : folder_(std::move(folder)) {}

  // Puts the folder after the command words: one word for init and show, two for the others. So
  // net add --dir net/ becomes net add FOLDER --dir net/. The first argument is read unchecked, so
  // args must not be empty.
  run_result node(const std::vector<std::string>& args) const {
    std::vector<std::string> with_dir = args;
    with_dir.insert(with_dir.begin() + (args[0] == "init" || args[0] == "show" ? 1 : 2), folder_);
    // Started in the root directory, the program can reach a relative directory such as net/ only
    // by way of the folder argument.
    return run_in("/", TOLVAR_NODE_BINARY, with_dir);
  }
  // ASSERT_EQ returns from this method alone: a failure marks the test as failed and shows the
  // program's output, but the calling test goes on.
  void must(const std::vector<std::string>& args) const {
    run_result run = node(args);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  }
  const std::string& folder() const { return folder_; }
  std::string bytes(const std::string& file) const { return read_file(folder_ + file); }

 private:
  std::string folder_;
};

void make_folders(const std::string& root) {
  for (const char* sub : {"log", "data", "net", "games"}) {
    std::filesystem::create_directories(root + sub);
  }
}

// The string value of the first `"key":` at or after `from` in a JSON text
// of plain strings (only \" and \\ escaped).
std::string json_value(const std::string& json, const std::string& key, std::size_t& from) {
  std::size_t at = json.find("\"" + key + "\":\"", from);
  // A missing key gives an empty string and leaves the cursor where it was.
  if (at == std::string::npos) return "";
  // Besides the key, four characters were matched: its two quotes, the colon and the value's
  // opening quote. For id that makes 6.
  at += key.size() + 4;
  std::string value;
  for (; json[at] != '"'; ++at) value += json[at] == '\\' ? json[++at] : json[at];
  // The cursor stops on the closing quote and never goes back, so callers have to ask for keys in
  // the order the JSON has them.
  from = at;
  return value;
}

// Reads an unquoted run of digits, hence 3 characters besides the key instead of 4. The key has to
// be present after from, which is left just behind the digits.
std::string json_number(const std::string& json, const std::string& key, std::size_t& from) {
  std::size_t at = json.find("\"" + key + "\":", from) + key.size() + 3;
  from = json.find_first_not_of("0123456789", at);
  return json.substr(at, from - at);
}

TEST(TolvarNode, ANodeSetUpByNameSendsEveryKindOfPacketAndReceivesAFile) {
  node_dir temp;
  std::string a = temp.root() + "a/", b = temp.root() + "b/";
  make_folders(a);
  make_folders(b);
  node_by_name sender(a), receiver(b);
  for (const node_by_name* n : {&sender, &receiver}) {
    n->must({"init", "--log-dir", "log/", "--data-dir", "data/"});
  }
  sender.must({"net", "add", "--dir", "net/", "--node", "10", "--name", "testnet"});
  receiver.must({"net", "add", "--dir", "net/", "--node", "5"});
  for (const node_by_name* n : {&sender, &receiver}) {
    n->must({"game", "add", "--id", "CHESS", "--type", "BOARD", "--flags", "11", "--inbound",
             "games/CHESS.IN"});
  }
  // The broadcast below names no receiver and takes its nodes from this list, so node 5 must be on
  // it by then.
  sender.must({"list", "add", "--type", "BOARD", "--node", "5"});
  EXPECT_EQ(sender.bytes("net/GBOARD.NET"), "5\r\n");

  write_file(a + "move.txt", "e2-e4\r\n");
  auto update = testing::run_tolvar(a, {"/S", "/ICHESS", "/YBOARD", "/T5", "/Fmove.txt"});
  ASSERT_EQ(update.exit_status, 0) << update.out;
  // The update alone is node 5's inbound file: a packet to one node carries
  // no node list, so it has the inbound layout as it stands.
  write_file(b + "in.pkt", sender.bytes("net/P1.NET"));
  auto broadcast = testing::run_tolvar(a, {"/S", "/ICHESS", "/YBOARD", "/Fmove.txt"});
  ASSERT_EQ(broadcast.exit_status, 0) << broadcast.out;
  auto join = testing::run_tolvar(a, {"/S", "/R", "/ICHESS", "/YBOARD", "/T5"});
  ASSERT_EQ(join.exit_status, 0) << join.out;

  std::string sent = sender.bytes("net/P1.NET");
  std::vector<taken_packet> packets;
  // The packets lie end to end, and each tells where the next one starts. Damage is checked before
  // next is used, so a damaged packet cannot steer the loop.
  for (std::size_t at = 0; at < sent.size();) {
    packets.push_back(take_packet(sent, at, packet_layout::outbound));
    ASSERT_EQ(packets.back().damage, packet_damage::none);
    at = packets.back().next;
  }
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0].value.net.to_node, 5);
  EXPECT_EQ(packets[0].value.net.from_node, 10);
  EXPECT_EQ(packets[0].value.text, "e2-e4\r\n");
  EXPECT_EQ(packets[1].value.node_list, std::vector<std::uint16_t>{5});
  EXPECT_EQ(packets[2].value.game.request, REQ_ASK);

  auto received = testing::run_tolvar(b, {"in.pkt", ".0"});
  ASSERT_EQ(received.exit_status, 0) << received.out;
  // A record is its length on a line of its own, then the text: five characters of e2-e4 and their
  // CR LF make 7.
  EXPECT_EQ(receiver.bytes("games/CHESS.IN"), "7\r\ne2-e4\r\n");
}

TEST(TolvarNode, ShowJsonGivesBackTheSameFilesThroughInitNetAddAndGameAdd) {
  node_dir temp;
  node_by_name original(temp.root() + "original/");
  make_folders(original.folder());
  original.must({"init", "--log-dir", "log/", "--data-dir", "data/", "--node", "0"});
  original.must({"net", "add", "--dir", "net/", "--node", "10", "--name", "fidonet"});
  original.must({"net", "add", "--dir", "/var/spool/other net/", "--node", "65535"});
  original.must({"game", "add", "--id", "Chess", "--type", "Board", "--flags", "11", "--inbound",
                 "games/chess.in"});
  // The id is Go, a backslash, a quote and x. The JSON has to escape two of these five characters,
  // and json_value has to undo that.
  original.must({"game", "add", "--id", "Go\\\"x", "--type", "St one", "--flags", "01", "--inbound",
                 "/games/go \"quoted\".in"});
  run_result shown = original.node({"show", "--json"});
  ASSERT_EQ(shown.exit_status, 0) << shown.err;
  const std::string& json = shown.out;

  node_by_name copy(temp.root() + "copy/");
  make_folders(copy.folder());
  // One cursor serves the whole text, so the reads below keep the order of the keys. If name were
  // asked for after directory, the search would skip to a later record.
  std::size_t at = 0;
  std::string log_dir = json_value(json, "log_dir", at);
  std::string data_dir = json_value(json, "data_dir", at);
  copy.must({"init", "--log-dir", log_dir, "--data-dir", data_dir, "--node",
             json_number(json, "configured_node", at)});
  for (int record = 0; record < 2; ++record) {
    std::string name = json_value(json, "name", at);
    std::string dir = json_value(json, "directory", at);
    copy.must(
        {"net", "add", "--dir", dir, "--node", json_number(json, "node", at), "--name", name});
  }
  for (int record = 0; record < 2; ++record) {
    std::string id = json_value(json, "id", at);
    std::string type = json_value(json, "type", at);
    std::string flags = json_value(json, "flags", at);
    std::string inbound = json_value(json, "inbound", at);
    copy.must({"game", "add", "--id", id, "--type", type, "--flags", flags, "--inbound", inbound});
  }
  for (const char* file : {"CONFIG.DAT", "data/NETWORKS.DAT", "data/Games.xtr"}) {
    EXPECT_EQ(copy.bytes(file), original.bytes(file)) << file;
  }
  // Equal files could still be equally wrong, so the start of one is pinned too: 7 bytes for
  // Chess, 7 for Board and 4 for the flags, each with CR LF, and 3 of the path make 21.
  EXPECT_EQ(copy.bytes("data/Games.xtr").substr(0, 21), "Chess\r\nBoard\r\n11\r\ngam");
}

TEST(TolvarNode, AnExistingConfigKeepsEveryByteTheProgramDoesNotOwn) {
  node_dir temp;
  std::string host_bytes;
  // A repeating alphabet instead of a single fill byte lets moved bytes show, unless they move by
  // a multiple of 26.
  for (int i = 0; i < 6000; ++i) host_bytes += static_cast<char>('A' + i % 26);
  write_file(temp.path("CONFIG.DAT"), host_bytes);
  node_by_name node(temp.root());
  node.must({"init", "--log-dir", "log/", "--data-dir", temp.data_dir(), "--node", "7"});
  std::string bytes = node.bytes("CONFIG.DAT");
  ASSERT_EQ(bytes.size(), host_bytes.size());
  std::optional<std::string> expected = lay_out_config({"log/", temp.data_dir(), 7}, host_bytes);
  EXPECT_EQ(bytes, *expected);
  // These two comparisons go back to the host bytes themselves, so a change outside the fields
  // shows even if lay_out_config made the same one.
  EXPECT_EQ(bytes.substr(0, CONFIG_LOG_DIR_OFFSET), host_bytes.substr(0, CONFIG_LOG_DIR_OFFSET));
  EXPECT_EQ(bytes.substr(CONFIG_FIELDS_END), host_bytes.substr(CONFIG_FIELDS_END));
  EXPECT_FALSE(file_exists(temp.path("CONFIG.DAT.new-1")));
}

// Works in two rounds: mistakes in init, after which no CONFIG.DAT may exist, then mistakes in
// adding to a node already set up, whose registered files must stay as they were. Status 2 means
// the command or a value in it was refused.
TEST(TolvarNode, RefusesEveryValueTheFilesCannotHoldBeforeWritingAnything) {
  node_dir temp;
  make_folders(temp.root() + "n/");
  node_by_name node(temp.root() + "n/");
  struct refused {
    std::vector<std::string> args;
    std::string said;
  };
  // Each case has one mistake, so the message can only be about that. For the length, 80 letters
  // between two slashes make 82 characters, 2 more than the field holds.
  const std::vector<refused> cases = {
      {{"init", "--log-dir", "log", "--data-dir", "data/"},
       "does not end in " + std::string(separators_in_words()) +
           ": file names are put straight after it; give 'log" + path_separator() + "'"},
      {{"init", "--log-dir", "/" + std::string(80, 'l') + "/", "--data-dir", "data/"},
       "has 82 characters; its field at offset 123 of CONFIG.DAT holds at most 80"},
      {{"init", "--log-dir", "log/"}, "init needs --data-dir"},
      {{"init", "--log-dir", "log/", "--data-dir", "data/", "--node", "70000"},
       "not a node number from 0 to 65535"},
      {{"init", "--log-dir", "log/", "--data-dir", "data/", "--bogus"}, "unknown option --bogus"},
  };
  for (const refused& mistake : cases) {
    SCOPED_TRACE(mistake.args[1] + " " + mistake.args.back());
    run_result run = node.node(mistake.args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find(mistake.said), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(file_exists(temp.path("n/CONFIG.DAT")));
  }
  node.must({"init", "--log-dir", "log/", "--data-dir", "data/"});
  node.must({"net", "add", "--dir", "net/", "--node", "10"});
  node.must({"game", "add", "--id", "A", "--type", "B", "--flags", "10", "--inbound", "games/a"});
  std::string networks = node.bytes("data/NETWORKS.DAT"), games = node.bytes("data/Games.xtr");
  // The directory and the name are one over their limits: 67 letters and two slashes make 69
  // against 68, and 17 stands against 16. Node 0, which init accepts, is refused for a net.
  const std::vector<refused> later = {
      {{"net", "add", "--dir", "/" + std::string(67, 'n') + "/", "--node", "1"},
       "holds at most 68"},
      {{"net", "add", "--dir", "net/", "--node", "0"}, "from 1 to 65535"},
      {{"net", "add", "--dir", "net/", "--node", "1", "--name", std::string(17, 'x')},
       "holds at most 16"},
      {{"game", "add", "--id", "TOOLONGID", "--type", "B", "--flags", "11", "--inbound", "g"},
       "has 9 characters; a packet carries 1 to 7"},
      {{"game", "add", "--id", "A", "--type", "B", "--flags", "12", "--inbound", "g"},
       "are not 00, 01, 10 or 11"},
      {{"list", "add", "--type", "B", "--node", "x"}, "not a node number"},
  };
  for (const refused& mistake : later) {
    SCOPED_TRACE(mistake.args[2] + " " + mistake.args.back());
    run_result run = node.node(mistake.args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find(mistake.said), std::string::npos) << run.err;
  }
  // The game A of type B is added again in lower case. Names match without regard to case, so this
  // is a duplicate; the command itself is well formed, hence status 1 and not 2.
  run_result twice = node.node(
      {"game", "add", "--id", "a", "--type", "b", "--flags", "11", "--inbound", "games/x"});
  EXPECT_EQ(twice.exit_status, 1);
  EXPECT_NE(twice.err.find("is registered in"), std::string::npos) << twice.err;
  EXPECT_EQ(node.bytes("data/NETWORKS.DAT"), networks);
  EXPECT_EQ(node.bytes("data/Games.xtr"), games);
}

TEST(TolvarNode, RemovesAGameRecordAndAListedNodeWhole) {
  node_dir temp;
  node_by_name node(temp.root());
  node.must({"init", "--log-dir", "log/", "--data-dir", "data/"});
  node.must({"net", "add", "--dir", "net/", "--node", "10"});
  // Written by hand to have one comment above the first record and one inside it. The inner one
  // goes with the record, the one above stays.
  write_file(temp.path("data/Games.xtr"),
             "; games\r\nA\r\nB\r\n; hosted here\r\n11\r\ngames/a\r\nC\r\nD\r\n10\r\ngames/c\r\n");
  node.must({"game", "remove", "--id", "a", "--type", "b"});
  EXPECT_EQ(node.bytes("data/Games.xtr"), "; games\r\nC\r\nD\r\n10\r\ngames/c\r\n");
  EXPECT_EQ(node.node({"game", "remove", "--id", "a", "--type", "b"}).exit_status, 1);

  // A hand-edited list: an unended last line gets its line end before the
  // new node; a removal rewrites the list with CR LF lines.
  write_file(temp.path("net/GD.NET"), "3\n7");
  node.must({"list", "add", "--type", "D", "--node", "5"});
  EXPECT_EQ(node.bytes("net/GD.NET"), "3\n7\r\n5\r\n");
  EXPECT_EQ(node.node({"list", "add", "--type", "D", "--node", "7"}).exit_status, 1);
  node.must({"list", "remove", "--type", "D", "--node", "7"});
  EXPECT_EQ(node.bytes("net/GD.NET"), "3\r\n5\r\n");
  // A type in another case finds the list: where the system tells names
  // apart by case, by the name upper-cased, which is then the one shown;
  // where it does not, the system opens it by the name asked for, and that
  // name is shown.
  run_result shown = node.node({"list", "show", "--type", "d"});
  EXPECT_EQ(shown.out, temp.path(testing::ON_WINDOWS ? "net/Gd.NET" : "net/GD.NET") + ": 3 5\n");

  // A line that crosses a page of the list leaves no note of ours beside it.
  std::string long_list;
  while (long_list.size() + 3 < 4096) long_list += "1\r\n";
  // The loop ends at 1365 lines of 3 bytes, 4095 in all, so the line added next has its first byte
  // before the 4096 mark and the other two after it.
  write_file(temp.path("net/GE.NET"), long_list);
  node.must({"list", "add", "--type", "E", "--node", "5"});
  EXPECT_EQ(node.bytes("net/GE.NET"), long_list + "5\r\n");
  EXPECT_FALSE(testing::file_exists(temp.path("net/GE.NET.appending")));
}

TEST(TolvarNode, TheJournalIsListedAndAContentForgottenIsWorkedThroughAgain) {
  // Forgetting rewrites the journal under its lock, replacing the file that
  // lock is held on.
  TOLVAR_SKIP_ON_WINDOWS("Wine replaces no file that is held open");
  node_dir node;
  // Only Chess is registered, so the packet for Go finds no game and lands in the undelivered
  // file. That gives the journal a kept packet to list.
  node.write_registry(lay_out_registry_record("Chess", "Board", "11", node.games_dir() + "c.in"));
  const std::string kept = testing::test_packet().game_id("Go").text("later").bytes();
  const std::string bytes = testing::test_packet().text("move").bytes() + kept;
  write_file(node.path("in.pkt"), bytes);
  ASSERT_EQ(testing::run_tolvar(node.root(), {"in.pkt", ".0"}).exit_status, 0);
  const std::string digest = digest_of(bytes);
  const std::string journal = node.network_folder() + "RECEIVED.JNL";

  run_result list = run_in(node.root(), TOLVAR_NODE_BINARY, {"journal", "list"});
  EXPECT_EQ(list.exit_status, 0) << list.err;
  // The kept packet has its own digest and a place in two files: in in.pkt it starts at the total
  // size less its own, as it comes last, and in the undelivered file at 0, as it comes first. What
  // follows the last word, at, is left unchecked.
  EXPECT_NE(
      list.out.find(journal + "\n  kept " + digest_of(kept) + "  " + std::to_string(kept.size()) +
                    " bytes from " + digest + " @" + std::to_string(bytes.size() - kept.size()) +
                    ", in the undelivered file @0, at "),
      std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("  finished " + digest + "  " + std::to_string(bytes.size()) +
                          " bytes, whole packets to " + std::to_string(bytes.size()) + ", at "),
            std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("1 content worked through, 1 kept packet waiting\n"), std::string::npos)
      << list.out;
  run_result show = run_in(node.root(), TOLVAR_NODE_BINARY, {"show"});
  EXPECT_NE(show.out.find(node.network_folder() +
                          ": the folder of what is received on net 0\n"
                          "  RECEIVED.JNL  1 content worked through, 1 kept packet waiting"),
            std::string::npos)
      << show.out;

  run_result forget =
      run_in(node.root(), TOLVAR_NODE_BINARY, {"journal", "forget", "--content", digest});
  EXPECT_EQ(forget.exit_status, 0) << forget.err;
  // Handed again, the file is worked through in full; its kept packet is
  // the one kept already.
  ASSERT_EQ(testing::run_tolvar(node.root(), {"in.pkt", ".0"}).exit_status, 0);
  // The second pass delivers the move again, while the undelivered file still holds a single copy
  // of the other packet.
  EXPECT_EQ(testing::records_of(read_file(node.games_dir() + "c.in")),
            (std::vector<std::string>{"move", "move"}));
  EXPECT_EQ(read_file(node.undelivered_path()), kept);

  // A string of 64 letters has the form of a digest but matches no content, which gives status 1;
  // abc lacks that form and gives 2.
  EXPECT_EQ(run_in(node.root(), TOLVAR_NODE_BINARY,
                   {"journal", "forget", "--content", std::string(64, 'a')})
                .exit_status,
            1);
  EXPECT_EQ(run_in(node.root(), TOLVAR_NODE_BINARY, {"journal", "forget", "--content", "abc"})
                .exit_status,
            2);
}

}  // namespace
}  // namespace tolvar
