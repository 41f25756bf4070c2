/*
 * Walks the bytes of files that grow by appending and stops at the first place where they are no
 * longer whole entries. For packets and game records one pass collects both the entries and an
 * optional flaw, and the public functions hand out one half of that: the flaw alone, or the
 * entries when there is no flaw. Being readable is not enough for a game record or a systems list
 * line: it is formatted again and must match the bytes at its own offset.
 */
#include "support/appended_files.h"

#include "frame/numbers.h"
#include "games/game_records.h"
#include "games/systems_list.h"

namespace tolvar::testing {
namespace {

std::string at(std::size_t offset) { return " at offset " + std::to_string(offset); }

struct packet_file {
  std::vector<packet> packets;
  std::optional<std::string> flaw;
};

packet_file read_packet_file(std::string_view bytes) {
  packet_file file;
  // The step is taken inside the loop, from where the last packet ended. Empty input never enters
  // it and so counts as a whole file with no packets.
  for (std::size_t offset = 0; offset < bytes.size();) {
    taken_packet taken = take_packet(bytes, offset, packet_layout::outbound);
    if (taken.damage != packet_damage::none) {
      file.flaw = describe(taken.damage) + at(offset);
      break;
    }
    file.packets.push_back(std::move(taken.value));
    offset = taken.next;
  }
  return file;
}

struct game_file {
  std::vector<std::string> records;
  std::optional<std::string> flaw;
};

game_file read_game_file(std::string_view bytes) {
  game_file file;
  game_records read = read_game_records(bytes);
  for (game_record& record : read.records) {
    // A record the reader takes may still not be one the program writes (a
    // leading zero in its length, for one).
    if (bytes.substr(record.offset).rfind(format_record(record.data), 0) != 0) {
      file.flaw = "a record not laid out as the program lays one out" + at(record.offset);
      return file;
    }
    file.records.push_back(std::move(record.data));
  }
  // The reader's own problem comes last, because a badly laid out record before it has already
  // returned.
  if (!read.problem.empty()) file.flaw = read.problem + at(read.problem_offset);
  return file;
}

}  // namespace

std::optional<std::string> packet_file_flaw(std::string_view bytes) {
  return read_packet_file(bytes).flaw;
}

std::optional<std::string> game_file_flaw(std::string_view bytes) {
  return read_game_file(bytes).flaw;
}

std::optional<std::string> systems_list_flaw(std::string_view bytes) {
  systems_list_reader reader(bytes);
  for (std::string_view line; reader.next(line);) {
    std::string written = systems_list_line(read_number(line));
    // rfind from position 0 can match only at the start, so this asks whether the rest of the file
    // begins with the rewritten line.
    if (bytes.substr(reader.line_offset()).rfind(written, 0) != 0) {
      return "a line not written as the program writes one" + at(reader.line_offset());
    }
  }
  return std::nullopt;
}

std::optional<std::vector<packet>> packets_of(std::string_view bytes) {
  packet_file file = read_packet_file(bytes);
  if (file.flaw) return std::nullopt;
  // A member of a local is not moved implicitly on return; without std::move the packets would be
  // copied.
  return std::move(file.packets);
}

std::optional<std::vector<std::string>> records_of(std::string_view bytes) {
  game_file file = read_game_file(bytes);
  if (file.flaw) return std::nullopt;
  return std::move(file.records);
}

}  // namespace tolvar::testing
