/*
 * Checks how game data is handed to a game through its inbound file. A record is the decimal
 * length, CR LF and the unchanged data, and records are appended one after another with nothing
 * between them. When delivery is impossible the reason goes to the log and no file or directory is
 * created.
 */
#include "receive/game_delivery.h"

#include <gtest/gtest.h>

#include "frame/event_log.h"
#include "games/game_records.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::file_exists;
using testing::node_dir;
using testing::read_file;
using testing::scoped_cwd;
using testing::write_file;

class GameDelivery : public ::testing::Test {
 protected:
  node_dir node;
  scoped_cwd in_node{node.root()};
  // Uses node, so it has to be declared after it.
  std::string path = node.games_dir() + "chess.in";
};

// The reader needs the length because the data may itself hold line ends and NULs. The eight bytes
// with a NUL inside become an 11-byte record: "8", CR, LF and the data. The longest length allowed
// is 32767.
TEST_F(GameDelivery, RecordIsTheDecimalLengthCrLfAndTheDataUnchanged) {
  struct {
    std::string data;
    std::string record;
  } cases[] = {
      {"", "0\r\n"},
      {"abc", "3\r\nabc"},
      {std::string("a\r\nb\nc\0d", 8), std::string("8\r\na\r\nb\nc\0d", 11)},
      {std::string(32767, 'z'), "32767\r\n" + std::string(32767, 'z')},
  };
  for (const auto& c : cases) EXPECT_EQ(format_record(c.data), c.record);
}

TEST_F(GameDelivery, CreatesAMissingFileAndAppendsAfterWhatItHolds) {
  deliver_to_game("abc", path);
  EXPECT_EQ(read_file(path), "3\r\nabc");
  write_file(path, "kept");
  deliver_to_game("one", path);
  // Empty data still adds a record, "0" and CR LF, so the game sees that something arrived.
  deliver_to_game("", path);
  EXPECT_EQ(read_file(path), "kept3\r\none0\r\n");
}

TEST_F(GameDelivery, FailuresAreLoggedAndWriteNothing) {
  struct {
    const char* name;
    std::string data;
    // An empty optional means that no inbound path is known for the game, which is a different
    // failure from a path that cannot be used.
    std::optional<std::string> path;
    std::string logged;
  } cases[] = {
      {"no path", "abc", std::nullopt, "Tolvarix Error(RCG): No Game Directory Defined!"},
      {"too long", std::string(32768, 'x'), node.games_dir() + "chess.in",
       "Tolvarix Error(RTL): Game data of 32768 bytes is too long for a record (at most 32767); "
       "not delivered.\r\n"},
      {"missing directory", "abc", node.path("nowhere/chess.in"),
       "Tolvarix Error(RGD): Game Directory not found.\r\n"},
      {"a device in its place", "abc", std::string("/dev/full"),
       "Tolvarix Error(RGN): The game inbound file '/dev/full' is no regular file (it is a "
       "device); not delivered.\r\n"},
      {"a directory in its place", "abc", node.games_dir(),
       "Tolvarix Error(RGN): The game inbound file '" + node.games_dir() +
           "' is no regular file (it is a directory); not delivered.\r\n"},
  };
  for (const auto& c : cases) {
    close_kept_log();  // a log this process holds keeps its name on Windows
    // The log is appended to, so it is removed to leave just the entry of the present case for the
    // comparison.
    std::remove(node.log_path().c_str());
    deliver_to_game(c.data, c.path);
    EXPECT_EQ(node.log(), c.logged) << c.name;
  }
  // The oversized data was aimed at this path. The length is checked before the file is opened, so
  // not even an empty file appears.
  EXPECT_FALSE(file_exists(path));
  EXPECT_FALSE(file_exists(node.path("nowhere")));
}

}  // namespace
}  // namespace tolvar
