#pragma once
// What tolvar-dump shows of a file: every packet of a packet file, or every
// record of a game inbound file, and every problem met on the way. The file
// is only read.

#include <cstddef>
#include <string>
#include <string_view>

#include "packets/packet_format.h"

namespace tolvar::tools {

enum class dump_format { text, json };

struct dump_report {
  std::string output;  // the listing, in the chosen format
  std::size_t items = 0;
  std::size_t problems = 0;
};

// Whether a file is named like a P1.NET (in any case), which carries a node
// list after the network header of every broadcast.
bool named_like_outbound_file(const std::string& path);

dump_report dump_packets(const std::string& name, std::string_view bytes, packet_layout layout,
                         dump_format format);

dump_report dump_game_records(const std::string& name, std::string_view bytes, dump_format format);

}  // namespace tolvar::tools
