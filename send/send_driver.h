#pragma once

#include <string>
#include <vector>

namespace tolvar {

// Send mode: builds one packet from the command line (`args[0]` the program's
// name, `args[1]` "/S", the options after it) and appends it to P1.NET.
void run_send(const std::vector<std::string>& args);

}  // namespace tolvar
