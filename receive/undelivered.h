#pragma once
// What a receive run could not deliver is kept, so that nothing it was handed
// is lost:
//
//   UNDELIV<net>.PKT  in the data directory: every game-data packet that could
//       not be delivered (no registry entry, no game inbound file named, its
//       folder missing, a record that could not be written or is too long, a
//       lock held past the limit), whole and as it arrived, in the inbound
//       layout, appended by the one append protocol. Moved aside and received
//       again (tolvar <file> .<net>), it delivers what can be delivered by
//       then, and keeps the rest anew.
//   DAMAGED<net>-<inbound file's name>  in the data directory (".2", ".3"
//       after it when that name is taken): the rest of an inbound file from
//       its first damaged packet on, in a file of its own, written whole. After a damaged packet
//       nothing tells where the next one begins, so the rest can be looked at but not received;
//       kept apart, it never stands in front of the packets kept after it.
//
// Neither name ends in .NET and neither lies in a network directory: no host
// and no game reads them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "frame/append.h"

namespace tolvar {

// "UNDELIV<net>.PKT", the net number as a signed decimal.
std::string undelivered_file_name(std::int16_t net_number);

// Where the undelivered file of `net_number` lies for the data directory
// `data_dir`.
std::string undelivered_file_path(const std::string& data_dir, std::int16_t net_number);

enum class keeping { kept, not_kept };

// Appends `packet` (its bytes as it arrived) to the undelivered file of
// `net_number` and logs that it was kept ("UDL"), or that it could not be
// ("UDF"): then the host must keep the inbound file. `before` is told, under
// the file's lock, where the packet goes.
keeping keep_undelivered(std::string_view packet, std::int16_t net_number,
                         const before_append& before = {});

// Copies bytes `from` to `to` of the inbound file open at `inbound` into a
// new file of its own, in pieces (never held whole), and logs where ("UDL"),
// or that it could not be kept ("UDF"). `before` is told the new file's name
// before it takes it.
keeping keep_damaged_rest(int inbound, const std::string& inbound_path, std::uint64_t from,
                          std::uint64_t to, std::int16_t net_number,
                          const std::function<void(const std::string& path)>& before = {});

}  // namespace tolvar
