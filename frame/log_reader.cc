#include "frame/log_reader.h"

#include "frame/messages.h"

namespace tolvar {
namespace {

// The code of a file read whole that cannot be opened, which a first join
// request logs for the systems list it is about to make.
constexpr std::string_view FIRST_JOIN_LIST_CODE = message_entry(message_code::LFF).code;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The lines of the log without their line ends.
std::vector<std::string_view> log_lines(std::string_view log) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find('\n', at);
    std::string_view line = log.substr(at, end == std::string_view::npos ? end : end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return lines;
}

// "RPB" and "UDR" come after the packets before the damage have been handled:
// they tell of the rest of the file, not of the packet logged last.
bool concerns_the_rest_of_the_file(std::string_view code) {
  return code == message_entry(message_code::RPB).code ||
         code == message_entry(message_code::UDR).code;
}

// The coded messages of one line; each runs to the next one or the line's end.
void take_codes(std::string_view line, std::size_t number, logged_run& run) {
  std::size_t at = line.find(ERROR_PREFIX_OPEN);
  while (at != std::string_view::npos) {
    std::size_t code_at = at + ERROR_PREFIX_OPEN.size();
    std::size_t close = line.find(ERROR_PREFIX_CLOSE, code_at);
    if (close == std::string_view::npos) return;
    std::size_t next = line.find(ERROR_PREFIX_OPEN, close);
    std::size_t text_at = close + ERROR_PREFIX_CLOSE.size();
    std::string_view text =
        line.substr(text_at, next == std::string_view::npos ? next : next - text_at);
    run.codes.push_back(
        {std::string(line.substr(code_at, close - code_at)), std::string(text), number});
    if (!run.packets.empty() && !concerns_the_rest_of_the_file(run.codes.back().code)) {
      run.packets.back().codes.push_back(run.codes.back().code);
    }
    at = next;
  }
}

// What a line says of the packet being handled, if anything.
void take_outcome(std::string_view line, logged_packet& packet, bool& joined) {
  if (holds(line, ADDING_NODE_TEXT)) {
    // A granted join whose "REQ accepted..." never follows could not be
    // recorded.
    joined = true;
    packet.outcome = packet_outcome::join_refused;
  }
  if (holds(line, JOIN_GRANTED_TEXT)) {
    packet.outcome = packet_outcome::join_granted;
  } else if (holds(line, JOIN_ALREADY_LISTED_TEXT)) {
    packet.outcome = packet_outcome::join_already_listed;
  } else if (holds(line, JOIN_NOT_OPEN_TEXT) || holds(line, JOIN_NOT_HOSTED_TEXT)) {
    packet.outcome = packet_outcome::join_refused;
  } else if (joined) {
    return;
  } else if (holds(line, REPLY_ACCEPTED_TEXT)) {
    packet.outcome = packet_outcome::reply_accepted;
  } else if (holds(line, REPLY_REFUSED_TEXT)) {
    packet.outcome = packet_outcome::reply_refused;
  } else if (holds(line, REPLY_ALREADY_IN_TEXT)) {
    packet.outcome = packet_outcome::reply_already_in;
  }
}

// "<version> hh:mm.ss" after the start line's prefix.
void take_start(std::string_view line, logged_run& run) {
  std::string_view rest = line.substr(START_LINE_TEXT.size());
  std::size_t blank = rest.find(' ');
  run.version = std::string(rest.substr(0, blank));
  if (blank == std::string_view::npos) return;
  std::string_view time = rest.substr(blank + 1);
  while (!time.empty() && time.front() == ' ') time.remove_prefix(1);
  run.time_of_day = std::string(time);
}

}  // namespace

std::vector<logged_run> read_log_runs(std::string_view log) {
  std::vector<logged_run> runs;
  std::vector<std::string_view> lines = log_lines(log);
  bool joined = false;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    std::string_view line = lines[index];
    std::size_t number = index + 1;
    if (starts_with(line, START_LINE_TEXT)) {
      runs.emplace_back();
      runs.back().first_line = number;
      runs.back().last_line = number;
      take_start(line, runs.back());
      continue;
    }
    if (runs.empty()) {
      // The empty line before a start line belongs to the run it opens.
      if (line.empty()) continue;
      runs.emplace_back();
      runs.back().first_line = number;
    }
    logged_run& run = runs.back();
    run.last_line = number;
    if (starts_with(line, RECEIVING_TEXT)) {
      std::string_view rest = line.substr(RECEIVING_TEXT.size());
      std::size_t dots = rest.find("...");
      logged_packet packet;
      if (dots != std::string_view::npos) packet.game = std::string(rest.substr(0, dots));
      packet.line = number;
      run.packets.push_back(std::move(packet));
      joined = false;
      line = dots == std::string_view::npos ? std::string_view() : rest.substr(dots + 3);
    }
    if (holds(line, ADDING_NODE_TEXT) && !run.codes.empty() &&
        run.codes.back().line + 1 == number && run.codes.back().code == FIRST_JOIN_LIST_CODE) {
      run.codes.back().expected = true;
    }
    take_codes(line, number, run);
    if (!run.packets.empty()) take_outcome(line, run.packets.back(), joined);
    if (line == ABORT_TEXT) run.aborted = true;
  }
  // The separator of the next run is not part of the run before it.
  for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
    std::size_t next = runs[i + 1].first_line;
    if (runs[i].last_line + 1 == next && next >= 2 && lines[next - 2].empty()) {
      --runs[i].last_line;
    }
  }
  return runs;
}

}  // namespace tolvar
