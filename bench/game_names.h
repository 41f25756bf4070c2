#pragma once
// The names of the benchmark node's games: game number n has the ID G<n> and
// the type T<n>, n written with six digits ("G000042"), and its inbound file
// is G<n>.IN.

#include <cstdint>
#include <cstdio>
#include <string>

namespace tolvar::bench {

inline std::string numbered(char letter, std::uint32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%06u", letter, static_cast<unsigned>(number));
  return name;
}

}  // namespace tolvar::bench
