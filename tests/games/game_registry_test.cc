/*
 * Holds registry lookups to one set of answers at three levels: find_game on the node's own
 * registry file, registry_reader and find_registry_record on a text in memory, and registry_index
 * against that scan. A record is four lines, id, type, flags and inbound path, with comment lines
 * skipped wherever they stand. The find_game tests run inside a node folder and look at the log as
 * well as the value returned. The others need no files, and their offsets point into the text they
 * were given.
 */
#include "games/game_registry.h"

#include <gtest/gtest.h>

#include "frame/event_log.h"
#include "frame/run_end.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::let_files_age;
using testing::node_dir;
using testing::scoped_cwd;

const std::string NO_MATCH = "Tolvarix Error(GGR): No match for requested Game Type/ID.\r\n";

// Starts from all NULs, so a name shorter than the field is ended by one. A name of eight
// characters fills the field and has no NUL behind it, and a longer one is cut to the field.
name_field field(std::string_view value) {
  name_field f{};
  for (std::size_t i = 0; i < value.size() && i < f.size(); ++i) f[i] = value[i];
  return f;
}

class GameRegistry : public ::testing::Test {
 protected:
  node_dir node;
  // Declared after node: the folder must exist before it becomes the current one, and members are
  // destroyed in reverse order, so this one is gone before node is.
  scoped_cwd in_node{node.root()};
};

TEST_F(GameRegistry, FindsTheFirstRecordWithTheIdAndTypeInAnyCase) {
  const std::string chess = "Chess\r\nBoard\r\n11\r\n/games/chess.in\r\n";
  const std::string long_line(200, 'L');
  struct {
    const char* name;
    std::string registry;
    const char* id;
    const char* type;
    registry_field which;
    std::optional<std::string> result;
  } cases[] = {
      {"inbound file", chess, "CHESS", "board", registry_field::inbound_file, "/games/chess.in"},
      {"req flags", chess, "chess", "BOARD", registry_field::req_flags, "11"},
      {"comments anywhere", ";one\r\nChess\r\n;two\r\nBoard\r\n;three\r\n01\r\n;four\r\np\r\n",
       "Chess", "Board", registry_field::req_flags, "01"},
      {"empty flags are a value", "Chess\r\nBoard\r\n\r\np\r\n", "Chess", "Board",
       registry_field::req_flags, ""},
      {"empty flags keep the path", "Chess\r\nBoard\r\n\r\np\r\n", "Chess", "Board",
       registry_field::inbound_file, "p"},
      {"first of two wins", chess + "Chess\r\nBoard\r\n00\r\nsecond\r\n", "Chess", "Board",
       registry_field::req_flags, "11"},
      {"later record", "Go\r\nBoard\r\n10\r\ngo.in\r\n" + chess, "Chess", "Board",
       registry_field::inbound_file, "/games/chess.in"},
      {"same id other type", "Chess\r\nClock\r\n10\r\nclock.in\r\n" + chess, "Chess", "Board",
       registry_field::req_flags, "11"},
      {"trailing blank in id", "Chess \r\nBoard\r\n11\r\np\r\n", "Chess", "Board",
       registry_field::inbound_file, std::nullopt},
      {"empty registry", "", "Chess", "Board", registry_field::inbound_file, std::nullopt},
      {"only comments", ";Chess\r\n;Board\r\n", "Chess", "Board", registry_field::inbound_file,
       std::nullopt},
      {"last record lacks its path", "Chess\r\nBoard\r\n11\r\n", "Chess", "Board",
       registry_field::req_flags, std::nullopt},
      {"comment in place of the path", "Chess\r\nBoard\r\n11\r\n;p\r\n", "Chess", "Board",
       registry_field::req_flags, std::nullopt},
      {"last line without CR LF", "Chess\r\nBoard\r\n11\r\np", "Chess", "Board",
       registry_field::inbound_file, "p"},
      {"blanks in the path kept", "Chess\r\nBoard\r\n11\r\n My Games/c.in \r\n", "Chess", "Board",
       registry_field::inbound_file, " My Games/c.in "},
      {"overlong id matches nothing", long_line + "\r\nBoard\r\n11\r\nlong\r\n" + chess, "Chess",
       "Board", registry_field::inbound_file, "/games/chess.in"},
      {"overlong path read whole", "Chess\r\nBoard\r\n11\r\n" + long_line + "\r\n", "Chess",
       "Board", registry_field::inbound_file, long_line},
      {"overlong flags returned whole", "Chess\r\nBoard\r\n" + long_line + "\r\np\r\n", "Chess",
       "Board", registry_field::req_flags, long_line},
      {"eight-character field", "abcdefgh\r\nBoard\r\n11\r\np\r\n", "abcdefgh", "Board",
       registry_field::inbound_file, "p"},
  };
  for (const auto& c : cases) {
    node.write_registry(c.registry);
    close_kept_log();  // a log this process holds keeps its name on Windows
    std::remove(node.log_path().c_str());
    // Laid out anew for every case, because find_game changes its arguments.
    name_field id = field(c.id);
    name_field type = field(c.type);
    EXPECT_EQ(find_game(id, type, c.which).value, c.result) << c.name;
    // A hit must write nothing, even where the value found is an empty string, which is a result
    // and not a miss.
    EXPECT_EQ(node.log(), c.result ? "" : NO_MATCH) << c.name;
  }
}

