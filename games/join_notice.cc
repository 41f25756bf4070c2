#include "games/join_notice.h"

#include "frame/numbers.h"

namespace tolvar {
namespace {

constexpr std::string_view NOTICE_START = "Added: ";
constexpr std::string_view NOTICE_END = "\r\n";

// A decimal as std::to_string writes one: an optional minus, then digits
// without a leading zero, from `lowest` to `highest`. Takes it off the front
// of `text`.
std::optional<long> take_decimal(std::string_view& text, long lowest, long highest) {
  std::size_t at = 0;
  bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  std::size_t digits_start = at;
  long value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - digits_start < 6) {
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  std::size_t digits = at - digits_start;
  if (digits == 0 || (digits > 1 && text[digits_start] == '0') || (negative && value == 0)) {
    return std::nullopt;
  }
  if (negative) value = -value;
  if (value < lowest || value > highest) return std::nullopt;
  text.remove_prefix(at);
  return value;
}

}  // namespace

std::string join_notice_text(std::uint16_t node, std::int16_t net_number) {
  return std::string(NOTICE_START) + std::to_string(node) + "-" + std::to_string(net_number) +
         std::string(NOTICE_END);
}

std::optional<join_notice> read_join_notice(std::string_view data) {
  if (data.substr(0, NOTICE_START.size()) != NOTICE_START) return std::nullopt;
  data.remove_prefix(NOTICE_START.size());
  // The node as written now (0 to 65535), or as notices before wrote nodes
  // of 32768 and up: negative.
  std::optional<long> node = take_decimal(data, -32768, 65535);
  if (!node || data.empty() || data.front() != '-') return std::nullopt;
  data.remove_prefix(1);
  std::optional<long> net = take_decimal(data, -32768, 32767);
  if (!net || data != NOTICE_END) return std::nullopt;
  join_notice notice;
  notice.node = static_cast<std::uint16_t>(*node);
  notice.net_number = static_cast<std::int16_t>(*net);
  return notice;
}

}  // namespace tolvar
