#pragma once
// What tolvar-check finds wrong with a node's files, read as the program
// reads them from the node's folder: CONFIG.DAT, NETWORKS.DAT, Games.xtr and
// the systems lists of every network. Nothing is changed.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/user_access.h"

namespace tolvar::tools {

struct check_finding {
  std::string file;
  std::size_t line = 0;  // from 1, for a line of a text file; 0 for the file as a whole
  std::string place;     // where in a binary file ("record 0 (offset 0)"), or empty
  std::string problem;   // what is wrong
  std::string effect;    // what it does to a run of the program

  // "<file>", "<file>:<line>" or "<file> <place>".
  std::string where() const;
};

struct check_report {
  std::vector<check_finding> findings;
  std::vector<std::string> checked;  // what was read, for the closing line
};

// `node_dir` is the node's folder as the user named it, ending in '/', or
// empty for the current folder; relative directories in the node's files are
// taken from there, as the program running in that folder takes them. Every
// file and folder the program reads or writes is checked as `user` would
// meet it (tools/user_access.h).
check_report check_node(const std::string& node_dir, const run_user& user);

}  // namespace tolvar::tools
