// Append notes that a build before this one left, met by this one after an
// upgrade: they checked entries with FNV-1a, this build with XXH3. A torn
// entry that an older note stands for is still cut back, so that no later
// entry is built on it; a note is trusted only with the check of its own
// version.

#include <gtest/gtest.h>

#include <string>

#include "frame/append.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::write_file;

TEST(OlderNotes, AnAppendNoteIsTrustedOnlyWithTheCheckOfItsOwnVersion) {
  // An entry of 5000 bytes at 1000 torn at the page boundary after its
  // first 3096 bytes, as a fatal signal leaves it.
  std::string entry(5000, '\0');
  for (std::size_t i = 0; i < entry.size(); ++i) entry[i] = static_cast<char>('!' + i * 7 % 89);
  const std::string before(1000, 'b');
  const std::string prefix = entry.substr(0, 3096);
  const std::string older = std::to_string(older_entry_check(prefix));
  const std::string current = std::to_string(entry_check(prefix));
  const struct {
    std::string note;
    bool stands;  // for an entry being written, by its first line
    bool cut;
  } cases[] = {
      {"A1000 5000 1\n3096 " + older + "\n", true, true},  // an older build's, unversioned
      {"Av2 1000 5000 1\n3096 " + current + "\n", true, true},
      {"Av2 1000 5000 1\n3096 " + older + "\n", true, false},
      {"A1000 5000 1\n3096 " + current + "\n", true, false},
      {"Av3 1000 5000 1\n3096 " + current + "\n", false, false},  // a later build's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    node_dir node;
    const std::string path = node.path("file");
    write_file(path, before + prefix);
    write_file(append_note_path(path), c.note);
    EXPECT_EQ(holds_unfinished_note(path), c.stands);
    ASSERT_EQ(append_whole(path, "next"), append_result::appended);
    EXPECT_EQ(read_file(path), (c.cut ? before : before + prefix) + "next");
    EXPECT_FALSE(holds_unfinished_note(path));
  }
}

}  // namespace
}  // namespace tolvar
