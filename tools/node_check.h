#pragma once
// What tolvar-check finds wrong with a node's files, read as the program
// reads them from the node's folder: CONFIG.DAT, NETWORKS.DAT, Games.xtr and
// the systems lists of every network. Nothing is changed.

#include <string>
#include <vector>

namespace tolvar::tools {

struct check_finding {
  std::string where;  // the file, with ":<line>" for a line of a text file
  std::string problem;
};

struct check_report {
  std::vector<check_finding> findings;
  std::vector<std::string> checked;  // what was read, for the closing line
};

// `node_dir` is the node's folder as the user named it, ending in '/', or
// empty for the current folder; relative directories in the node's files are
// taken from there, as the program running in that folder takes them.
check_report check_node(const std::string& node_dir);

}  // namespace tolvar::tools
