/*
 * Checks the lists of node numbers that are kept as text files, one file per type, in the network
 * directory. The tests write a list with known bytes or let the code under test create it, then
 * look at what loading, membership and adding make of it, down to the exact bytes, console text
 * and log text. Those operations share one way of finding the file: the name is formed from the
 * type, and a file whose name differs only in case is accepted too. The last test needs no files,
 * as it checks the text of a new entry alone.
 */
#include "games/systems_list.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/captured_stream.h"
#include "support/node_dir.h"
#include "support/platform.h"

namespace tolvar {
namespace {

using testing::file_exists;
using testing::node_dir;
using testing::read_file;
using testing::scoped_cwd;
using testing::write_file;

class SystemsList : public ::testing::Test {
 protected:
  // Must stay declared before in_node, whose initializer calls node.root(). Members are destroyed
  // in reverse order, so the working directory guard ends while the directory object still exists.
  node_dir node;
  scoped_cwd in_node{node.root()};

  // The name is joined on directly, so net_dir() has to end in a separator. The default is what
  // the type "Board" forms: a G, the type as given, then .NET.
  std::string list_path(const char* name = "GBoard.NET") const { return node.net_dir() + name; }
};

// A line is read as a leading number and reduced to 16 bits: -1 becomes 65535, and 1234567890123
// becomes 1227, because 18838011 * 65536 + 1227 gives that number. A line without digits still
// counts as an entry of value 0, so positions in the list match the lines of the file.
TEST_F(SystemsList, LoadsOneEntryPerLineInFileOrderWhateverTheLineEnds) {
  struct {
    const char* text;
    std::vector<std::uint16_t> nodes;
  } cases[] = {
      {"12\r\n\r\n12\r\n", {12, 0, 12}},  // blank line is node 0, duplicates kept
      {"-1\r\n65535\r\n32768\r\n", {65535, 65535, 32768}},
      {"  12abc\r\n\t+7 x\r\n", {12, 7}},  // leading blanks, trailing text
      {"1\n2\n3", {1, 2, 3}},              // bare LF, unended last line
      {"1\r2\r\n3\r\n", {1, 2, 3}},        // lone CR
      {"\r\n", {0}},
      {"1234567890123\r\n", {1227}},  // long line: the number rule, mod 65536
  };
  for (const auto& c : cases) {
    write_file(list_path(), c.text);
    // None of the cases has 999 entries, so a count that the loader failed to set cannot pass by
    // chance.
    std::uint16_t count = 999;
    auto list = load_systems_list(node.net_dir(), "Board", count);
    // An assertion that ends the test, because the next line dereferences the list.
    ASSERT_TRUE(list) << c.text;
    EXPECT_EQ(*list, c.nodes) << c.text;
    EXPECT_EQ(count, c.nodes.size()) << c.text;
  }
}

// An empty file and a missing file both give no list, but they differ in what is reported: the
// empty one is silent, while the missing one prints the LFF error. Callers cannot rely on the
// count after a failure, as it keeps whatever they put there.
TEST_F(SystemsList, EmptyOrMissingFileGivesNoListAndLeavesTheCountAlone) {
  write_file(list_path(), "");
  std::uint16_t count = 999;
  EXPECT_FALSE(load_systems_list(node.net_dir(), "Board", count));
  EXPECT_EQ(count, 999);
  EXPECT_EQ(node.log(), "");

  testing::capture(testing::standard_stream::output);
  EXPECT_FALSE(load_systems_list(node.net_dir(), "Other", count));
  EXPECT_EQ(testing::captured(testing::standard_stream::output),
            "Tolvarix Error(LFF): Can not read file.\r\n");
  EXPECT_EQ(count, 999);
}

// The stored text and the node asked for are compared after both are 16-bit values. That is why
// the lines "-1" and "65535" both match node 65535, although their text differs.
TEST_F(SystemsList, MembershipComparesSixteenBitValuesLineByLine) {
  struct {
    const char* text;
    std::uint16_t node;
    bool member;
  } cases[] = {
      {"5\r\n\r\n", 0, true},  // a blank line is node 0
      {"5\r\n", 0, false},
      {"-1\r\n", 65535, true},     // as this program wrote it before
      {"65535\r\n", 65535, true},  // as a sysop may write it
      {"3\r\n4\r\n", 4, true},
      {"3\r\n4\r\n", 6, false},
      {"1\n2", 2, true},  // bare LF, unended last line
      {"", 0, false},     // an empty file has no members
  };
  for (const auto& c : cases) {
    // The same file is rewritten for each case, so an answer must come from the present contents
    // and not from an earlier read.
    write_file(list_path(), c.text);
    EXPECT_EQ(is_in_systems_list(c.node, "Board", node.net_dir()), c.member)
        << c.text << " node " << c.node;
  }
}

TEST_F(SystemsList, MissingFileHasNoMembers) {
  testing::capture(testing::standard_stream::output);
  // Node 0 is the telling value here: a blank line would match it, so a missing file must not be
  // treated like a file with an empty line.
  EXPECT_FALSE(is_in_systems_list(0, "Board", node.net_dir()));
  // The text is dropped on purpose; the call ends the capture that was started above.
  testing::captured(testing::standard_stream::output);
}

// Adding does not look for the node first, so adding 7 twice gives two lines. Node 65535 is
// written unsigned, not as -1, and the console and the log receive the same bytes.
TEST_F(SystemsList, AddingCreatesTheFileThenAppendsUnsignedLinesAndEchoesAPlainMessage) {
  testing::capture(testing::standard_stream::output);
  add_to_systems_list(65535, "Board", node.net_dir());
  add_to_systems_list(7, "Board", node.net_dir());
  add_to_systems_list(7, "Board", node.net_dir());
  std::string messages =
      "Adding node @65535 (Type:Board)\r\n"
      "Adding node @7 (Type:Board)\r\n"
      "Adding node @7 (Type:Board)\r\n";
  EXPECT_EQ(testing::captured(testing::standard_stream::output), messages);
  EXPECT_EQ(node.log(), messages);
  EXPECT_EQ(read_file(list_path()), "65535\r\n7\r\n7\r\n");
  EXPECT_TRUE(is_in_systems_list(65535, "Board", node.net_dir()));

  // Reads the written file back through the loader, which shows that writer and reader agree on
  // the format and that the duplicate survives.
  std::uint16_t count = 0;
  auto list = load_systems_list(node.net_dir(), "Board", count);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<std::uint16_t>{65535, 7, 7}));
}

