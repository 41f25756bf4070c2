// The game tables' readers over arbitrary file contents: the same bytes are
// read as the game registry and as a game's systems list. Loading, the
// membership test and appending must agree with one another, a node once
// listed is never lost, and a registry lookup gives whole lines of the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/lines.h"
#include "frame/run_end.h"
#include "fuzz/harness.h"
#include "games/game_registry.h"
#include "games/systems_list.h"
#include "support/files.h"

namespace {

using namespace tolvar;
using namespace tolvar::fuzz;
using namespace tolvar::testing;

bool contains(const std::vector<std::uint16_t>& nodes, std::uint16_t node) {
  return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

// The nodes systems_list_nodes finds in the text are the yardstick; loading, membership and
// appending are each held against them. The append comes last because it changes the file the
// other checks read.
void check_systems_list(const std::string& text, std::uint16_t probe) {
  std::string net_dir = node().net_dir();
  write_file(net_dir + "GBOARD.NET", text);

  std::vector<std::uint16_t> lines = systems_list_nodes(text);
  // A marker value, so that a load that finds no list can be seen to leave the caller's count
  // untouched.
  std::uint16_t count = 0xBEEF;
  std::optional<std::vector<std::uint16_t>> loaded = load_systems_list(net_dir, "BOARD", count);
  if (lines.empty()) {
    if (loaded || count != 0xBEEF) violated("a list without lines was loaded");
  } else {
    if (!loaded || *loaded != lines) violated("the loaded list differs from its lines", text);
    if (count != lines.size()) violated("the count differs from the list", text);
  }

  // The probe may or may not be listed; 0 and 65535 are the ends of the 16-bit range.
  for (std::uint16_t node_number : {probe, std::uint16_t{0}, std::uint16_t{65535}}) {
    if (is_in_systems_list(node_number, "BOARD", net_dir) != contains(lines, node_number)) {
      violated("the membership test disagrees with the list", text);
    }
  }
  for (std::uint16_t listed : lines) {
    if (!is_in_systems_list(listed, "BOARD", net_dir)) violated("a listed node is not found", text);
  }

  // The node is added without asking whether it is listed, so a duplicate is expected: 5, 7 with
  // probe 7 must become 5, 7, 7.
  add_to_systems_list(probe, "BOARD", net_dir);
  std::vector<std::uint16_t> grown = lines;
  grown.push_back(probe);
  std::string after = read_file(net_dir + "GBOARD.NET");
  if (after.compare(0, text.size(), text) != 0)
    violated("appending changed the list's bytes", after);
  // Reading the whole file back also shows a new node run together with an unfinished last line,
  // such as 5 and 9 read as 59.
  if (systems_list_nodes(after) != grown) {
    violated("appending a node lost or changed the nodes listed before", after);
  }
}

// The first two values of the text, as a lookup would name them: the query
// most likely to match a record of this very registry.
std::pair<std::string, std::string> first_two_values(const std::string& text) {
  registry_reader reader(text);
  registry_record record;
  if (!reader.next(record)) return {};
  // A record of one line has no game type to ask for, so the query uses an empty one.
  return {std::string(record.game_id()),
          record.line_count > 1 ? std::string(record.game_type()) : std::string()};
}

std::string upper_cased(std::string text) {
  upcase(text);
  return text;
}

// An ID or type that does not fit its field cannot be looked up and is skipped. The first lookup
// upper-cases the caller's fields in place, so the second one starts from names already in upper
// case.
void check_lookup(const std::string& text, const std::string& id, const std::string& type) {
  name_field id_field{}, type_field{};
  if (!set_field_string(id_field, id) || !set_field_string(type_field, type)) return;

  std::optional<std::string> inbound =
      find_game(id_field, type_field, registry_field::inbound_file).value;
  if (field_string(id_field) != upper_cased(id) || field_string(type_field) != upper_cased(type)) {
    violated("the lookup did not upper-case the caller's ID and type", id + "/" + type);
  }
  std::optional<std::string> flags =
      find_game(id_field, type_field, registry_field::req_flags).value;
  // Both lookups name the same game, so they must find the same record or none.
  if (inbound.has_value() != flags.has_value()) {
    violated("a record gave its game inbound file but not its REQ flags, or the other way", text);
  }
  for (const std::optional<std::string>& value : {inbound, flags}) {
    if (!value) continue;
    // The explicit length of 2 keeps the NUL in the set of characters searched for.
    if (value->find_first_of(std::string("\r\0", 2)) != std::string::npos) {
      violated("a looked-up value holds a CR or NUL", *value);
    }
    if (text.find(*value) == std::string::npos)
      violated("a looked-up value is not in the file", *value);
  }
}

void check_registry(const std::string& text) {
  node().write_registry(text);
  auto [id, type] = first_two_values(text);
  check_lookup(text, id, type);
  // This fixed pair tests the upper-casing on every registry, even one whose first record gives
  // empty names.
  check_lookup(text, "Chess", "board");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  node().reset();
  std::string outside = node().outside_snapshot();
  std::string log_before = read_file(node().log_path());

  // The first two bytes, low byte first, also serve as the probe: a file starting "12" gives
  // 0x3231, or 12849. Shorter inputs use 7.
  std::uint16_t probe = size >= 2 ? static_cast<std::uint16_t>(data[0] | (data[1] << 8)) : 7;
  bool ended = false;
  try {
    // If the systems list check ends the run, the registry check is skipped for this input, and
    // check_log is told that the run ended.
    check_systems_list(bytes, probe);
    check_registry(bytes);
  } catch (const run_ended&) {
    ended = true;
  }
  check_log(log_before, ended, "\r\n");
  check_outside_untouched(outside);
  return 0;
}
