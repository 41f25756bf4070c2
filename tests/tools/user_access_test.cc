/*
 * Checks refusal(), which gives an empty string when a user may have the access asked for and the
 * reason otherwise, against real files whose owner, group and mode are set for each case. The
 * table varies the file's own bits while its folder stays open to everyone. The checks after it
 * close the folder, open it again and ask about a missing file, so their order matters.
 */
#include "tools/user_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "support/node_dir.h"
#include "support/platform.h"

namespace tolvar::tools {
namespace {

using testing::node_dir;
using testing::write_file;

// A user of no account on the machine: uid 4242 in group 4343 and 4444.
run_user stranger() { return {"stranger", 4242, 4343, {4343, 4444}}; }

// One set of bits decides, with no falling back to another: the owner's if the uid matches, else
// the group's if any group matches, else the others'.
TEST(UserAccess, TheOwnersGroupsOrOthersBitsApplyAsTheKernelChoosesThem) {
  TOLVAR_SKIP_ON_WINDOWS("its files have no owner, group and mode bits; their access lists decide");
  if (!testing::running_as_root()) GTEST_SKIP() << "needs root, to give files to another user";
  node_dir node;
  // The stranger needs the others' search bit on this folder, or each case would be refused here
  // before the file's mode counted.
  ASSERT_EQ(::chmod(node.root().c_str(), 0755), 0);
  std::string file = node.path("f");
  struct access_case {
    const char* what;
    std::uint32_t owner;
    std::uint32_t group;
    unsigned mode;
    access_need need;
    bool refused;
  };
  // With group 4343 and mode 0406, the stranger is a member and gets the middle digit 0, so
  // writing is refused although the others' 6 would allow it.
  const access_case cases[] = {
      {"owner may read and write", 4242, 0, 0600, access_need::read_write, false},
      {"owner bits rule the owner, whatever the others may", 4242, 0, 0066, access_need::read,
       true},
      {"a group it is in, not its first", 0, 4444, 0060, access_need::read_write, false},
      {"group bits rule a member", 0, 4343, 0406, access_need::write, true},
      {"others' bits for a stranger", 0, 0, 0604, access_need::read, false},
      {"others may not write", 0, 0, 0664, access_need::write, true},
  };
  for (const access_case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file, "x");
    ASSERT_TRUE(testing::change_owner(file, c.owner, c.group));
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    std::string refused = refusal(stranger(), file, c.need);
    EXPECT_EQ(!refused.empty(), c.refused) << refused;
    // Uid 0 is let through even by modes that give the owner nothing, such as 0066.
    EXPECT_EQ(refusal(run_user{"root", 0, 0, {0}}, file, c.need), "") << "root may";
  }

  // The folder belongs to root:root, so the stranger falls under the last digit, 0, and is stopped
  // before the file's own mode is looked at.
  ASSERT_EQ(::chmod(node.root().c_str(), 0750), 0);
  EXPECT_EQ(refusal(stranger(), file, access_need::read),
            "stranger (uid 4242) may not search the folder " +
                node.root().substr(0, node.root().size() - 1) + "/ on the way (mode 0750, owner " +
                "root:root)");
  ASSERT_EQ(::chmod(node.root().c_str(), 0755), 0);
  EXPECT_EQ(refusal(stranger(), node.path("missing"), access_need::read), "")
      << "a file only read and missing is the reader's affair";
  // A missing file would have to be created, so a write is judged by its folder: 0755 lets others
  // search it but not write in it.
  EXPECT_NE(refusal(stranger(), node.path("missing"), access_need::write)
                .find("missing, and stranger (uid 4242) may not write the folder "),
            std::string::npos);
}

}  // namespace
}  // namespace tolvar::tools
