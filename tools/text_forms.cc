#include "tools/text_forms.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "packets/packet_format.h"

namespace tolvar::tools {
namespace {

bool is_printable(unsigned char c) { return c >= 0x20 && c < 0x7f; }

std::string hex_escape(const char* format, unsigned char c) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, format, static_cast<unsigned>(c));
  return escaped;
}

// The escapes that C and JSON share; every other byte outside printable
// ASCII is written with `other_format`.
std::string escape_byte(unsigned char c, const char* other_format) {
  switch (c) {
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    case '\\':
      return "\\\\";
    case '"':
      return "\\\"";
  }
  if (is_printable(c)) return std::string(1, static_cast<char>(c));
  return hex_escape(other_format, c);
}

}  // namespace

std::string escaped_preview(std::string_view bytes, std::size_t limit) {
  std::string preview;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    preview += escape_byte(static_cast<unsigned char>(bytes[i]), "\\x%02x");
  }
  if (bytes.size() > limit) preview += "...";
  return preview;
}

std::string json_string(std::string_view bytes) {
  std::string quoted = "\"";
  for (char c : bytes) quoted += escape_byte(static_cast<unsigned char>(c), "\\u%04x");
  quoted += '"';
  return quoted;
}

std::string indented_lines(std::string_view text, std::string_view margin) {
  std::string_view bare_margin = margin.substr(0, margin.find_last_not_of(' ') + 1);
  std::string lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.append(line.empty() ? bare_margin : margin);
    lines.append(line);
    lines += '\n';
    at = end + 1;
  }
  return lines;
}

std::string counted(std::size_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string utc_date(std::uint32_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (::gmtime_r(&time, &parts) == nullptr) return "?";
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return date;
}

const char* request_meaning(std::uint16_t request) {
  switch (request) {
    case REQ_ASK:
      return "join request";
    case REQ_ACCEPTED:
      return "reply: accepted";
    case REQ_FAILED:
      return "reply: refused";
    case REQ_ALREADY_IN:
      return "reply: listed already";
  }
  return "game data";
}

}  // namespace tolvar::tools
