/*
 * Checks how the folder for a net number is named under the data directory and how it is created,
 * including when it is there already or when a plain file has its name.
 */
#include "frame/node_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "frame/files.h"
#include "support/files.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::write_file;

bool is_folder(const std::string& path) {
  std::optional<file_identity> found = identity_at(path);
  return found && found->kind == file_kind::directory;
}

TEST(NodeFolder, LiesInTheDataDirectoryWithOneFolderPerNetNumber) {
  EXPECT_EQ(node_folder("/srv/node/"), "/srv/node/TOLVAR/");
  EXPECT_EQ(network_folder("/srv/node/", 0), "/srv/node/TOLVAR/NET0/");
  EXPECT_EQ(network_folder("data/", -2), "data/TOLVAR/NET-2/");
}

TEST(NodeFolder, IsMadeWithTheFoldersAboveItAndAFileInTheWayIsRefused) {
  node_dir node;
  std::string data = node.root() + "/data/";
  EXPECT_EQ(ensure_folder(network_folder(data, 3)), 0);
  EXPECT_TRUE(is_folder(data + "TOLVAR/NET3"));
  EXPECT_EQ(ensure_folder(network_folder(data, 3)), 0);  // there already

  // The first call has already made TOLVAR, so the file can be written there. Existing as a folder
  // counts as success, existing as a plain file gives ENOTDIR.
  write_file(data + "TOLVAR/NET4", "not a folder");
  EXPECT_EQ(ensure_folder(network_folder(data, 4)), ENOTDIR);
}

}  // namespace
}  // namespace tolvar
