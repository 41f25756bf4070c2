/*
 * Runs each tool in one table as a child process and compares its exit status, standard output and
 * standard error with the manners the tools share. Help and version go to standard output with
 * status 0, usage mistakes to standard error with status 2, and failures on the input with status
 * 1. The expected texts are built from the binary's file name, so a tool's messages must use the
 * name its file has. Each test makes its own node_dir, and the failing arguments name paths under
 * it that no test creates.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/node_dir.h"
#include "support/run_program.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::run_in;

struct shipped_tool {
  const char* binary;
  // A call that fails on what it was given (exit status 1), as opposed to
  // how it was called.
  std::vector<std::string> failing;
};

// A tool added to this table is taken through all three tests. tolvar-dump needs the "--" because
// "-missing" would otherwise be taken for an option and end with status 2 instead of 1.
std::vector<shipped_tool> shipped_tools(const node_dir& dir) {
  std::string missing = dir.path("missing");
  return {
      {TOLVAR_NET_BINARY, {"send", missing, "1", "/R"}},
      {TOLVAR_DUMP_BINARY, {"--", "-missing"}},
      {TOLVAR_CHECK_BINARY, {missing}},
      {TOLVAR_NODE_BINARY, {"show", missing}},
      {TOLVAR_LOG_BINARY, {missing}},
      {TOLVAR_TAKE_BINARY, {missing + "/game.in"}},
      {TOLVAR_INBOX_BINARY, {missing}},
      {TOLVAR_SAMPLE_ENCODE_BINARY, {missing}},
      {TOLVAR_SAMPLE_DECODE_BINARY, {missing}},
  };
}

// The name a tool calls itself by: its file's, without the ".exe" that
// Windows adds.
std::string name_of(const std::string& binary) {
  // stem() cuts from the last dot, so "tolvar-net.exe" and "tolvar-net" both give "tolvar-net".
  return std::filesystem::path(binary).stem().string();
}

TEST(ToolHabits, EveryToolAnswersHelpAndVersionOnStandardOutput) {
  node_dir dir;
  for (const shipped_tool& tool : shipped_tools(dir)) {
    std::string name = name_of(tool.binary);
    SCOPED_TRACE(name);
    for (const char* option : {"-h", "--help"}) {
      auto help = run_in(dir.root(), tool.binary, {option});
      EXPECT_EQ(help.exit_status, 0);
      // A search backwards from position 0 can match only at the very start, which makes this a
      // test for a prefix. The space after the name keeps a longer name from passing.
      EXPECT_EQ(help.out.rfind("Usage: " + name + " ", 0), 0u) << help.out;
      EXPECT_NE(help.out.find("Exit status"), std::string::npos) << help.out;
      EXPECT_EQ(help.err, "");
    }
    auto version = run_in(dir.root(), tool.binary, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, name + " (Tolvar) v1.00\n");
    EXPECT_EQ(version.err, "");
  }
}

TEST(ToolHabits, EveryToolNamesAnUnknownOptionOnStandardErrorWithStatus2) {
  node_dir dir;
  for (const shipped_tool& tool : shipped_tools(dir)) {
    std::string name = name_of(tool.binary);
    SCOPED_TRACE(name);
    std::vector<std::string> args = {"--no-such-option"};
    // These two take a command word first, so the unknown option has to follow one for the
    // complaint to be about the option.
    if (name == "tolvar-node") args = {"show", "--no-such-option"};
    if (name == "tolvar-net") args = {"run", dir.root(), "--no-such-option"};
    auto run = run_in(dir.root(), tool.binary, args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, name + ": unknown option --no-such-option\nTry '" + name + " --help'.\n");
  }
}

TEST(ToolHabits, EveryToolWritesItsFailuresToStandardErrorWithStatus1) {
  node_dir dir;
  for (const shipped_tool& tool : shipped_tools(dir)) {
    std::string name = name_of(tool.binary);
    SCOPED_TRACE(name);
    auto run = run_in(dir.root(), tool.binary, tool.failing);
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    if (name != "tolvar-check") {
      // tolvar-check's findings are its results; every other tool fails
      // with a message of its own.
      EXPECT_EQ(run.out, "");
      // Only the start is compared, because the rest of the message differs from tool to tool.
      EXPECT_EQ(run.err.rfind(name + ": ", 0), 0u) << run.err;
    }
  }
  // "--" ends the options: what follows is an operand, however it looks.
  auto dashed = run_in(dir.root(), TOLVAR_DUMP_BINARY, {"--", "-missing"});
  EXPECT_EQ(dashed.err, "tolvar-dump: cannot read -missing\n");
  // Without the "--" the same argument prints the help with status 0, as the first test expects.
  auto help_after = run_in(dir.root(), TOLVAR_LOG_BINARY, {"--", "--help"});
  EXPECT_EQ(help_after.exit_status, 1);
  EXPECT_EQ(help_after.err, "tolvar-log: cannot read --help\n");
}

}  // namespace
}  // namespace tolvar
