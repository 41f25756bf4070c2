#pragma once
// The layout of a progress file (receive/receive_progress.h): two slots,
// each holding one note with a sequence number and a check, stored by turns.
// A note being stored when the run is killed (into a shared mapping of the
// file, or by a write when it cannot be mapped) is torn at most in its own
// slot, and the other slot still holds the note before it whole. The note to
// go by is the whole one with the higher sequence.
//
//   offset 0                    slot 0
//   offset PROGRESS_SLOT_SIZE   slot 1
//
// Each slot, its numbers least-significant byte first:
//
//   0   8 bytes   check: entry_check (frame/append.h) of bytes 8 to 20 + length
//   8   8 bytes   sequence: 1 for a progress's first note, one more for each after it
//   16  4 bytes   length of the note, at most LONGEST_SLOT_NOTE
//   20  length    the note
//
// What stands behind the note in its slot is never read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvar {

inline constexpr std::size_t PROGRESS_SLOT_SIZE = 4096;
inline constexpr std::size_t PROGRESS_SLOTS = 2;
inline constexpr std::size_t PROGRESS_FILE_SIZE = PROGRESS_SLOT_SIZE * PROGRESS_SLOTS;
inline constexpr std::size_t SLOT_HEAD_SIZE = 8 + 8 + 4;
inline constexpr std::size_t LONGEST_SLOT_NOTE = PROGRESS_SLOT_SIZE - SLOT_HEAD_SIZE;

// The offset of slot `slot` in the file.
constexpr std::size_t slot_offset(std::size_t slot) { return slot * PROGRESS_SLOT_SIZE; }

// Lays out in `out` (replacing what it held, keeping its room) the bytes to
// store at a slot's offset: `note`, of at most LONGEST_SLOT_NOTE bytes, with
// `sequence`.
void lay_out_slot(std::string& out, std::uint64_t sequence, std::string_view note);

struct slot_found {
  std::size_t slot = 0;
  std::uint64_t sequence = 0;
  std::string_view note;  // within the bytes given to latest_slot
};

// The whole slot with the higher sequence among the first bytes of a
// progress file (PROGRESS_FILE_SIZE of them, or fewer when it is shorter);
// nothing when neither slot is whole.
std::optional<slot_found> latest_slot(std::string_view file);

}  // namespace tolvar