TEST_F(GameRegistry, UpperCasesTheCallersIdAndTypeInPlaceWithinTheirFields) {
  node.write_registry("");
  name_field id = field("chess");
  id[6] = 'x';  // behind the NUL: not part of the string
  name_field type = field("b0ard-z");
  find_game(id, type, registry_field::inbound_file);
  // The upper-casing stops at the first NUL, so the x at index 6 keeps its case, and it happens
  // although the empty registry can hold no match.
  EXPECT_EQ(id, (name_field{'C', 'H', 'E', 'S', 'S', '\0', 'x', '\0'}));
  EXPECT_EQ(type, field("B0ARD-Z"));
  // Eight characters leave no room for a NUL, so the field's size must stop the upper-casing here.
  name_field full = field("abcdefgh");
  find_game(full, type, registry_field::inbound_file);
  EXPECT_EQ(full, field("ABCDEFGH"));
}

// A registry kept from one lookup to the next is looked up through its
// index: every answer is the scan's, and every miss is logged again.
TEST_F(GameRegistry, AKeptRegistryGivesEveryLookupTheScansAnswerAndLogsEveryMiss) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes behind the NUL inside the literal; without it the text would end
  // at Draughts. That name counts up to its NUL, Go keeps its trailing blank, and Shogi has three
  // lines and so is no complete record.
  node.write_registry(
      "Chess\r\nBoard\r\n11\r\n/first.in\r\n"
      "CHESS\r\nBOARD\r\n00\r\n/second.in\r\n"
      "Go \r\nStone\r\n11\r\n/blank.in\r\n"
      "Draughts\0x\r\nBoard\r\n01\r\n/nul.in\r\n"
      "Shogi\r\nBoard\r\n11\r\n"s);
  let_files_age();
  const struct {
    const char* id;
    const char* type;
    std::optional<std::string> inbound_file;
  } asked[] = {
      {"chess", "board", "/first.in"},  {"Go", "Stone", std::nullopt},
      {"go ", "STONE", "/blank.in"},    {"DRAUGHTS", "Board", "/nul.in"},
      {"Shogi", "Board", std::nullopt}, {"Chess", "Board", "/first.in"},
      {"Go", "Stone", std::nullopt},    {"draughts", "board", "/nul.in"},
  };
  std::string misses;
  for (const auto& c : asked) {
    name_field id = field(c.id);
    name_field type = field(c.type);
    EXPECT_EQ(find_game(id, type, registry_field::inbound_file).value, c.inbound_file) << c.id;
    if (!c.inbound_file) misses += NO_MATCH;
  }
  // Read once after all eight lookups, three of them misses: a miss remembered but not logged
  // again would leave the log short.
  EXPECT_EQ(node.log(), misses);
}

TEST_F(GameRegistry, UnreadableRegistryEndsTheRun) {
  std::remove(node.registry_path().c_str());
  name_field id = field("Chess");
  name_field type = field("Board");
  EXPECT_THROW(find_game(id, type, registry_field::inbound_file), run_ended);
  EXPECT_EQ(node.log(),
            "Tolvarix Error(LFF): Can not read file.\r\n"
            "Tolvarix Error(GGM): Not enought memory.\r\n"
            "Aborted..\r\n");
}

TEST(RegistryReader, GivesEachRecordWholeFromItsFirstLineToItsEnd) {
  const std::string first = "Chess\r\nBoard\r\n; hosted here\r\n11\r\n/g/chess.in\r\n";
  const std::string second = "Go\r\nStone\r\n10";
  const std::string text = "; games\r\n" + first + second;
  registry_reader reader(text);
  registry_record record;
  ASSERT_TRUE(reader.next(record));
  EXPECT_TRUE(record.complete());
  // The record starts at its id line, leaving out the comment above it, and its end lies behind
  // the last CR LF, so the comment inside belongs to it.
  EXPECT_EQ(text.substr(record.lines[0].offset, record.end - record.lines[0].offset), first);
  // A record cut short by the end of the text is still given, here with three lines, so a caller
  // must look at line_count or complete() before reading the path.
  ASSERT_TRUE(reader.next(record));
  EXPECT_EQ(record.line_count, 3u);
  EXPECT_EQ(record.end, text.size());
  EXPECT_EQ(text.substr(record.lines[0].offset), second);
  EXPECT_FALSE(reader.next(record));
}

