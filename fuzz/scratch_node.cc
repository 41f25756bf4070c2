#include "fuzz/scratch_node.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "frame/byte_order.h"

namespace tolvar::fuzz {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) violated("the harness cannot write", path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void make_executable(const std::string& path, std::string_view script) {
  write_file(path, script);
  ::chmod(path.c_str(), 0755);
}

bool file_exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

void empty_directory(const std::string& path) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

void violated(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "\n*** invariant broken: %.*s\n", static_cast<int>(what.size()),
               what.data());
  if (!detail.empty()) {
    std::fprintf(stderr, "*** detail (%zu bytes): ", detail.size());
    for (unsigned char c : detail.substr(0, 400)) {
      if (c >= 32 && c < 127) {
        std::fputc(c, stderr);
      } else {
        std::fprintf(stderr, "\\x%02x", c);
      }
    }
    std::fputc('\n', stderr);
  }
  std::abort();
}

namespace {

void put_string_at(std::string& bytes, std::size_t offset, const std::string& value) {
  std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::string config_bytes(const std::string& root) {
  std::string bytes(5660, '\0');
  put_string_at(bytes, 123, root + "log/");
  put_string_at(bytes, 204, root + "data/");
  return bytes;
}

std::string networks_bytes(const std::string& root) {
  std::string record(100, '\0');
  put_string_at(record, 0, "net");
  put_string_at(record, 17, root + "net/");
  record[86] = static_cast<char>(scratch_node::NODE & 0xff);
  record[87] = static_cast<char>(scratch_node::NODE >> 8);
  return record;
}

void list_tree(const std::string& dir, const std::string& skip, std::string& out) {
  std::vector<std::string> names;
  if (DIR* handle = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(handle)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(handle);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string full = dir + name;
    if (full == skip) continue;
    struct stat info;
    if (::lstat(full.c_str(), &info) != 0) continue;
    out += full + " " + std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "\n";
    if (S_ISDIR(info.st_mode)) list_tree(full + "/", skip, out);
  }
}

}  // namespace

scratch_node::scratch_node() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvar-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) violated("mkdtemp failed");
  outer_ = pattern + "/";
  root_ = outer_ + "node/";
  std::filesystem::create_directory(root_);
  for (const char* sub : {"log", "data", "net", "games"}) {
    std::filesystem::create_directory(root_ + sub);
  }
  write_file(outer_ + "beside", "a file that no run may touch\r\n");
  reset();
  if (::chdir(root_.c_str()) != 0) violated("chdir failed", root_);
}

scratch_node::~scratch_node() {
  if (::chdir("/") != 0) return;
  remove_tree(outer_);
}

void scratch_node::reset() {
  for (const char* sub : {"log", "net", "games"}) empty_directory(root_ + sub);
  write_file(root_ + "CONFIG.DAT", config_bytes(root_));
  write_file(root_ + "data/NETWORKS.DAT", networks_bytes(root_));
}

std::string scratch_node::outside_snapshot() const {
  std::string listing;
  list_tree(outer_, outer_ + "node", listing);
  listing += read_file(outer_ + "beside");
  return listing;
}

}  // namespace tolvar::fuzz
