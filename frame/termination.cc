/*
 * Turns a noted signal into a TRM message and a thrown run_ended, otherwise returns.
 */
#include "frame/termination.h"

#include "frame/messages.h"
#include "frame/run_end.h"

namespace tolvar {

void end_run_if_terminated() {
  int signal = termination_signal();
  if (signal == 0) return;
  log_message<message_code::TRM>(signal);
  throw run_ended::by_signal(signal);
}

}  // namespace tolvar
