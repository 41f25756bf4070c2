/*
 * Turns arbitrary bytes into text for people or scripts, and words counts, dates and request
 * codes. The two byte writers work differently: escaped_preview handles each byte alone through
 * escape_byte, while json_string first asks utf8_sequence how many bytes belong together and
 * copies multi-byte sequences whole. No state is kept between calls.
 */
#include "tools/text_forms.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "frame/utc_time.h"
#include "packets/packet_format.h"

namespace tolvar::tools {
namespace {

bool is_printable(unsigned char c) { return c >= 0x20 && c < 0x7f; }

std::string hex_escape(const char* format, unsigned char c) {
  // The longest result in use is four characters and a NUL, as in \x1b, so eight bytes hold it;
  // snprintf would cut a longer one short.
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

bool continuation(std::string_view bytes, std::size_t at) {
  return at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xc0) == 0x80;
}

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there
// begins none (overlong forms, surrogates and values past U+10FFFF are not
// valid).
std::size_t utf8_sequence(std::string_view bytes, std::size_t at) {
  unsigned char lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return 1;
  std::size_t length;
  // Narrowing the second byte is enough to reject bad values: ED A0 80 would be the surrogate
  // U+D800, but after ED the second byte may reach only 0x9f, so the result is 0.
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  // C0 and C1 could begin only overlong forms, so they end in the last else, with stray
  // continuation bytes and F5 to FF.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (at + 1 >= bytes.size()) return 0;
  unsigned char second = static_cast<unsigned char>(bytes[at + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!continuation(bytes, at + i)) return 0;
  }
  return length;
}

const char HEX[] = "0123456789abcdef";

void append_unicode_escape(std::string& out, unsigned value) {
  out += "\\u";
  // Four digits, highest first: 0xdcff is shifted by 12, 8, 4 and 0 to give d, c, f, f.
  for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(value >> shift) & 0xf];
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
  std::string out = "\"";
  for (std::size_t at = 0; at < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[at]);
    std::size_t length = utf8_sequence(bytes, at);
    if (length == 0) {
      append_unicode_escape(out, 0xdc00 + c);
      ++at;
      continue;
    }
    if (length > 1) {
      out.append(bytes.substr(at, length));
      at += length;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          append_unicode_escape(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++at;
  }
  out += '"';
  return out;
}

std::string indented_lines(std::string_view text, std::string_view margin) {
  // For a margin of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, which makes
  // the bare margin empty.
  std::string_view bare_margin = margin.substr(0, margin.find_last_not_of(' ') + 1);
  std::string lines;
  std::size_t at = 0;
  while (at < text.size()) {
    // A last line without LF ends at text.size(). Moving to end + 1 then stops the loop, and "a\n"
    // gives one line with no empty one after it.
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
  // "YYYY-MM-DDThh:mm:ss.mmmZ" shown as "YYYY-MM-DD hh:mm:ss UTC".
  std::string iso = iso_utc_time(std::uint64_t{seconds} * 1000);
  return iso.substr(0, 10) + " " + iso.substr(11, 8) + " UTC";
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
