#include "packets/codec.h"

#include <gtest/gtest.h>

#include "frame/run_end.h"
#include "support/codec_script.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::codec_script;
using testing::file_exists;
using testing::make_executable;
using testing::node_dir;
using testing::read_file;
using testing::scoped_cwd;
using testing::write_file;

const std::string& UPPER_CASE = testing::UPPER_CASE_CODEC;
const std::string LOWER_CASE = codec_script("tr A-Z a-z < \"$1\" > work.tmp && mv work.tmp \"$1\"");
const std::string WRITES_NUL = codec_script("printf 'AB\\000CD' > \"$1\"");
const std::string FAILS = codec_script("printf 'partial' > \"$1\"; exit 3");
const std::string DELETES = codec_script("rm -f \"$1\"");

class Codec : public ::testing::Test {
 protected:
  node_dir node;
  scoped_cwd in_node{node.root()};
};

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
      {"GEN8.EXE", FAILS, 8, codec_direction::encode, "text", "partial"},  // exit status ignored
      {"GDE9.EXE", UPPER_CASE, 9, codec_direction::decode, std::string("a\0b", 3), "A"},
  };
  for (const auto& c : cases) {
    make_executable(node.path(c.program), c.script);
    // A work file left behind by an earlier run is replaced, never read.
    write_file(node.path("P1.XXX"), "stale work file");
    EXPECT_EQ(codec_pass(c.data, c.key, c.direction), c.result) << c.program;
    EXPECT_FALSE(file_exists(node.path("P1.XXX"))) << c.program;
  }
  EXPECT_EQ(node.log(), "");
}

TEST_F(Codec, WorkFileRemovedByTheCodecGivesAnEmptyResult) {
  make_executable(node.path("GEN5.EXE"), DELETES);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(codec_pass("text", 5, codec_direction::encode), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Tolvarix Error(LFF): Can not read file.\r\n");
  EXPECT_FALSE(file_exists(node.path("P1.XXX")));
}

TEST_F(Codec, ProgramThatCannotBeStartedEndsTheRunWithDEFAndLeavesTheWorkFile) {
  const std::string entry = "Tolvarix Error(DEF): Error with GEN/GDE.\r\nAborted..\r\n";
  // Missing altogether, present without its run bit, and present under the
  // other direction's name: none of them is started.
  write_file(node.path("GEN6.EXE"), UPPER_CASE);
  make_executable(node.path("GDE7.EXE"), UPPER_CASE);
  struct {
    std::uint16_t key;
  } cases[] = {{5}, {6}, {7}};
  for (const auto& c : cases) {
    std::remove(node.log_path().c_str());
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(codec_pass("data", c.key, codec_direction::encode), run_ended) << c.key;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), entry) << c.key;
    EXPECT_EQ(node.log(), entry) << c.key;
    EXPECT_EQ(read_file(node.path("P1.XXX")), "data") << c.key;
  }
}

}  // namespace
}  // namespace tolvar
