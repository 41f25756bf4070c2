#pragma once

#include <cstdint>
#include <string>

namespace tolvar {

// Receive mode: works through every packet of the inbound file at `path`,
// which arrived on network `net_number`. Gives the run's exit status.
int process_inbound(std::int16_t net_number, const std::string& path);

}  // namespace tolvar
