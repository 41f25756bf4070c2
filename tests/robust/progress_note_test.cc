// The progress note as a run that takes it up finds it: one slot torn by a
// kill in the middle of a store, notes of earlier versions, and notes
// written without a mapping when the file's room could not be had. In each,
// the next run of the content leaves every effect once.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "frame/content_digest.h"
#include "receive/progress_slots.h"
#include "receive/receive_progress.h"
#include "support/mixed_inbound.h"
#include "support/node_dir.h"
#include "support/run_program.h"

namespace tolvar {
namespace {

using testing::mixed_inbound;
using testing::node_dir;
using testing::read_file;
using testing::write_file;

class ProgressNote : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::register_chess(node);
    write_file(node.path("in.pkt"), inbound.bytes);
  }
  testing::run_result receive() { return testing::run_tolvar(node.root(), {"in.pkt", ".0"}); }
  // Stopped part way with status 1 (a join's reply cannot be appended), its
  // progress kept; run_tolvar_limited when `limit`.
  void stop_part_way(std::size_t limit = 0) {
    std::filesystem::create_directory(node.packets_path());
    const std::vector<std::string> args = {"in.pkt", ".0"};
    ASSERT_EQ((limit ? testing::run_tolvar_limited(node.root(), limit, args)
                     : testing::run_tolvar(node.root(), args))
                  .exit_status,
              1);
    std::filesystem::remove(node.packets_path());
  }
  std::string progress() const {
    return progress_path(node.network_folder(), digest_of(inbound.bytes));
  }

  node_dir node;
  const mixed_inbound inbound = testing::make_mixed_inbound(20);
};

TEST_F(ProgressNote, ANoteTornInItsSlotGivesWayToTheNoteBeforeIt) {
  stop_part_way();
  std::string file = read_file(progress());
  ASSERT_EQ(file.size(), PROGRESS_FILE_SIZE);
  std::optional<slot_found> latest = latest_slot(file);
  ASSERT_TRUE(latest);
  // What a kill in the middle of the last store leaves: its slot's note
  // only partly stored.
  const std::size_t torn = slot_offset(latest->slot) + SLOT_HEAD_SIZE + latest->note.size() / 2;
  file[torn] = static_cast<char>(file[torn] ^ 0x55);
  write_file(progress(), file);
  ASSERT_TRUE(latest_slot(file));
  EXPECT_NE(latest_slot(file)->slot, latest->slot);
  EXPECT_EQ(receive().exit_status, 0);
  EXPECT_EQ(testing::effects_not_once(node, inbound), "");
}

// A run of the build before the slots, stopped where this build's run
// stopped, left its note at the start of the file with checks of the older
// kind: after an upgrade it is taken up there. A run stopped again after
// one store has stored it in the slot at PROGRESS_SLOT_SIZE and left the
// older note whole; the next run finishes the content.
TEST_F(ProgressNote, ANoteOfTheBuildBeforeTheSlotsIsTakenUp) {
  stop_part_way();
  const std::string older = older_progress_note(read_file(progress()));
  ASSERT_FALSE(older.empty());
  write_file(progress(), older);
  stop_part_way();
  const std::string file = read_file(progress());
  EXPECT_EQ(file.substr(0, older.size()), older);
  EXPECT_EQ(latest_slot(file).value_or(slot_found{}).slot, 1u);
  EXPECT_EQ(receive().exit_status, 0);
  EXPECT_EQ(testing::effects_not_once(node, inbound), "");
  EXPECT_FALSE(testing::file_exists(progress()));
}

// A kill in the middle of that first store leaves a torn slot behind the
// older note: the next run goes by the older note, as before the store.
TEST_F(ProgressNote, AFirstStoreTornBehindTheOlderNoteLeavesTheOlderNoteToGoBy) {
  stop_part_way();
  const std::string file = read_file(progress());
  std::optional<slot_found> latest = latest_slot(file);
  ASSERT_TRUE(latest);
  std::string torn = older_progress_note(file);
  ASSERT_FALSE(torn.empty());
  torn.resize(PROGRESS_SLOT_SIZE, '\0');
  torn += file.substr(slot_offset(latest->slot), PROGRESS_SLOT_SIZE);
  const std::size_t in_note = PROGRESS_SLOT_SIZE + SLOT_HEAD_SIZE + latest->note.size() / 2;
  torn[in_note] = static_cast<char>(torn[in_note] ^ 0x55);
  write_file(progress(), torn);
  ASSERT_FALSE(latest_slot(torn));
  EXPECT_EQ(receive().exit_status, 0);
  EXPECT_EQ(testing::effects_not_once(node, inbound), "");
}

// A note of version 1, older still, is taken as none: every packet is
// handled, though it says the whole content was done in this boot.
TEST_F(ProgressNote, ANoteOfAVersionOlderStillIsTakenAsNone) {
  const std::string size = std::to_string(inbound.bytes.size());
  std::filesystem::create_directories(node.network_folder());
  write_file(progress(), "tolvar-progress 1 " + digest_of(inbound.bytes) + " " + size + " " +
                             current_boot_id() + " " + size + " 0 0 0 0 0 0 0 0 " + size +
                             " 0 0 0\n\n");
  EXPECT_EQ(receive().exit_status, 0);
  EXPECT_EQ(testing::effects_not_once(node, inbound), "");
  EXPECT_FALSE(testing::file_exists(progress()));
}

// Under a file-size limit below the two slots the file's room cannot be
// had: the notes go by writes, and the next run takes them up all the same.
TEST_F(ProgressNote, NotesWrittenWhereTheFileCouldNotBeMappedAreTakenUp) {
  if (!testing::can_limit_file_size()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
  stop_part_way(PROGRESS_FILE_SIZE - 1);
  const std::string file = read_file(progress());
  EXPECT_LT(file.size(), PROGRESS_FILE_SIZE) << "its room was had";
  ASSERT_TRUE(latest_slot(file));
  EXPECT_EQ(receive().exit_status, 0);
  EXPECT_EQ(testing::effects_not_once(node, inbound), "");
}

}  // namespace
}  // namespace tolvar
