#include "frame/messages.h"

#include <cstdio>
#include <cstring>

#include "frame/console.h"
#include "frame/event_log.h"
#include "frame/journal.h"

namespace tolvar {

const coded_message* find_coded_message(std::string_view code) {
  for (const coded_message& message : CODED_MESSAGES) {
    if (message.code == code) return &message;
  }
  return nullptr;
}

failure_detail system_failure(std::string concerned, int error_number) {
  // A write that stopped without an error (no room left, yet no error told)
  // has no reason to give.
  return {std::move(concerned), error_number == 0 ? "" : std::strerror(error_number)};
}

std::string detail_text(const failure_detail& detail) {
  return detail.reason.empty() ? detail.concerned : detail.concerned + ": " + detail.reason;
}

std::string detail_line(const failure_detail& detail, std::string_view code) {
  return "tolvar: " + detail_text(detail) + " (" + std::string(code) + ")\n";
}

namespace {

// Fills `text` into `filled`, whose memory is reused.
void fill_into(std::string& filled, std::string_view text, const fill_in* fills,
               std::size_t count) {
  filled.clear();
  filled.reserve(text.size());
  std::size_t used = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t open = text.find('<', at);
    std::size_t close = open == std::string_view::npos ? open : text.find('>', open);
    if (close == std::string_view::npos || used == count) {
      filled.append(text.substr(at));
      break;
    }
    filled.append(text.substr(at, open - at)).append(fills[used++].text());
    at = close + 1;
  }
}

}  // namespace

std::string filled_text(std::string_view text, const fill_in* fills, std::size_t count) {
  std::string filled;
  fill_into(filled, text, fills, count);
  return filled;
}

namespace {

std::string entry_text(std::string_view text, bool ends_line, const fill_in* fills,
                       std::size_t count) {
  std::string entry = filled_text(text, fills, count);
  if (ends_line) entry.append(LINE_END);
  return entry;
}

}  // namespace

void write_coded(message_code code, bool fatal, const fill_in* fills, std::size_t count,
                 const failure_detail* detail) {
  const coded_message& message = message_entry(code);
  std::string entry = entry_text(message.text, message.ends_line, fills, count);
  // The detail and the journal first: a fatal entry ends the run as it is
  // logged.
  if (detail != nullptr) error_console_write(detail_line(*detail, message.code));
  journal_message(message.code, entry, detail == nullptr ? std::string() : detail_text(*detail));
  log_event(message.code, entry,
            (fatal ? MESSAGE_FATAL : MESSAGE_GOES_ON) | (message.own_line ? LOG_OWN_LINE : 0));
}

void write_plain(plain_message which, const fill_in* fills, std::size_t count) {
  const plain_text& message = message_entry(which);
  // A receive run logs two plain entries for every packet: they are laid
  // out in memory kept for the run. An entry logged while one is being
  // logged (none is today) gets memory of its own.
  static std::string reused;
  static bool in_use = false;
  std::string own;
  std::string& entry = in_use ? own : reused;
  fill_into(entry, message.text, fills, count);
  if (message.ends_line) entry.append(LINE_END);
  struct using_memory {
    bool& flag;
    bool was;
    ~using_memory() { flag = was; }
  } held{in_use, in_use};
  in_use = true;
  log_event("", entry, message.shown ? LOG_ECHO : 0);
}

std::string format_start_line(std::string_view version, const time_of_day& time) {
  char clock_text[48];
  std::snprintf(clock_text, sizeof clock_text, "%2d:%02d.%02d", time.hour, time.minute,
                time.second);
  const fill_in fills[] = {version, clock_text};
  return entry_text(message_entry(plain_message::start_line).text, true, fills, 2);
}

void log_start(std::string_view version) {
  log_plain<plain_message::run_separator>();
  log_event("", format_start_line(version, current_clock().local_time_of_day()), 0);
}

}  // namespace tolvar