TEST_F(SystemsList, AddingToAMissingDirectoryIsLoggedAsASFAndTheRunGoesOn) {
  // This directory is named but not created, so opening the list for appending has to fail.
  std::string missing = node.path("gone/");
  testing::capture(testing::standard_stream::output);
  // The "Adding node" line is printed before the file is opened, so it appears even though the add
  // fails. The call returns normally instead of ending the run.
  add_to_systems_list(7, "Board", missing);
  std::string entries =
      "Adding node @7 (Type:Board)\r\n"
      "Tolvarix Error(ASF): Unable to create GBoard.NET.\r\n";
  EXPECT_EQ(testing::captured(testing::standard_stream::output), entries);
  EXPECT_EQ(node.log(), entries);
  EXPECT_FALSE(file_exists(missing));
}

TEST_F(SystemsList, NameMatchesAnExistingFileRegardlessOfCaseButPrefersTheExactOne) {
  TOLVAR_SKIP_ON_WINDOWS("names that differ only in case are one file there");
  write_file(list_path("gboard.net"), "3\r\n");
  // "BOARD" forms GBOARD.NET, which does not exist yet, so the search through the directory must
  // come up with gboard.net.
  EXPECT_EQ(systems_list_path(node.net_dir(), "BOARD"), list_path("gboard.net"));
  EXPECT_TRUE(is_in_systems_list(3, "Board", node.net_dir()));

  testing::capture(testing::standard_stream::output);
  // Adding uses the same lookup as reading. If it created GBoArD.NET instead, the nodes of one
  // type would be split over two files.
  add_to_systems_list(4, "BoArD", node.net_dir());
  testing::captured(testing::standard_stream::output);
  EXPECT_EQ(read_file(list_path("gboard.net")), "3\r\n4\r\n");
  EXPECT_FALSE(file_exists(list_path("GBoArD.NET")));

  // Now both spellings exist and "BOARD" forms this one exactly, so the list holds 9 and nothing
  // from gboard.net.
  write_file(list_path("GBOARD.NET"), "9\r\n");
  std::uint16_t count = 0;
  auto list = load_systems_list(node.net_dir(), "BOARD", count);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, std::vector<std::uint16_t>{9});
}

