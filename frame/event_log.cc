#include "frame/event_log.h"

#include <cstdio>

#include "frame/console.h"
#include "frame/host_config.h"
#include "frame/posix_file.h"
#include "frame/run_end.h"

namespace tolvar {

void log_event(std::string_view code, std::string_view text, std::uint16_t flags) {
  std::string path = config_dir(config_directory::log) + LOG_FILE_NAME;

  std::string entry;
  if (flags & LOG_ERROR) {
    entry.append(ERROR_PREFIX_OPEN).append(code).append(ERROR_PREFIX_CLOSE);
  }
  entry.append(text);

  // A failed or short write to the log goes unnoticed, as every other message
  // must still be shown and the run go on; the append never leaves half an
  // entry behind.
  if (append_whole(path, entry) == append_result::open_failed) {
    console_write("Error in logfile!\r\n");
    end_run_fatally();
  }
  if (flags & LOG_ECHO) console_write(entry);
  if (flags & LOG_ABORT) {
    console_write("Aborted..\r\n");
    log_event("", "Aborted..\r\n", 0);
    end_run_fatally();
  }
}

void log_fatal(std::string_view code, std::string_view text) {
  log_event(code, text, LOG_ABORT | LOG_ERROR | LOG_ECHO);
  end_run_fatally();  // not reached: LOG_ABORT ends the run inside log_event
}

std::string format_start_line(std::string_view version, const time_of_day& time) {
  char clock_text[48];
  std::snprintf(clock_text, sizeof clock_text, "%2d:%02d.%02d", time.hour, time.minute,
                time.second);
  std::string line = "#Tolvarix: ";
  line.append(version).append(" ").append(clock_text).append("\r\n");
  return line;
}

void log_start(std::string_view version) {
  log_event("", "\r\n", 0);
  log_event("", format_start_line(version, current_clock().local_time_of_day()), 0);
}

}  // namespace tolvar
