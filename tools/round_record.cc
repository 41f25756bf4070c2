/*
 * Turns round entries into bytes and back, and sorts packets by what became of them. lay_out_round
 * writes one entry's fields in a fixed order behind a tag and a length; read_rounds walks a string
 * of such entries, and read_entry takes the fields back in the same order, so a field added or
 * moved on one side must change on the other. outcome_of judges a logged packet by its outcome and
 * codes.
 */
#include "tools/round_record.h"

#include <algorithm>

#include "frame/byte_order.h"
#include "frame/messages.h"

namespace tolvar::tools {
namespace {

// The length goes into a single byte, so the bound must not pass 255. Cutting first keeps the
// length equal to the bytes that follow.
void put_short_string(std::string& out, std::string_view text, std::size_t bound) {
  text = text.substr(0, bound);
  out.push_back(static_cast<char>(text.size()));
  out.append(text);
}

// Reads the entry's fields in order; any read past the end spoils it.
class entry_reader {
 public:
  explicit entry_reader(std::string_view bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  bool at_end() const { return at_ == bytes_.size(); }

  // take has already moved at_ past the bytes, so the value lies behind it. Once the entry is
  // spoilt, every read gives 0.
  std::uint8_t u8() { return take(1) ? get_u8(bytes_, at_ - 1) : 0; }
  std::uint16_t u16() { return take(2) ? get_u16le(bytes_, at_ - 2) : 0; }
  std::uint32_t u32() { return take(4) ? get_u32le(bytes_, at_ - 4) : 0; }
  std::string short_string(std::size_t bound) {
    std::size_t length = u8();
    if (length > bound || !take(length)) {
      ok_ = false;
      return {};
    }
    return std::string(bytes_.substr(at_ - length, length));
  }
  // Whether `count` items of at least `each` bytes can still be there.
  bool room_for(std::uint64_t count, std::size_t each) {
    // The product is made in 64 bits, so a 32-bit count times a small size cannot wrap. Asking
    // before a loop keeps a false count from growing a vector past what the bytes could hold.
    if (count * each > bytes_.size() - at_) ok_ = false;
    return ok_;
  }

 private:
  bool take(std::size_t count) {
    // Compares with what is left instead of adding to at_, which could wrap. at_ never passes the
    // end, so the difference is never negative, and a false ok_ stays false.
    if (!ok_ || count > bytes_.size() - at_) {
      ok_ = false;
      return false;
    }
    at_ += count;
    return true;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// The fixed fields and one length byte for each of three empty strings, 17 bytes together. With 40
// bytes left, a count of 3 packets is refused at once, since they need 51.
constexpr std::size_t SMALLEST_PACKET = 2 + 2 + 2 + 2 + 4 + 1 + 1 + 1 + 1 + 1;

bool read_entry(std::string_view body, round_entry& round) {
  entry_reader in(body);
  round.number = in.u32();
  round.host_run = in.u32();
  round.round_of_run = in.u16();
  std::uint16_t nodes = in.u16();
  if (!in.room_for(nodes, 2)) return false;
  for (std::uint16_t i = 0; i < nodes; ++i) round.nodes.push_back(in.u16());
  round.packets_left_out = in.u32();
  std::uint32_t packets = in.u32();
  if (!in.room_for(packets, SMALLEST_PACKET)) return false;
  for (std::uint32_t i = 0; i < packets && in.ok(); ++i) {
    carried_packet packet;
    packet.from = in.u16();
    packet.to = in.u16();
    packet.request = in.u16();
    packet.encode_key = in.u16();
    packet.text_length = in.u32();
    std::uint8_t broadcast = in.u8();
    std::uint8_t outcome = in.u8();
    if (broadcast > 1 || outcome > static_cast<std::uint8_t>(carried_outcome::unknown)) {
      return false;
    }
    packet.broadcast = broadcast == 1;
    packet.outcome = static_cast<carried_outcome>(outcome);
    packet.game_id = in.short_string(ROUND_NAME_LENGTH);
    packet.game_type = in.short_string(ROUND_NAME_LENGTH);
    packet.codes = in.short_string(ROUND_CODES_LENGTH);
    round.packets.push_back(std::move(packet));
  }
  std::uint16_t runs = in.u16();
  if (!in.room_for(runs, 4)) return false;
  for (std::uint16_t i = 0; i < runs; ++i) round.runs.push_back({in.u16(), in.u16()});
  // Bytes left over spoil an entry as much as missing ones: its length must match its fields
  // exactly.
  return in.ok() && in.at_end();
}

}  // namespace

const char* outcome_name(carried_outcome outcome) {
  switch (outcome) {
    case carried_outcome::delivered:
      return "delivered";
    case carried_outcome::answered:
      return "answered";
    case carried_outcome::kept:
      return "kept";
    case carried_outcome::failed:
      return "failed";
    case carried_outcome::dead_letter:
      return "dead letter";
    case carried_outcome::unknown:
      break;
  }
  return "unknown";
}

carried_outcome outcome_of(const logged_packet& logged) {
  switch (logged.outcome) {
    case packet_outcome::game_data:
      if (logged.codes.empty()) return carried_outcome::delivered;
      // UDL outweighs the other codes: a packet logged with UDL and one more code still counts as
      // kept.
      return std::find(logged.codes.begin(), logged.codes.end(),
                       message_entry(message_code::UDL).code) != logged.codes.end()
                 ? carried_outcome::kept
                 : carried_outcome::failed;
    case packet_outcome::join_granted:
    case packet_outcome::join_refused:
    case packet_outcome::join_already_listed:
      return carried_outcome::answered;
    case packet_outcome::reply_accepted:
    case packet_outcome::reply_refused:
    case packet_outcome::reply_already_in:
      break;
  }
  return carried_outcome::delivered;
}

std::string lay_out_round(const round_entry& round) {
  std::string body;
  put_u32le(body, round.number);
  put_u32le(body, round.host_run);
  put_u16le(body, round.round_of_run);
  std::size_t nodes = std::min<std::size_t>(round.nodes.size(), 0xffff);
  put_u16le(body, static_cast<std::uint16_t>(nodes));
  for (std::size_t i = 0; i < nodes; ++i) put_u16le(body, round.nodes[i]);
  std::size_t packets = std::min(round.packets.size(), ROUND_PACKETS_RECORDED);
  // Adds what is cut here to what was left out before: 10005 packets with 2 already left out are
  // recorded as 7 left out.
  put_u32le(body,
            static_cast<std::uint32_t>(round.packets_left_out + round.packets.size() - packets));
  put_u32le(body, static_cast<std::uint32_t>(packets));
  for (std::size_t i = 0; i < packets; ++i) {
    const carried_packet& packet = round.packets[i];
    put_u16le(body, packet.from);
    put_u16le(body, packet.to);
    put_u16le(body, packet.request);
    put_u16le(body, packet.encode_key);
    put_u32le(body, packet.text_length);
    body.push_back(packet.broadcast ? 1 : 0);
    body.push_back(static_cast<char>(packet.outcome));
    put_short_string(body, packet.game_id, ROUND_NAME_LENGTH);
    put_short_string(body, packet.game_type, ROUND_NAME_LENGTH);
    put_short_string(body, packet.codes, ROUND_CODES_LENGTH);
  }
  std::size_t runs = std::min<std::size_t>(round.runs.size(), 0xffff);
  put_u16le(body, static_cast<std::uint16_t>(runs));
  for (std::size_t i = 0; i < runs; ++i) {
    put_u16le(body, round.runs[i].node);
    put_u16le(body, round.runs[i].exit_status);
  }
  // The bounds above keep an entry well within the limit: 10000 packets of
  // at most 64 bytes, and 65535 nodes and runs of 2 and 4 bytes.
  static_assert(
      ROUND_PACKETS_RECORDED * (SMALLEST_PACKET + 2 * ROUND_NAME_LENGTH + ROUND_CODES_LENGTH) +
              0xffff * 6 + 16 <
          ROUND_ENTRY_LIMIT,
      "a round's entry fits its limit");
  // The length covers the body alone, without the 8 bytes of tag and length, as read_rounds
  // expects.
  std::string entry(ROUND_ENTRY_TAG);
  put_u32le(entry, static_cast<std::uint32_t>(body.size()));
  return entry + body;
}

round_reading read_rounds(std::string_view bytes) {
  round_reading reading;
  std::size_t at = 0;
  constexpr std::size_t HEAD = 8;
  while (at < bytes.size()) {
    std::size_t left = bytes.size() - at;
    if (left < HEAD || bytes.substr(at, 4) != ROUND_ENTRY_TAG) break;
    std::uint32_t length = get_u32le(bytes, at + 4);
    // The test above makes left at least HEAD, so this subtraction cannot wrap.
    if (length > ROUND_ENTRY_LIMIT || length > left - HEAD) break;
    round_entry round;
    if (!read_entry(bytes.substr(at + HEAD, length), round)) break;
    reading.rounds.push_back(std::move(round));
    at += HEAD + length;
  }
  // at moves on only after an entry was read whole, so after a break it still stands at the start
  // of the entry that failed; after a full reading this is 0.
  reading.unread_bytes = bytes.size() - at;
  return reading;
}

}  // namespace tolvar::tools
