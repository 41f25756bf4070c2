#pragma once
// The node's own folder: where this program keeps the files that are its
// alone and that no host, peer or game reads (what a receive run has worked
// through, its progress, what it kept, its journal of events). It lies in
// the data directory, whatever the network directories are, so that a node
// with a configured node number (whose data directory is every network's
// directory too) keeps them apart from the host's files all the same:
//
//   <data directory>TOLVAR/              the node's folder
//   <data directory>TOLVAR/NET<n>/       one folder per net number n, as a
//                                        receive run is started with it
//
// The folders are made when a run first needs them.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvar {

inline constexpr const char* NODE_FOLDER_NAME = "TOLVAR/";
// The name of a network's folder begins so, the net number follows.
inline constexpr const char* NETWORK_FOLDER_PREFIX = "NET";

// "<data_dir>TOLVAR/".
std::string node_folder(std::string_view data_dir);

// "<data_dir>TOLVAR/NET<n>/", the net number as a signed decimal.
std::string network_folder(std::string_view data_dir, std::int16_t net_number);

// Makes `folder` (a path ending in '/') and the folders above it up to the
// first one that exists, each with mode 0755 less the umask. Gives 0, or the
// errno of the step that failed; a name that exists and is no folder gives
// ENOTDIR.
int ensure_folder(const std::string& folder);

}  // namespace tolvar
