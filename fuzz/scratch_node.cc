/*
 * Gives the process a folder of its own and moves it into the node directory inside. reset()
 * clears and refills that node, while outside_snapshot() turns its surroundings into one string,
 * so that two snapshots can be compared for equality. Failures while setting up end in violated();
 * failures while clearing are ignored.
 */
#include "fuzz/scratch_node.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/files.h"

namespace tolvar::fuzz {

void violated(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "\n*** invariant broken: %.*s\n", static_cast<int>(what.size()),
               what.data());
  if (!detail.empty()) {
    std::fprintf(stderr, "*** detail (%zu bytes): ", detail.size());
    // Shows at most 400 bytes, though the size printed before them is the full one. The unsigned
    // type keeps byte 0xE9 printing as \xe9 instead of a sign-extended value.
    for (unsigned char c : detail.substr(0, 400)) {
      if (c >= 32 && c < 127) {
        std::fputc(c, stderr);
      } else {
        std::fprintf(stderr, "\\x%02x", c);
      }
    }
    std::fputc('\n', stderr);
  }
  // abort() runs no static destructors, so the scratch folder survives.
  std::abort();
}

namespace {

// In memory where the machine has a memory file system: every receive run
// flushes what it wrote before it ends, and on a disk those flushes took
// seven times as long as the rest of the fuzzing.
std::filesystem::path scratch_parent() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

std::string fresh_outer_folder() {
  std::string pattern = (scratch_parent() / "tolvar-fuzz-XXXXXX").string();
  // mkdtemp replaces the six X in place, so `pattern` then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) violated("mkdtemp failed");
  return pattern + "/";
}

void empty_directory(const std::string& path) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

// `dir` must end in a slash and `skip` must not, since they are joined and compared as plain text.
void list_tree(const std::string& dir, const std::string& skip, std::string& out) {
  std::vector<std::string> names;
  if (DIR* handle = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(handle)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(handle);
  }
  // readdir promises no order; sorting makes an unchanged tree give an identical listing.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string full = dir + name;
    if (full == skip) continue;
    struct stat info;
    // lstat describes a link itself, so a link to a directory is listed but not entered.
    if (::lstat(full.c_str(), &info) != 0) continue;
    out += full + " " + std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "\n";
    if (S_ISDIR(info.st_mode)) list_tree(full + "/", skip, out);
  }
}

}  // namespace

scratch_node::scratch_node() : scratch_node(fresh_outer_folder()) {}

// The base is initialised before the member, so `outer` is read before it is moved from.
scratch_node::scratch_node(std::string outer)
    : node_layout(outer + "node/"), outer_(std::move(outer)) {
  lay_out();
  testing::write_file(outer_ + "beside", "a file that no run may touch\r\n");
  if (::chdir(root().c_str()) != 0) violated("chdir failed", root());
}

scratch_node::~scratch_node() {
  // Steps out of the folder before deleting it; if that fails, nothing is removed.
  if (::chdir("/") != 0) return;
  std::error_code ignored;
  std::filesystem::remove_all(outer_, ignored);
}

void scratch_node::reset() {
  for (const std::string& dir : {log_dir(), net_dir(), games_dir()}) empty_directory(dir);
  write_host_files();
}

std::string scratch_node::outside_snapshot() const {
  std::string listing;
  list_tree(outer_, outer_ + "node", listing);
  // The bytes reveal a rewrite that kept the size and modification time.
  listing += testing::read_file(outer_ + "beside");
  return listing;
}

}  // namespace tolvar::fuzz
