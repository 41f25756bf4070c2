/*
 * Checks how CONFIG.DAT, looked up in the current directory, is turned into the log directory, the
 * data directory and a node number. Each test enters a fresh node directory first, then uses the
 * file there, removes it or writes one of a chosen size.
 */
#include "frame/host_config.h"

#include <gtest/gtest.h>

#include "frame/run_end.h"
#include "support/captured_stream.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::config_bytes;
using testing::node_dir;
using testing::scoped_cwd;
using testing::write_file;

TEST(ConfigDir, GivesTheLogOrTheDataDirectory) {
  node_dir node;
  scoped_cwd in_node(node.root());
  EXPECT_EQ(config_dir(config_directory::log), node.log_dir());
  EXPECT_EQ(config_dir(config_directory::data), node.data_dir());
}

TEST(ConfigDir, MissingConfigEndsTheRunWithItsConsoleMessage) {
  node_dir node;
  scoped_cwd in_node(node.root());
  std::remove("CONFIG.DAT");
  testing::capture(testing::standard_stream::output);
  // The message goes to the console before the exception leaves the call, so the capture still
  // holds it.
  EXPECT_THROW(config_dir(config_directory::log), run_ended);
  EXPECT_EQ(testing::captured(testing::standard_stream::output), "CONFIG.DAT not found.\r\n");
}

TEST(ReadHostConfig, ShortFileReadsMissingBytesAsZero) {
  node_dir node;
  scoped_cwd in_node(node.root());
  struct {
    std::size_t size;
    std::string log_dir;
    std::string data_dir;
    std::uint16_t node;
  } cases[] = {
      {5660, "/l/", "/d/", 0x1234},
      {955, "/l/", "/d/", 0x34},  // the node's high byte is missing
      {206, "/l/", "/d", 0},      // the data directory is cut, and has no NUL
      {100, "", "", 0},
      {0, "", "", 0},
  };
  for (const auto& c : cases) {
    write_file("CONFIG.DAT", config_bytes("/l/", "/d/", 0x1234, c.size));
    auto config = read_host_config();
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->log_dir, c.log_dir) << c.size;
    EXPECT_EQ(config->data_dir, c.data_dir) << c.size;
    EXPECT_EQ(config->configured_node, c.node) << c.size;
  }
}

TEST(ReadHostConfig, ReadsOnlyTheFirst5660Bytes) {
  node_dir node;
  scoped_cwd in_node(node.root());
  // A log directory that runs to the end of the bytes read, with no NUL in
  // them, ends there even though the file goes on.
  std::string bytes = config_bytes("", "/d/", 0, 8000);
  for (std::size_t i = CONFIG_LOG_DIR_OFFSET; i < 8000; ++i) bytes[i] = 'x';
  // This NUL at 204 ends the log directory, which starts at 123, so 81 bytes are expected.
  bytes[CONFIG_DATA_DIR_OFFSET] = '\0';
  write_file("CONFIG.DAT", bytes);
  auto config = read_host_config();
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->log_dir, std::string(204 - 123, 'x'));
  std::string all_x(8000, 'x');
  bytes = all_x;
  write_file("CONFIG.DAT", bytes);
  // With no NUL anywhere, the data directory runs from 204 to the last byte read, 5456 bytes,
  // although the file goes on to 8000.
  EXPECT_EQ(read_host_config()->data_dir.size(), 5660u - 204u);
}

}  // namespace
}  // namespace tolvar
