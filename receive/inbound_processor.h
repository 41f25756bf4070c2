#pragma once
// Receive mode: the host hands over an inbound packet file, packets laid out
// one after the other with no node lists, and the net number of the network
// it came from. Each packet is handled by its request code: game data is
// decoded when keyed and delivered to its game, a join request is answered,
// a reply to one of this node's own requests is logged. The file is read once,
// front to back, holding only the current packet (and never a body longer
// than any sender writes), and is never changed.

#include <cstdint>
#include <string>

namespace tolvar {

// The exit status of a run that could neither deliver nor keep something it
// was handed (receive/undelivered.h): the host must keep the inbound file
// and hand it over again.
inline constexpr int KEEP_INBOUND_STATUS = 2;

// Works through every packet of the inbound file at `path`, which arrived on
// network `net_number`, from where a run that was cut off stopped
// (receive/receive_progress.h). Every packet is delivered, answered, logged
// or kept as undelivered, and the damaged rest of a file is kept in a file
// of its own.
//
// The file is known by its content (receive/receive_journal.h): bytes worked
// through before, under any name, change nothing but the log ("RAR"), apart
// from their packets still kept as undelivered, which are tried again; a
// file that begins with such bytes is handled from where they end. A packet
// with the bytes of one still kept is that kept packet, wherever it comes
// from. Bytes added while the run works are handled too. Everything written
// is flushed before the content is noted as worked through, and that is
// noted before the progress goes.
//
// Gives the run's exit status: 0 when every byte was handled;
// KEEP_INBOUND_STATUS when a packet could be neither delivered nor kept: the
// run stops at it, keeping its progress, and the next run of the file does
// only what was left. A file that cannot be opened, or is no regular file,
// ends the run ("RPF"); so does a network folder where the journal or the
// progress cannot be kept ("RNK"), before any effect.
int process_inbound(std::int16_t net_number, const std::string& path);

}  // namespace tolvar
