/*
 * Checks that flushing the remembered files succeeds when one of them has since been removed or
 * replaced. Each case writes a file, remembers it, changes what lies at its path and then flushes.
 */
#include "frame/run_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/node_dir.h"
#include "support/platform.h"

namespace tolvar {
namespace {

using testing::write_file;

// What the run wrote and what became of it before the flush; the flush
// itself is shown on the program's system calls (FlushedFiles).
TEST(RunFiles, WhatIsGoneOrNoLongerTheFileWrittenIsPassedOverAndNoFailure) {
  testing::node_dir node;
  const std::string dir = node.games_dir();
  struct {
    const char* name;
    void (*after_writing)(const std::string& path);
  } cases[] = {
      {"kept", [](const std::string&) {}},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
      {"replaced by a folder",
       [](const std::string& path) {
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       }},
      {"replaced by a FIFO",
       [](const std::string& path) {
         std::filesystem::remove(path);
         // ASSERT_TRUE returns from the enclosing function, which works here because the lambda
         // returns void. Where FIFOs do not exist, the case goes on with the file merely removed.
         ASSERT_TRUE(testing::make_fifo(path, 0644) ||
                     testing::skipped_on_windows("replaced by a FIFO", "it has no FIFOs"));
       }},
      {"gone with its folder",
       [](const std::string& path) {
         std::filesystem::remove_all(std::filesystem::path(path).parent_path());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir + c.name + "/";
    // Each case gets a folder of its own, so the case that removes the parent folder leaves games/
    // and the other cases alone.
    std::filesystem::create_directory(folder);
    const std::string path = folder + "game.in";
    write_file(path, "2\r\nab");
    remember_written_file(path, true);
    c.after_writing(path);
    // The preset text shows that the flush did not name a failed file.
    std::string failed = "none";
    EXPECT_TRUE(flush_written_files(&failed));
    EXPECT_EQ(failed, "none");
  }
}

}  // namespace
}  // namespace tolvar
