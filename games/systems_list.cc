#include "games/systems_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "frame/append.h"
#include "frame/event_log.h"
#include "frame/lines.h"
#include "frame/locks.h"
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

namespace {

bool lists(std::string_view text, std::uint16_t node) {
  systems_list_reader reader(text);
  for (std::string_view line; reader.next(line);) {
    if (read_number(line) == node) return true;
  }
  return false;
}

void announce_adding(std::uint16_t node, const std::string& type) {
  log_event("", "Adding node @" + signed16_decimal(node) + " (Type:" + type + ")\r\n", LOG_ECHO);
}

// What goes in front of a new line so that it starts a line of its own:
// appended straight after an unended last line, the new number would run
// into it, and both nodes would be lost; after a lone CR, readers that take
// CR as the start of CR LF would read the new number as part of a line end.
std::string_view line_start_after(std::optional<char> last) {
  if (!last || *last == '\n') return "";
  if (*last == '\r') return "\n";
  return "\r\n";
}

std::optional<char> last_byte(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return text.back();
}

// The last byte of the locked list, read apart from the descriptor it is
// appended through, so that looking at it never changes which lists can be
// appended to; nothing for an empty list or one that cannot be read.
std::optional<char> last_byte_of(const locked_file& list) {
  if (list.state() != append_result::appended || list.length() == 0) return std::nullopt;
  unique_fd reading = open_file(list.path(), O_RDONLY);
  char last;
  if (!reading.valid() ||
      ::pread(reading.get(), &last, 1, static_cast<off_t>(list.length() - 1)) != 1) {
    return std::nullopt;
  }
  return last;
}

// Appends the node's line to the locked list, after `last`, its last byte.
bool append_node(locked_file& list, std::uint16_t node, const std::string& type,
                 std::optional<char> last) {
  append_result result = list.state();
  if (result == append_result::appended) {
    std::string entry(line_start_after(last));
    entry += systems_list_line(node);
    result = list.append(entry);
  }
  switch (result) {
    case append_result::appended:
      return true;
    case append_result::open_failed:
      log_event("ASF", "Unable to create G" + type + ".NET.\r\n", LOG_ERROR | LOG_ECHO);
      return false;
    case append_result::lock_timed_out:
      log_event("LCK", lock_timeout_message(list.path()), LOG_ERROR | LOG_ECHO);
      return false;
    case append_result::write_failed:
      log_event("ASW", "Unable to write G" + type + ".NET.\r\n", LOG_ERROR | LOG_ECHO);
      return false;
  }
  return false;
}

}  // namespace

bool is_in_systems_list(std::uint16_t node, std::string_view game_type,
                        const std::string& network_dir) {
  std::optional<std::string> text = read_whole_file(systems_list_path(network_dir, game_type));
  return text && lists(*text, node);
}

bool add_to_systems_list(std::uint16_t node, std::string_view game_type,
                         const std::string& network_dir) {
  std::string type(game_type);
  announce_adding(node, type);
  // Opened write-only, as the list is appended to: a list that can be
  // written but not read still gets its node.
  locked_file list(systems_list_path(network_dir, game_type), logged_append());
  return append_node(list, node, type, last_byte_of(list));
}

listing add_unless_listed(std::uint16_t node, std::string_view game_type,
                          const std::string& network_dir) {
  std::string type(game_type);
  std::string path = systems_list_path(network_dir, game_type);
  // An existing list is locked before it is read and tested, so that no run
  // can add the node between the test and the append.
  append_setup existing = logged_append();
  existing.create = false;
  std::optional<locked_file> list;
  list.emplace(path, existing);
  bool announced = false;
  std::optional<std::string> text;
  if (list->state() == append_result::open_failed) {
    // No list yet (a game's first join) or one that cannot be appended to:
    // the test reads nothing ("LFF"), the addition is announced, and then
    // the list is made and locked.
    text = read_whole_file(path);
    if (text && lists(*text, node)) return listing::listed_already;
    announce_adding(node, type);
    announced = true;
    list.emplace(path, logged_append());
    // Made by another run meanwhile, it may hold the node already.
    if (list->state() == append_result::appended) text = read_file_bytes(path);
  } else if (list->state() == append_result::appended) {
    text = read_whole_file(path);
  }
  if (list->state() == append_result::appended && text && lists(*text, node)) {
    return listing::listed_already;
  }
  if (!announced) announce_adding(node, type);
  return append_node(*list, node, type, text ? last_byte(*text) : std::nullopt)
             ? listing::added
             : listing::not_added;
}

}  // namespace tolvar
