// Arbitrary bytes as an inbound packet file, handled by the whole receive
// pass against a scratch node with a registry, a systems list, game inbound
// files and a decoder. Whatever the bytes, every file the pass appends to
// must stay whole, its log must end with its own last entry, and nothing
// outside the node may change. A codec's failure never delivers: every
// record the pass adds is a plain packet's text, the working decoder's
// output or a join notice. No line of the log begins with a packet's bytes:
// each is empty or begins with one of the program's own texts, and no
// control byte stands in it but its line end.
//
// One input in five is handled as on a full disk: the game inbound file,
// P1.NET and the systems list start near 1900 bytes, under a file-size limit
// a little above that, taken from the input, so that appends fail part-way
// at varying points. The files must stay whole all the same. (The log may
// then lose its last entries, which it does without a word.)

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frame/event_log.h"
#include "frame/messages.h"
#include "frame/run_end.h"
#include "frame/version.h"
#include "fuzz/harness.h"
#include "games/game_records.h"
#include "games/game_registry.h"
#include "games/join_notice.h"
#include "games/systems_list.h"
#include "packets/packet_format.h"
#include "receive/inbound_processor.h"
#include "receive/undelivered.h"
#include "support/appended_files.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/test_codec.h"
#include "support/test_packet.h"

namespace {

using namespace tolvar;
using namespace tolvar::fuzz;
using namespace tolvar::testing;

const char* const GAME_FILES[] = {"games/chess.in", "games/go.in", "games/ludo.in"};
const char* const SYSTEMS_LISTS[] = {"net/GBoard.NET", "net/GDICE.NET"};

constexpr std::size_t FULL_DISK_FILL = 1900;

// Whole entries, one after another, until the file is near the limit.
void fill(const std::string& path, std::string bytes, const std::string& entry) {
  while (bytes.size() < FULL_DISK_FILL) bytes += entry;
  write_file(path, bytes);
}

const std::string EARLIER_LIST = systems_list_line(5) + systems_list_line(7);

void fill_near_the_limit() {
  fill(node().path("games/chess.in"), format_record("old"), format_record("an earlier record..."));
  fill(node().path("net/P1.NET"), "", test_packet().bytes());
  fill(node().path("net/GBoard.NET"), EARLIER_LIST, systems_list_line(9));
}

void lay_out_node() {
  const std::string games = node().games_dir();
  node().write_registry("; games of the scratch node\r\n" +
                        lay_out_registry_record("Chess", "Board", "11", games + "chess.in") +
                        lay_out_registry_record("Go", "Board", "01", games + "go.in") +
                        "; a game whose inbound file's folder is missing\r\n" +
                        lay_out_registry_record("Hex", "Grid", "00", games + "missing/hex.in") +
                        lay_out_registry_record("Ludo", "Dice", "11", games + "ludo.in"));
  write_file(node().path("net/GBoard.NET"), EARLIER_LIST);
  write_file(node().path("games/chess.in"), format_record("old"));
  // Key 5 decodes by adding to the text; key 6 removes the work file; key
  // 65535 writes a result and fails; every other key has no decoder.
  place_test_program(node().path("GDE5.EXE"), codec("text decoded\nappend"));
  place_test_program(node().path("GDE6.EXE"), codec("remove"));
  place_test_program(node().path("GDE-1.EXE"), codec("text not the move\nwrite\nexit 1"));
}

void check_files() {
  for (const char* name : GAME_FILES) {
    if (auto flaw = game_file_flaw(read_file(node().path(name)))) {
      violated(std::string(name) + ": " + *flaw, read_file(node().path(name)));
    }
  }
  if (file_exists(node().path("games/missing"))) violated("a missing folder was created");
  if (auto flaw = packet_file_flaw(read_file(node().path("net/P1.NET")))) {
    violated("P1.NET: " + *flaw, read_file(node().path("net/P1.NET")));
  }
  for (const char* name : SYSTEMS_LISTS) {
    if (auto flaw = systems_list_flaw(read_file(node().path(name)))) {
      violated(std::string(name) + ": " + *flaw, read_file(node().path(name)));
    }
  }
  // The work file goes on every way out.
  if (file_exists(node().path("P1.XXX"))) violated("P1.XXX left behind");
}

// What a pass leaves in the network's own folder: the journal, the
// undelivered file, a damaged rest, its progress. Each input starts without
// them, as on a node that never received anything.
void clear_kept_files() { node().forget_what_was_received(); }

// Every packet of the input is handled or kept: each whole packet gets its
// one notice in the log, every packet kept as undelivered is one of the
// input's game-data packets byte for byte, and the rest from a damaged
// packet on is kept whole in a file of its own.
void check_every_packet_is_accounted_for(const std::string& input, const std::string& log_before,
                                         int status) {
  std::size_t whole = 0;
  std::optional<std::size_t> damaged_at;
  std::multiset<std::string> game_data;
  for (std::size_t offset = 0; offset < input.size();) {
    taken_packet taken = take_packet(input, offset, packet_layout::inbound);
    if (taken.damage != packet_damage::none) {
      damaged_at = offset;
      break;
    }
    ++whole;
    if (is_game_data(taken.value.game.request) || taken.value.game.request == REQ_ASK)
      game_data.insert(input.substr(offset, taken.next - offset));
    offset = taken.next;
  }
  std::string log = read_file(node().log_path()).substr(log_before.size());
  std::size_t notices = 0;
  for (std::size_t at = log.find(RECEIVING_TEXT); at != std::string::npos;
       at = log.find(RECEIVING_TEXT, at + 1)) {
    ++notices;
  }
  if (notices != whole) violated("a whole packet was not logged exactly once", log);
  std::string kept = read_file(node().undelivered_path());
  for (std::size_t offset = 0; offset < kept.size();) {
    taken_packet taken = take_packet(kept, offset, packet_layout::inbound);
    if (taken.damage != packet_damage::none)
      violated("the undelivered file is not whole packets", kept);
    auto found = game_data.find(kept.substr(offset, taken.next - offset));
    if (found == game_data.end()) violated("a kept packet is none of the input's game data", kept);
    game_data.erase(found);
    offset = taken.next;
  }
  if (damaged_at && read_file(node().network_folder() + std::string(DAMAGED_FILE_PREFIX) +
                              "0-INBOUND.PKT") != input.substr(*damaged_at)) {
    violated("the damaged rest of the input was not kept whole", input.substr(*damaged_at));
  }
  if (status != 0) violated("a pass that kept everything did not end with status 0");
}

// The records of every game file, to tell what a pass added.
std::vector<std::vector<std::string>> game_records_now() {
  std::vector<std::vector<std::string>> all;
  for (const char* name : GAME_FILES) {
    all.push_back(records_of(read_file(node().path(name))).value_or(std::vector<std::string>{}));
  }
  return all;
}

// What a record delivered from the input may be: the text of a plain
// game-data packet, or what the working decoder (key 5) makes of one. A
// failed, missing or result-less decoder delivers nothing.
std::multiset<std::string> deliverable_texts(const std::string& input) {
  std::multiset<std::string> texts;
  for (std::size_t offset = 0; offset < input.size();) {
    taken_packet taken = take_packet(input, offset, packet_layout::inbound);
    if (taken.damage != packet_damage::none) break;
    const packet& value = taken.value;
    if (is_game_data(value.game.request)) {
      if (value.game.encode_key == 0) texts.insert(value.text);
      if (value.game.encode_key == 5) {
        std::string decoded = value.text + "decoded";
        texts.insert(decoded.substr(0, decoded.find('\0')));
      }
    }
    offset = taken.next;
  }
  return texts;
}

void check_only_sound_results_delivered(const std::string& input,
                                        const std::vector<std::vector<std::string>>& before) {
  std::multiset<std::string> allowed = deliverable_texts(input);
  std::vector<std::vector<std::string>> after = game_records_now();
  for (std::size_t file = 0; file < after.size(); ++file) {
    for (std::size_t at = std::min(before[file].size(), after[file].size());
         at < after[file].size(); ++at) {
      const std::string& record = after[file][at];
      auto found = allowed.find(record);
      if (found != allowed.end()) {
        allowed.erase(found);
      } else if (!read_join_notice(record)) {
        violated(
            "a record that no packet's text or working decoder gave: a codec failure "
            "delivered",
            record);
      }
    }
  }
}

// The run's part of the log, line by line: a line the program writes begins
// with its own text, so one that begins otherwise, or a control byte inside
// a line, is a packet's bytes speaking in the log's voice.
void check_no_line_begins_with_packet_bytes(const std::string& log_before) {
  // Every line the program writes begins with the error prefix, the abort
  // line, or the fixed start of one of its texts without a code.
  static const std::vector<std::string_view> OWN_STARTS = [] {
    std::vector<std::string_view> starts = {ERROR_PREFIX_OPEN, ABORT_TEXT};
    for (const plain_text& plain : PLAIN_MESSAGES) {
      if (!fixed_start(plain.text).empty()) starts.push_back(fixed_start(plain.text));
    }
    return starts;
  }();
  std::string log = read_file(node().log_path());
  if (log.compare(0, log_before.size(), log_before) != 0) return;  // check_log reports it
  std::string_view rest = std::string_view(log).substr(log_before.size());
  while (!rest.empty()) {
    std::size_t end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
    for (char c : line) {
      if (static_cast<unsigned char>(c) < 32 || c == 127) {
        violated("a control byte inside a log line", std::string(line));
      }
    }
    if (line.empty()) continue;
    bool own = false;
    for (std::string_view start : OWN_STARTS) own = own || line.substr(0, start.size()) == start;
    if (!own)
      violated("a log line that begins with no text of the program's own", std::string(line));
  }
}

std::optional<rlim_t> file_size_limit_for(const std::uint8_t* data, std::size_t size) {
  if (size % 5 != 4) return std::nullopt;
  return FULL_DISK_FILL + data[size - 1] % 100;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  node().reset();
  ::unlink(node().path("P1.XXX").c_str());
  clear_kept_files();
  lay_out_node();
  std::optional<rlim_t> limit = file_size_limit_for(data, size);
  if (limit) fill_near_the_limit();
  std::string inbound = node().path("INBOUND.PKT");
  write_file(inbound, bytes);
  std::string outside = node().outside_snapshot();
  std::string log_before = "\r\n" + format_start_line(VERSION, {12, 0, 0});
  write_file(node().log_path(), log_before);
  std::vector<std::vector<std::string>> records_before = game_records_now();

  bool ended = false;
  int status = 0;
  try {
    std::optional<scoped_file_size_limit> limited;
    if (limit) limited.emplace(*limit);
    status = process_inbound(0, inbound);
  } catch (const run_ended&) {
    ended = true;
  }
  // On a full disk the log and the undelivered file may lose what does not
  // fit (said with status 2); elsewhere nothing may be missing.
  if (!limit && !ended) check_every_packet_is_accounted_for(bytes, log_before, status);
  if (limit) {
    check_log_prefix(log_before);
  } else {
    check_log(log_before, ended, "\r\n");
  }
  check_files();
  check_only_sound_results_delivered(bytes, records_before);
  if (!limit) check_no_line_begins_with_packet_bytes(log_before);
  if (read_file(inbound) != bytes) violated("the inbound file changed");
  check_outside_untouched(outside);
  return 0;
}
