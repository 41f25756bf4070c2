#include "games/systems_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "frame/event_log.h"
#include "frame/lines.h"
#include "frame/numbers.h"
#include "frame/posix_file.h"
#include "frame/whole_file.h"

namespace tolvar {

bool systems_list_reader::next(std::string_view& line) {
  if (at_ >= text_.size()) return false;
  std::size_t end = at_;
  while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
  line = text_.substr(at_, end - at_);
  line_offset_ = at_;
  ++line_number_;
  at_ = end;
  if (at_ < text_.size() && text_[at_] == '\r') ++at_;
  if (at_ < text_.size() && text_[at_] == '\n') ++at_;
  return true;
}

std::string systems_list_line(std::uint16_t node) { return signed16_decimal(node) + "\r\n"; }

std::string systems_list_name(std::string_view game_type) {
  return "G" + std::string(game_type) + ".NET";
}

std::string systems_list_path(const std::string& network_dir, std::string_view game_type) {
  std::string name = systems_list_name(game_type);
  std::string exact = network_dir + name;
  struct stat info;
  if (::stat(exact.c_str(), &info) == 0) return exact;

  std::unique_ptr<DIR, int (*)(DIR*)> dir(
      ::opendir(network_dir.empty() ? "." : network_dir.c_str()), &::closedir);
  if (!dir) return exact;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (same_ignoring_ascii_case(entry->d_name, name)) return network_dir + entry->d_name;
  }
  return exact;
}

std::vector<std::uint16_t> systems_list_nodes(std::string_view text) {
  std::vector<std::uint16_t> nodes;
  systems_list_reader reader(text);
  for (std::string_view line; reader.next(line);) nodes.push_back(read_number(line));
  return nodes;
}

std::optional<std::vector<std::uint16_t>> load_systems_list(const std::string& network_dir,
                                                            std::string_view game_type,
                                                            std::uint16_t& count) {
  std::optional<std::string> text = read_whole_file(systems_list_path(network_dir, game_type));
  if (!text) return std::nullopt;
  std::vector<std::uint16_t> nodes = systems_list_nodes(*text);
  // The packet's list_count is 16 bits; a list that long cannot be sent.
  if (nodes.empty() || nodes.size() > 0xffff) return std::nullopt;
  count = static_cast<std::uint16_t>(nodes.size());
  return nodes;
}

bool is_in_systems_list(std::uint16_t node, std::string_view game_type,
                        const std::string& network_dir) {
  std::optional<std::string> text = read_whole_file(systems_list_path(network_dir, game_type));
  if (!text) return false;
  systems_list_reader reader(*text);
  for (std::string_view line; reader.next(line);) {
    if (read_number(line) == node) return true;
  }
  return false;
}

void add_to_systems_list(std::uint16_t node, std::string_view game_type,
                         const std::string& network_dir) {
  std::string type(game_type);
  log_event("", "Adding node @" + signed16_decimal(node) + " (Type:" + type + ")\r\n", LOG_ECHO);
  std::string path = systems_list_path(network_dir, game_type);
  std::string line = systems_list_line(node);
  // Appended straight after an unended last line, the new number would run
  // into it, and both nodes would be lost from the list: append_line starts
  // it on a line of its own.
  switch (append_line(path, line)) {
    case append_result::appended:
      return;
    case append_result::open_failed:
      log_event("ASF", "Unable to create G" + type + ".NET.\r\n", LOG_ERROR | LOG_ECHO);
      return;
    case append_result::write_failed:
      log_event("ASW", "Unable to write G" + type + ".NET.\r\n", LOG_ERROR | LOG_ECHO);
      return;
  }
}

}  // namespace tolvar
