#include "frame/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/node_dir.h"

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
  testing::node_dir dir;
  // What this program changes: an ignored signal and a blocked one.
  struct sigaction ignore {
  }, previous_action{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous_action), 0);
  sigset_t blocked, previous_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask), 0);

  child_setup setup;
  setup.directory = dir.root();
  setup.output = child_stream::collect;
  setup.own_process_group = true;
  child_result status = run_child("/bin/cat", {"cat", "/proc/self/status"}, setup);
  child_result where = run_child("/bin/pwd", {"pwd", "-P"}, setup);

  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  ::sigaction(SIGPIPE, &previous_action, nullptr);
  ASSERT_TRUE(status.started) << status.failure;
  EXPECT_EQ(status.exit_status, 0);
  EXPECT_EQ(status_line(status.output, "SigBlk"), "0000000000000000");
  // Signals ignored by whatever started the tests stay so; SIGPIPE, which
  // this program ignores, does not.
  std::uint64_t ignored = std::stoull(status_line(status.output, "SigIgn"), nullptr, 16);
  EXPECT_EQ(ignored & (std::uint64_t{1} << (SIGPIPE - 1)), 0u);
  // The child leads its own group: its group is its own process number.
  EXPECT_EQ(status_line(status.output, "NSpgid"), status_line(status.output, "NSpid"));
  EXPECT_EQ(where.output, std::string(std::filesystem::canonical(dir.root())) + "\n");
}

TEST(ChildProcess, AStartThatCannotBeMadeSaysWhatAndWhy) {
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
