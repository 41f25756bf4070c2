#pragma once
// What tolvar-dump shows of a file: every packet of a packet file, or every
// record of a game inbound file, and every problem met on the way. The file
// is only read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "packets/packet_format.h"

namespace tolvar::tools {

enum class dump_format { text, json };

struct dump_style {
  dump_format format = dump_format::text;
  // How many bytes of each text or record to show: text shows a short escaped
  // preview by default; JSON carries the whole data, escaped so that it reads
  // back to the same bytes, unless a preview is asked for.
  std::optional<std::size_t> preview;
};

struct dump_report {
  std::string output;  // the listing, in the chosen format
  std::size_t items = 0;
  std::size_t problems = 0;
};

// Whether a file is named like a P1.NET (in any case), which carries a node
// list after the network header of every broadcast.
bool named_like_outbound_file(const std::string& path);

// `reading`, when not empty, says first why the file is read as it is.
dump_report dump_packets(const std::string& name, std::string_view bytes, packet_layout layout,
                         const dump_style& style, const std::string& reading = "");

dump_report dump_game_records(const std::string& name, std::string_view bytes,
                              const dump_style& style, const std::string& reading = "");

// How a packet file given without a layout is read: by the layout whose
// lengths add up to the whole file when only one of them does, otherwise by
// its name. `why` says what decided it when the content did.
struct layout_guess {
  packet_layout layout = packet_layout::inbound;
  std::string why;
};
layout_guess guess_layout(const std::string& name, std::string_view bytes);

}  // namespace tolvar::tools
