#pragma once
// Receive mode: the host hands over an inbound packet file, packets laid out
// one after the other with no node lists, and the net number of the network
// it came from. Each packet is handled by its request code: game data is
// decoded when keyed and delivered to its game, a join request is answered,
// a reply to one of this node's own requests is logged. The file is read once,
// front to back, holding only the current packet, and is never changed.

#include <cstdint>
#include <string>

namespace tolvar {

// The exit status of a run whose inbound file is damaged (a packet that runs
// past the end of the file, or one whose body is shorter than its game
// header). Everything before the damage is handled; the host keeps the file.
inline constexpr int DAMAGED_INBOUND_STATUS = 2;

// Works through every packet of the inbound file at `path`, which arrived on
// network `net_number`. Gives the run's exit status: 0, or
// DAMAGED_INBOUND_STATUS. A file that cannot be opened ends the run ("RPF").
int process_inbound(std::int16_t net_number, const std::string& path);

}  // namespace tolvar
