/*
 * Lays notes out as checked slot images and picks, from a file's bytes, the newest slot that
 * proves whole. The check is computed last when laying out and compared before a note is given out
 * when reading, so a half-stored slot counts as absent. Both sides share the offsets below, and
 * the file itself is left to the caller.
 */
#include "receive/progress_slots.h"

#include "frame/append.h"
#include "frame/byte_order.h"

namespace tolvar {
namespace {

constexpr std::size_t CHECK_AT = 0;
constexpr std::size_t SEQUENCE_AT = 8;
constexpr std::size_t LENGTH_AT = 16;
static_assert(LENGTH_AT + 4 == SLOT_HEAD_SIZE, "the note follows its length");

void put_u64le(std::string& out, std::uint64_t value) {
  put_u32le(out, static_cast<std::uint32_t>(value));
  put_u32le(out, static_cast<std::uint32_t>(value >> 32));
}

std::uint64_t get_u64le(std::string_view bytes, std::size_t at) {
  return get_u32le(bytes, at) | (std::uint64_t{get_u32le(bytes, at + 4)} << 32);
}

// The slot at `slot` of `file`, when it is whole.
std::optional<slot_found> whole_slot(std::string_view file, std::size_t slot) {
  if (file.size() < slot_offset(slot) + SLOT_HEAD_SIZE) return std::nullopt;
  std::string_view bytes = file.substr(slot_offset(slot), PROGRESS_SLOT_SIZE);
  const std::uint32_t length = get_u32le(bytes, LENGTH_AT);
  const std::uint64_t sequence = get_u64le(bytes, SEQUENCE_AT);
  // The length is bounded before it is added or used to cut the view, so damaged bytes cannot lead
  // past the slot. A slot of zero bytes is refused on its sequence.
  if (sequence == 0 || length == 0 || length > LONGEST_SLOT_NOTE ||
      bytes.size() < SLOT_HEAD_SIZE + length ||
      entry_check(bytes.substr(SEQUENCE_AT, SLOT_HEAD_SIZE - SEQUENCE_AT + length)) !=
          get_u64le(bytes, CHECK_AT)) {
    return std::nullopt;
  }
  return slot_found{slot, sequence, bytes.substr(SLOT_HEAD_SIZE, length)};
}

}  // namespace

void lay_out_slot(std::string& out, std::uint64_t sequence, std::string_view note) {
  out.clear();
  put_u64le(out, 0);  // the check, once what it covers is laid out
  put_u64le(out, sequence);
  put_u32le(out, static_cast<std::uint32_t>(note.size()));
  out.append(note);
  const std::uint64_t check = entry_check(std::string_view(out).substr(SEQUENCE_AT));
  for (std::size_t i = 0; i < 8; ++i) out[CHECK_AT + i] = static_cast<char>(check >> (8 * i));
}

std::optional<slot_found> latest_slot(std::string_view file) {
  std::optional<slot_found> latest;
  for (std::size_t slot = 0; slot < PROGRESS_SLOTS; ++slot) {
    std::optional<slot_found> found = whole_slot(file, slot);
    // Equal sequences leave slot 0 chosen. With 7 in slot 0 and 8 in slot 1, slot 1 is taken; were
    // slot 1 torn, 7 would stand.
    if (found && (!latest || found->sequence > latest->sequence)) latest = found;
  }
  return latest;
}

}  // namespace tolvar
