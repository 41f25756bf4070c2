#pragma once
// The records of a game registry (Games.xtr) as the program's lookup takes
// them: four lines each (game ID, game type, REQ flags, game inbound file),
// lines that begin with ';' skipped wherever they stand, lines ended by CR LF.
// Each line keeps the number it has in an editor, for reports.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvar::tools {

struct registry_line {
  std::size_t number = 0;  // 1-based, counted by line feeds as an editor counts
  std::string text;
};

struct registry_record {
  // Up to four lines; fewer only for a last record that the file cuts short.
  std::vector<registry_line> lines;
  bool complete() const { return lines.size() == 4; }
  const std::string& game_id() const { return lines[0].text; }
  const std::string& game_type() const { return lines[1].text; }
  const std::string& req_flags() const { return lines[2].text; }
  const std::string& inbound_file() const { return lines[3].text; }
};

std::vector<registry_record> read_registry_records(std::string_view text);

// One registry record as the registry holds it: ID, type, REQ flags and the
// game inbound file's path, each followed by CR LF.
std::string lay_out_registry_record(const std::string& game_id, const std::string& game_type,
                                    const std::string& req_flags, const std::string& inbound_file);

}  // namespace tolvar::tools