// The tools and the game library ask with names in any case, and use the
// record's offsets; the program asks with upper-cased fields.
TEST(RegistryLookup, FindsTheRecordWholeWhateverTheCaseOfEitherSide) {
  using namespace std::string_literals;
  const std::string text =
      "go\r\nstone\r\n11\r\n/g.in\r\n"
      "chess\r\n; a comment inside\r\nBoard\0x\r\n01\r\n/c.in\r\n"
      "Chess\r\nBoard\r\n"s;
  std::optional<registry_record> found = find_registry_record(text, "cHESS", "bOARD");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->lines[0].offset, text.find("chess"));
  EXPECT_EQ(found->game_type(), "Board");
  EXPECT_EQ(found->req_flags(), "01");
  EXPECT_EQ(found->end, text.find("Chess"));
  // What stands behind a NUL is not part of the name, so Boardx does not match this record's type.
  EXPECT_FALSE(find_registry_record(text, "chess", "Boardx"));
  EXPECT_FALSE(find_registry_record(text.substr(0, text.find("chess")), "chess", "board"));
}

// The index must give what the scan gives, record for record, for every
// text: names of either case, NULs and blanks at a line's end, games named
// twice, comments between the lines, and every length a text may be cut to.
TEST(RegistryIndex, GivesTheRecordTheScanGivesForEveryNameAndEveryCutOfTheText) {
  using namespace std::string_literals;
  const std::string text =
      "; games\r\n"
      "Chess\r\nBoard\r\n11\r\n/a.in\r\n"
      "CHESS\r\nboard\r\n00\r\n/second.in\r\n"
      "Chess \r\nBoard\r\n11\r\n/blank.in\r\n"
      "Go\0old\r\nStone\0\r\n10\r\n/nul.in\r\n"
      "go\r\n;inside\r\nSTONE\r\n01\r\n/later-go.in\r\n"
      "\r\n\r\n\r\n/empty-names.in\r\n"
      "Chessboard\r\n\r\n11\r\n/joined.in\r\n"
      "last\r\ncut\r\n11\r\n/cut.in"s;
  // Chess with board and Chessboard with an empty type join to the same letters, so an index that
  // put the two names together without a division would mix them up.
  const std::pair<std::string, std::string> asked[] = {
      {"chess", "BOARD"},  {"Chess ", "Board"}, {"Chess", "Board\0x"s},
      {"GO", "stone"},     {"Go\0x"s, "Stone"}, {"", ""},
      {"Chess", "board "}, {"Chessboard", ""},  {"Chess", ""},
      {"last", "cut"},     {"Go", "Board"},     {"Draughts", "Board"},
  };
  // Runs to the size itself, so the empty text and the whole one are both tried; a cut may fall
  // inside a name or between CR and LF.
  for (std::size_t length = 0; length <= text.size(); ++length) {
    const std::string_view cut = std::string_view(text).substr(0, length);
    const registry_index index(cut);
    for (const auto& [id, type] : asked) {
      std::optional<registry_record> scanned = find_registry_record(cut, id, type);
      std::optional<registry_record> indexed = index.find(id, type);
      const std::string where = "'" + id + "'/'" + type + "' in " + std::to_string(length);
      // Stops the test on a difference, because the lines below read through both optionals.
      ASSERT_EQ(indexed.has_value(), scanned.has_value()) << where;
      if (!scanned) continue;
      EXPECT_EQ(indexed->lines[0].offset, scanned->lines[0].offset) << where;
      EXPECT_EQ(indexed->end, scanned->end) << where;
      EXPECT_EQ(indexed->inbound_file(), scanned->inbound_file()) << where;
    }
  }
  // The whole text: games named twice count once, and the first is found.
  const registry_index whole(text);
  // Eight records make six games: the second Chess/Board and the second Go/Stone name games
  // already there, while Chess with a trailing blank is a game of its own.
  EXPECT_EQ(whole.games(), 6u);
  EXPECT_EQ(whole.find("chess", "board")->inbound_file(), "/a.in");
  EXPECT_EQ(whole.find("Go", "Stone")->inbound_file(), "/nul.in");
  // The cut leaves the last record its id, type and flags but no path, so it is not found. The
  // temporary string lives until the end of this statement, long enough for find.
  EXPECT_FALSE(registry_index(text.substr(0, text.find("/cut.in"))).find("last", "cut"));
}

}  // namespace
}  // namespace tolvar
