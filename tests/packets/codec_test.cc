/*
 * Checks how text is passed through an outside program that is chosen by a key and a direction. A
 * pass puts the text in the work file P1.XXX, runs the program on it, reads the file back up to
 * the first NUL and removes it. The tests place small scripted programs under the expected names,
 * then compare the result, the reported outcome and what is left in the folder. Failures are
 * handed back to the caller rather than logged, and a leftover work file is cleared only when no
 * other pass holds the folder lock.
 */
#include "packets/codec.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "frame/files.h"
#include "frame/folder_lock.h"
#include "support/node_dir.h"
#include "support/platform.h"
#include "support/test_codec.h"

namespace tolvar {
namespace {

using testing::codec;
using testing::file_exists;
using testing::node_dir;
using testing::place_test_program;
using testing::read_file;
using testing::scoped_cwd;
using testing::write_file;

const std::string& UPPER_CASE = testing::UPPER_CASE_CODEC;
// A script is a list of steps separated by line ends. This one takes in the work file, changes the
// text to lower case and writes it back.
const std::string LOWER_CASE = codec("add-file\nlower-case\nwrite");
const std::string WRITES_NUL = codec("text AB\\0CD\nwrite");
// Writes text before it exits with status 3, so there is output that a careless caller could take
// for the result.
const std::string FAILS = codec("text partial\nwrite\nexit 3");
const std::string DELETES = codec("remove");

class Codec : public ::testing::Test {
 protected:
  node_dir node;
  // The programs and the work file are found in the working directory, so the tests must run from
  // inside the node's root.
  scoped_cwd in_node{node.root()};
};

// The 16-bit key is printed as a signed number: 32767 stays as it is, 32768 becomes 32768 - 65536
// = -32768, and 65535 becomes -1. Printing it unsigned would look for a program of another name.
TEST(CodecName, KeyIsASigned16BitDecimalAfterGenOrGde) {
  struct {
    std::uint16_t key;
    codec_direction direction;
    const char* name;
  } cases[] = {{5, codec_direction::encode, "GEN5.EXE"},
               {5, codec_direction::decode, "GDE5.EXE"},
               {65535, codec_direction::encode, "GEN-1.EXE"},
               {32768, codec_direction::decode, "GDE-32768.EXE"},
               {32767, codec_direction::encode, "GEN32767.EXE"}};
  for (const auto& c : cases) EXPECT_EQ(codec_program_name(c.key, c.direction), c.name) << c.key;
}

// The input may hold a NUL too: "a\0b" goes in as three bytes, comes back as "A\0B" and is cut to
// "A". Empty input with empty output counts as success, whereas an emptied file after non-empty
// input is a failure in the next test.
TEST_F(Codec, PassRunsTheProgramOfKeyAndDirectionOnTheWorkFileAndRemovesIt) {
  struct {
    const char* program;
    const std::string& script;
    std::uint16_t key;
    codec_direction direction;
    std::string data;
    std::string result;
  } cases[] = {
      {"GEN5.EXE", UPPER_CASE, 5, codec_direction::encode, "Move e2e4", "MOVE E2E4"},
      {"GDE5.EXE", LOWER_CASE, 5, codec_direction::decode, "MOVE E2E4", "move e2e4"},
      {"GEN-1.EXE", UPPER_CASE, 65535, codec_direction::encode, "key", "KEY"},
      {"GEN7.EXE", WRITES_NUL, 7, codec_direction::encode, "text", "AB"},  // cut at the NUL
      {"GDE9.EXE", UPPER_CASE, 9, codec_direction::decode, std::string("a\0b", 3), "A"},
      {"GEN6.EXE", UPPER_CASE, 6, codec_direction::encode, "", ""},  // empty for empty
  };
  for (const auto& c : cases) {
    place_test_program(node.path(c.program), c.script);
    // A work file left behind by an earlier run is replaced, never read.
    write_file(node.path("P1.XXX"), "stale work file");
    codec_result result = codec_pass(c.data, c.key, c.direction);
    EXPECT_TRUE(result.succeeded()) << c.program << ": " << codec_failure(result);
    EXPECT_EQ(result.text, c.result) << c.program;
    // The name P1.XXX is shared by all passes in this folder, so a pass has to clear it before the
    // next one starts.
    EXPECT_FALSE(file_exists(node.path("P1.XXX"))) << c.program;
  }
  EXPECT_EQ(node.log(), "");
}

// The outcome tells the kinds of failure apart, and the result text stays empty in all of them,
// even where the program wrote something before it failed.
TEST_F(Codec, AFailedCodecIsToldApartAndItsOutputIsNeverTheResult) {
  struct {
    const std::string script;
    codec_outcome outcome;
    // Serves both as the expected wording of codec_failure() and as the label of the case in
    // failure messages.
    std::string text;
  } cases[] = {
      {FAILS, codec_outcome::exited, "exited with status 3"},
      {codec("text half\nwrite\nkill"), codec_outcome::signalled, "was ended by signal 9"},
      {DELETES, codec_outcome::work_file_missing, "left no work file P1.XXX"},
      {codec("text\nwrite"), codec_outcome::work_file_emptied, "left an empty work file P1.XXX"},
      {codec("remove\nmake-folder"), codec_outcome::work_file_unreadable,
       "left a work file P1.XXX that could not be read: it is a directory"},
  };
  for (const auto& c : cases) {
    if (c.outcome == codec_outcome::signalled &&
        testing::skipped_on_windows(c.text, "a program ends by no signal there")) {
      continue;
    }
    // Key 5 with encode means GEN5.EXE, so each round replaces the program of the round before.
    place_test_program(node.path("GEN5.EXE"), c.script);
    codec_result result = codec_pass("text", 5, codec_direction::encode);
    EXPECT_EQ(result.outcome, c.outcome) << c.text;
    EXPECT_EQ(result.text, "") << c.text;
    EXPECT_EQ(codec_failure(result), c.text);
    // The work file goes on every way out; a directory the codec left is
    // not the pass's to remove.
    EXPECT_FALSE(std::filesystem::is_regular_file(node.path("P1.XXX"))) << c.text;
    // The form with an error code does not throw. In most cases nothing is left to remove; the
    // last case leaves a directory of that name, which this call clears.
    std::error_code ignored;
    std::filesystem::remove(node.path("P1.XXX"), ignored);
  }
  EXPECT_EQ(node.log(), "");
}

TEST_F(Codec, ProgramThatCannotBeStartedIsToldAndLeavesNoWorkFile) {
  // Missing altogether, present without its run bit, and present under the
  // other direction's name: none of them is started.
  write_file(node.path("GEN6.EXE"), UPPER_CASE);
  // place_test_program() makes a file that can be run, unlike write_file() above. Key 7 therefore
  // has a working decoder, and the encode pass must not fall back to it.
  place_test_program(node.path("GDE7.EXE"), UPPER_CASE);
  for (std::uint16_t key : {5, 6, 7}) {
    EXPECT_EQ(codec_pass("data", key, codec_direction::encode).outcome, codec_outcome::not_started)
        << key;
    // The work file is written before the program is started, so a failed start has to clean up as
    // well, or the plain text would stay on disk.
    EXPECT_FALSE(file_exists(node.path("P1.XXX"))) << key;
  }
  EXPECT_EQ(node.log(), "");
}

TEST_F(Codec, AStaleWorkFileGoesUnlessAnotherPassHoldsTheFolder) {
  write_file(node.path("P1.XXX"), "plain text of a killed run");
  {
    // Stands in for another pass at work. The lock is held through this descriptor and goes when
    // the inner block ends, which lets the second call below remove the file.
    unique_fd held = open_folder_lock_target(node.root()).file;
    // Without the lock the next check would prove nothing, so the test stops here if it cannot be
    // taken.
    ASSERT_EQ(try_lock(held.get()), lock_attempt::locked);
    remove_stale_work_file();
    EXPECT_TRUE(file_exists(node.path("P1.XXX")));
  }
  remove_stale_work_file();
  EXPECT_FALSE(file_exists(node.path("P1.XXX")));
}

}  // namespace
}  // namespace tolvar
