#pragma once
// What a receive run could not deliver is kept, so that nothing it was handed
// is lost:
//
//   UNDELIV<net>.PKT  in the network's own folder (frame/node_folder.h): every game-data packet
//   that could
//       not be delivered (no registry entry, no game inbound file named, its
//       folder missing, a record that could not be written or is too long, a
//       lock held past the limit), whole and as it arrived, in the inbound
//       layout, appended by the one append protocol. Moved aside and received
//       again (tolvar <file> .<net>), it delivers what can be delivered by
//       then, and keeps the rest anew.
//   DAMAGED<net>-<inbound file's name>  in the same folder (".2", ".3"
//       after it when that name is taken): the rest of an inbound file from
//       its first damaged packet on, in a file of its own, written whole. After a damaged packet
//       nothing tells where the next one begins, so the rest can be looked at but not received;
//       kept apart, it never stands in front of the packets kept after it.
//
// Neither lies in a network directory: no host and no game reads them. The
// journal (receive/receive_journal.h) notes every kept packet and where it
// lies, so that a packet kept again is not kept twice.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "frame/append.h"

namespace tolvar {

// The names of the files kept in the data directory begin so.
inline constexpr std::string_view UNDELIVERED_FILE_PREFIX = "UNDELIV";
inline constexpr std::string_view DAMAGED_FILE_PREFIX = "DAMAGED";

// "UNDELIV<net>.PKT", the net number as a signed decimal.
std::string undelivered_file_name(std::int16_t net_number);

// What a file holds by its name, for the readers that tell what waits: the
// undelivered file of a net, the damaged rest of an inbound file (one still
// being copied, under its ".part-<pid>" name, is neither), or neither.
enum class kept_file { none, undelivered, damaged_rest };
kept_file kept_file_of(std::string_view name);

enum class keeping { kept, not_kept };

// Appends `packet` (its bytes as it arrived) to the undelivered file of
// `net_number` in `folder` and logs that it was kept ("UDL"), or that it could not be
// ("UDF"): then the host must keep the inbound file. `before` is told, under
// the file's lock, where the packet goes.
keeping keep_undelivered(std::string_view packet, const std::string& folder,
                         std::int16_t net_number, const before_append& before = {});

// Whether the undelivered file of `net_number` in `folder` is the file of
// identity `device` and `inode` and holds, at `offset`, bytes of `length`
// whose SHA-256 is `digest`: a kept packet that is there already.
bool undelivered_holds(const std::string& folder, std::int16_t net_number, std::uint64_t device,
                       std::uint64_t inode, std::uint64_t offset, std::uint64_t length,
                       const std::string& digest);

// Logs that a packet met again is kept already in the undelivered file of
// `net_number` in `folder` ("UDL"), where it stays for a later run.
void log_still_kept(const std::string& folder, std::int16_t net_number);

// Copies bytes `from` to `to` of the inbound file open at `inbound` into a
// new file of its own, in pieces (never held whole), and logs where ("UDL"),
// or that it could not be kept ("UDF"). `before` is told the new file's name
// before it takes it.
keeping keep_damaged_rest(int inbound, const std::string& inbound_path, std::uint64_t from,
                          std::uint64_t to, const std::string& folder, std::int16_t net_number,
                          const std::function<void(const std::string& path)>& before = {});

}  // namespace tolvar
