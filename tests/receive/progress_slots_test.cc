#include "receive/progress_slots.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolvar {
namespace {

// A progress file with `first` stored in slot 0 and `second` in slot 1.
std::string file_of(const std::string& first, const std::string& second) {
  std::string file(PROGRESS_FILE_SIZE, '\0');
  file.replace(slot_offset(0), first.size(), first);
  file.replace(slot_offset(1), second.size(), second);
  return file;
}

std::string slot_of(std::uint64_t sequence, const std::string& note) {
  std::string slot;
  lay_out_slot(slot, sequence, note);
  return slot;
}

TEST(ProgressSlots, TheSlotLaysOutItsCheckSequenceAndLengthLeastSignificantByteFirst) {
  const std::string slot = slot_of(0x0102030405060708, "note");
  ASSERT_EQ(slot.size(), SLOT_HEAD_SIZE + 4);
  EXPECT_EQ(slot.substr(8), std::string("\x08\x07\x06\x05\x04\x03\x02\x01\x04\0\0\0note", 16));
  const std::string file = file_of(slot, "");
  const std::optional<slot_found> found = latest_slot(file);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->slot, 0u);
  EXPECT_EQ(found->sequence, 0x0102030405060708u);
  EXPECT_EQ(found->note, "note");
}

TEST(ProgressSlots, TheWholeSlotWithTheHigherSequenceIsTaken) {
  const std::string older = slot_of(6, "older"), newer = slot_of(7, "newer");
  EXPECT_EQ(latest_slot(file_of(older, newer))->note, "newer");
  EXPECT_EQ(latest_slot(file_of(newer, older))->note, "newer");
  EXPECT_EQ(latest_slot(file_of(newer, older))->slot, 0u);
}

// A kill in the middle of a store leaves any prefix of the new slot over the
// old one's bytes: every such mix, and every byte changed, is not whole, and
// the other slot's note is taken.
TEST(ProgressSlots, ASlotTornAtAnyByteGivesWayToTheOther) {
  const std::string kept = slot_of(6, "the note before"),
                    stored = slot_of(7, "the note being stored");
  const std::string was = slot_of(5, "what the slot held before it, longer than either");
  for (std::size_t cut = 1; cut < stored.size(); ++cut) {
    std::string torn = was;
    torn.replace(0, cut, stored.substr(0, cut));
    const std::string file = file_of(kept, torn);
    const std::optional<slot_found> found = latest_slot(file);
    ASSERT_TRUE(found) << cut;
    EXPECT_EQ(found->note, "the note before") << cut;
  }
  for (std::size_t at = 0; at < stored.size(); ++at) {
    std::string damaged = stored;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    EXPECT_EQ(latest_slot(file_of(damaged, kept))->note, "the note before") << at;
  }
}

TEST(ProgressSlots, AFileWithoutAWholeSlotHoldsNoNote) {
  const std::string whole = slot_of(1, "note");
  const std::string earlier_layout =
      "tolvar-progress 2 digest 100 boot 0 4 0 0 1 2 0 10 77 0 0 0 0\n\n";
  for (const std::string& file :
       {std::string(), std::string(PROGRESS_FILE_SIZE, '\0'), earlier_layout,
        whole.substr(0, whole.size() - 1), slot_of(0, "note"), slot_of(1, "")}) {
    EXPECT_FALSE(latest_slot(file)) << file;
  }
  // A slot 1 cut short by the file's end is not whole either; slot 0 is.
  std::string cut = file_of(whole, slot_of(2, "later"));
  cut.resize(slot_offset(1) + SLOT_HEAD_SIZE + 2);
  EXPECT_EQ(latest_slot(cut)->note, "note");
}

}  // namespace
}  // namespace tolvar
