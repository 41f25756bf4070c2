#include "games/join_notice.h"

#include "frame/decimal.h"
#include "frame/numbers.h"

namespace tolvar {
namespace {

constexpr std::string_view NOTICE_START = "Added: ";
constexpr std::string_view NOTICE_END = "\r\n";

// A decimal as std::to_string writes one: an optional minus, then digits
// without a leading zero, from `lowest` to `highest`. Takes it off the front
// of `text`.
std::optional<long> take_number_within(std::string_view& text, long lowest, long highest) {
  std::size_t at = 0;
  bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  std::string_view rest = text.substr(at);
  std::optional<std::uint32_t> magnitude = take_decimal<std::uint32_t>(rest);
  std::size_t digits = text.size() - at - rest.size();
  if (!magnitude || (digits > 1 && text[at] == '0') || (negative && *magnitude == 0)) {
    return std::nullopt;
  }
  at += digits;
  long value = negative ? -static_cast<long>(*magnitude) : static_cast<long>(*magnitude);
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
  std::optional<long> node = take_number_within(data, -32768, 65535);
  if (!node || data.empty() || data.front() != '-') return std::nullopt;
  data.remove_prefix(1);
  std::optional<long> net = take_number_within(data, -32768, 32767);
  if (!net || data != NOTICE_END) return std::nullopt;
  join_notice notice;
  notice.node = static_cast<std::uint16_t>(*node);
  notice.net_number = static_cast<std::int16_t>(*net);
  return notice;
}

}  // namespace tolvar
