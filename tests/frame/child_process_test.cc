#include "frame/child_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/node_dir.h"
#include "support/platform.h"

namespace tolvar {
namespace {

// A line of /proc/<pid>/status as the child saw its own.
std::string status_line(const std::string& status, const std::string& name) {
  std::size_t at = status.find("\n" + name + ":\t");
  if (at == std::string::npos) return "";
  at += name.size() + 3;
  return status.substr(at, status.find('\n', at) - at);
}

TEST(ChildProcess, StartsWithDefaultSignalsAnEmptyMaskInItsDirectoryAndGroup) {
  TOLVAR_SKIP_ON_WINDOWS("it has no signals, masks or process groups, and no /proc");
  testing::node_dir dir;
  child_setup setup;
  setup.directory = dir.root();
  setup.output = child_stream::collect;
  setup.own_process_group = true;
  child_result status, where;
  {
    // What this program changes: an ignored signal and a blocked one.
    testing::ignored_and_blocked_signals changed;
    status = run_child("/bin/cat", {"cat", "/proc/self/status"}, setup);
    where = run_child("/bin/pwd", {"pwd", "-P"}, setup);
  }
  ASSERT_TRUE(status.started) << status.failure;
  EXPECT_EQ(status.exit_status, 0);
  EXPECT_EQ(status_line(status.output, "SigBlk"), "0000000000000000");
  // Signals ignored by whatever started the tests stay so; SIGPIPE, which
  // this program ignores, does not.
  std::uint64_t ignored = std::stoull(status_line(status.output, "SigIgn"), nullptr, 16);
  const int pipe_signal = testing::ignored_and_blocked_signals::IGNORED;
  EXPECT_EQ(ignored & (std::uint64_t{1} << (pipe_signal - 1)), 0u);
  // The child leads its own group: its group is its own process number.
  EXPECT_EQ(status_line(status.output, "NSpgid"), status_line(status.output, "NSpid"));
  EXPECT_EQ(where.output, std::filesystem::canonical(dir.root()).string() + "\n");
}

TEST(ChildProcess, AStartThatCannotBeMadeSaysWhatAndWhy) {
  TOLVAR_SKIP_ON_WINDOWS("its reasons are its own texts, and /bin/true is not there");
  child_setup setup;
  setup.directory = "/nonexistent-folder";
  child_process in_missing("/bin/true", {"true"}, setup);
  EXPECT_FALSE(in_missing.started());
  EXPECT_EQ(in_missing.failure(),
            "cannot start /bin/true in /nonexistent-folder: No such file or directory");
  child_process missing("/nonexistent/program", {"program"}, child_setup{});
  EXPECT_FALSE(missing.started());
  EXPECT_EQ(missing.failure(), "cannot start /nonexistent/program: No such file or directory");
}

}  // namespace
}  // namespace tolvar
