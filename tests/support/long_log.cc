/*
 * Appends the log text piece by piece from the two loop counters alone, so the same arguments give
 * the same log.
 */
#include "support/long_log.h"

#include "frame/event_log.h"
#include "frame/messages.h"

namespace tolvar::testing {

std::string long_receive_log(int runs, int packets) {
  std::string log;
  for (int run = 0; run < runs; ++run) {
    // The remainders keep hour and minute in range however many runs there are: run 61 starts at
    // {13, 1, 0}.
    log += "\r\n" + format_start_line("v1.00", {run % 24, run % 60, 0});
    for (int packet = 0; packet < packets; ++packet) {
      // Even runs use even game numbers and odd runs odd ones. With 100 packets, run 0 ends at
      // G198 and run 1 at G199.
      log += std::string(RECEIVING_TEXT) + "G" + std::to_string(packet * 2 + run % 2) + "/T...";
      if (packet % 10 == 0) {
        log += std::string(ERROR_PREFIX_OPEN) + "GGR" + std::string(ERROR_PREFIX_CLOSE) +
               coded_text<message_code::GGR>() + "\r\n" + std::string(ERROR_PREFIX_OPEN) + "UDL" +
               std::string(ERROR_PREFIX_CLOSE) + coded_text<message_code::UDL>("U") + "\r\n";
      } else {
        log += "\r\n";
      }
    }
  }
  return log;
}

}  // namespace tolvar::testing