TEST_F(SystemsList, TheUpperCasedNameComesBeforeAnyOtherCaseInTheDirectory) {
  TOLVAR_SKIP_ON_WINDOWS("names that differ only in case are one file there");
  write_file(list_path("gboard.net"), "3\r\n");
  write_file(list_path("GBOARD.NET"), "9\r\n");
  // "board" forms Gboard.NET, which matches neither file exactly. The all upper case spelling is
  // tried next, before the directory is searched, so the answer comes from the file holding 9.
  EXPECT_TRUE(is_in_systems_list(9, "board", node.net_dir()));
  EXPECT_FALSE(is_in_systems_list(3, "board", node.net_dir()));
  EXPECT_EQ(systems_list_path(node.net_dir(), "bOARD"), list_path("GBOARD.NET"));
}

TEST_F(SystemsList, ANameFoundInTheDirectoryIsLookedForAgainOnceItHasGone) {
  TOLVAR_SKIP_ON_WINDOWS("names that differ only in case are one file there");
  write_file(list_path("gboard.net"), "3\r\n");
  // Finds gboard.net by searching the directory. The spellings in this test differ from call to
  // call, and none of them forms the name of an existing file.
  EXPECT_TRUE(is_in_systems_list(3, "BoArD", node.net_dir()));
  ASSERT_EQ(std::rename(list_path("gboard.net").c_str(), list_path("Gboard.net").c_str()), 0);
  // The name found above is gone after the rename. A remembered name that was used without
  // checking would lead to a missing file here.
  EXPECT_TRUE(is_in_systems_list(3, "bOaRd", node.net_dir()));
  EXPECT_EQ(systems_list_path(node.net_dir(), "BOArd"), list_path("Gboard.net"));
}

TEST_F(SystemsList, AListMadeByAJoinIsFoundByJoinsInAnyCase) {
  TOLVAR_SKIP_ON_WINDOWS("names that differ only in case are one file there");
  testing::capture(testing::standard_stream::output);
  // The first join creates GcHess.NET from its own spelling. The later ones must find that file,
  // or node 5 would be added a second time and node 6 would start another list.
  EXPECT_EQ(add_unless_listed(5, "cHess", node.net_dir()), listing::added);
  EXPECT_EQ(add_unless_listed(5, "CHESS", node.net_dir()), listing::listed_already);
  EXPECT_EQ(add_unless_listed(6, "chess", node.net_dir()), listing::added);
  testing::captured(testing::standard_stream::output);
  EXPECT_EQ(read_file(list_path("GcHess.NET")), "5\r\n6\r\n");
  EXPECT_FALSE(file_exists(list_path("GCHESS.NET")));
  EXPECT_FALSE(file_exists(list_path("Gchess.NET")));
}

TEST_F(SystemsList, NewFileTakesTheNameExactlyAsFormed) {
  testing::capture(testing::standard_stream::output);
  // With no file to match in any case, the type's own spelling is used, neither folded to upper
  // case nor to lower case.
  add_to_systems_list(4, "cHess", node.net_dir());
  testing::captured(testing::standard_stream::output);
  EXPECT_EQ(read_file(list_path("GcHess.NET")), "4\r\n");
}

// The entry depends on how the existing text ends. After "3" a CR LF comes first, or the list
// would read 35 instead of 3 and 5. After a lone CR just the LF is added, which completes that
// line end without making a blank line, since a blank line would count as node 0.
TEST(SystemsListEntry, StartsTheNodeOnALineOfItsOwnWhateverTheListEndsIn) {
  EXPECT_EQ(systems_list_entry_after("", 5), "5\r\n");
  EXPECT_EQ(systems_list_entry_after("3\r\n", 5), "5\r\n");
  EXPECT_EQ(systems_list_entry_after("3\n", 5), "5\r\n");
  EXPECT_EQ(systems_list_entry_after("3", 5), "\r\n5\r\n");
  EXPECT_EQ(systems_list_entry_after("3\r\n7\r", 65535), "\n65535\r\n");
}

}  // namespace
}  // namespace tolvar
