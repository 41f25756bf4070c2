#include "games/systems_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "frame/append.h"
#include "frame/files.h"
#include "frame/lines.h"
#include "frame/locks.h"
#include "frame/messages.h"
#include "frame/numbers.h"
#include "frame/remote_text.h"
#include "frame/whole_file.h"

namespace tolvar {

bool systems_list_reader::next(std::string_view& line) {
  // Taken over plain pointers: a broadcast reads tens of thousands of lines.
  const char* const begin = text_.data() + at_;
  const char* const end = text_.data() + text_.size();
  if (begin >= end) return false;
  const char* stop = begin;
  while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
  line = std::string_view(begin, static_cast<std::size_t>(stop - begin));
  if (stop < end && *stop == '\r') ++stop;
  if (stop < end && *stop == '\n') ++stop;
  line_offset_ = at_;
  ++line_number_;
  at_ = static_cast<std::size_t>(stop - text_.data());
  return true;
}

std::string systems_list_line(std::uint16_t node) { return std::to_string(node) + "\r\n"; }

std::string systems_list_name(std::string_view game_type) {
  return "G" + std::string(game_type) + ".NET";
}

bool names_systems_list(std::string_view name) {
  return name.size() > 5 && (name[0] == 'G' || name[0] == 'g') &&
         same_ignoring_ascii_case(name.substr(name.size() - 4), ".NET");
}

namespace {

std::string upper_case_name(std::string_view name) {
  std::string upper(name);
  upcase(upper);
  return upper;
}

// The names a directory read found for lists of this run, by directory and
// upper-cased name, so that the directory is read once for each list and
// not at every lookup. A name found here is only a first guess: a file
// that has gone sends the lookup back to the directory.
std::map<std::string, std::string>& names_found() {
  thread_local std::map<std::string, std::string> found;
  return found;
}

// A name in `network_dir` that matches `name` without regard to case;
// nothing when none does.
std::optional<std::string> read_directory_for(const std::string& network_dir,
                                              std::string_view name) {
  std::optional<std::string> found;
  (void)for_each_in_folder(network_dir.empty() ? "." : network_dir, [&](std::string_view entry) {
    if (same_ignoring_ascii_case(entry, name)) found = std::string(entry);
    return !found;
  });
  return found;
}

// Tries each name the list may have, in order, with `try_name`, which says
// whether a file of that name exists (ENOENT is the only "no"). Gives the
// path of the first that exists, or the exact name when none does.
template <typename Attempt>
std::string find_list(const std::string& network_dir, std::string_view game_type,
                      Attempt try_name) {
  std::string name = systems_list_name(game_type);
  std::string exact = network_dir + name;
  if (try_name(exact)) return exact;
  std::string upper = upper_case_name(name);
  if (upper != name && try_name(network_dir + upper)) return network_dir + upper;

  std::string key = network_dir + '\0' + upper;
  auto known = names_found().find(key);
  if (known != names_found().end() && known->second != name && known->second != upper &&
      try_name(network_dir + known->second)) {
    return network_dir + known->second;
  }
  std::optional<std::string> found = read_directory_for(network_dir, name);
  // A list that does not exist yet gets the exact name: that name is kept
  // too, so that the lookups after the one that makes the list find it
  // without a read of the directory, whatever the case of their type.
  names_found()[key] = found ? *found : name;
  if (found && try_name(network_dir + *found)) return network_dir + *found;
  return exact;
}

}  // namespace

std::string systems_list_path(const std::string& network_dir, std::string_view game_type) {
  return find_list(network_dir, game_type,
                   [](const std::string& path) { return identity_at(path).has_value(); });
}

opened_list open_systems_list(const std::string& network_dir, std::string_view game_type,
                              open_flags flags) {
  opened_list opened;
  opened.error = ENOENT;
  std::string path = find_list(network_dir, game_type, [&](const std::string& candidate) {
    opened.file = open_file(candidate, flags & ~open_flags::create);
    if (opened.file.valid()) return true;
    if (errno == ENOENT) return false;
    opened.error = errno;
    return true;
  });
  opened.path = std::move(path);
  if (opened.file.valid()) opened.error = 0;
  return opened;
}

namespace {

void log_cannot_read(const opened_list& list) {
  log_message<message_code::LFF>(system_failure("cannot open '" + list.path + "'", list.error));
}

// The list read whole, opened for reading only and without waiting: "LFF"
// when there is none, "LFM" when its bytes find no memory, "LFR" with the
// reason when it exists and cannot be read whole (which ends the run when
// `unreadable` says so).
std::optional<file_bytes> read_list(const std::string& network_dir, std::string_view game_type,
                                    unreadable_file unreadable = unreadable_file::go_on) {
  opened_list list =
      open_systems_list(network_dir, game_type, open_flags::read_only | open_flags::nonblocking);
  whole_file_read read;
  if (!list.file.valid()) {
    read.failure = list.error == ENOENT ? read_failure::missing : read_failure::cannot_open;
    read.reason = std::strerror(list.error);
  } else {
    read = read_open_own_file(list.file.get());
  }
  if (!read.ok()) {
    log_read_failure(list.path, read, unreadable);
    return std::nullopt;
  }
  return std::move(read.bytes);
}

}  // namespace

std::vector<std::uint16_t> systems_list_nodes(std::string_view text) {
  std::vector<std::uint16_t> nodes;
  // Room for every line at once (most hold a few digits and CR LF), up to
  // the most nodes a packet can carry.
  nodes.reserve(std::min<std::size_t>(text.size() / 4 + 1, 0x10000));
  systems_list_reader reader(text);
  for (std::string_view line; reader.next(line);) nodes.push_back(read_number(line));
  return nodes;
}

std::optional<std::vector<std::uint16_t>> load_systems_list(const std::string& network_dir,
                                                            std::string_view game_type,
                                                            std::uint16_t& count) {
  // A broadcast must never go to part of a list, nor be refused as if the
  // game had none.
  std::optional<file_bytes> text = read_list(network_dir, game_type, unreadable_file::end_run);
  if (!text) return std::nullopt;
  std::vector<std::uint16_t> nodes = systems_list_nodes(text->view());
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
  log_plain<plain_message::adding_node>(node, shown_remote(type));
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
  unique_fd reading = open_file(list.path(), open_flags::read_only);
  char last;
  if (!reading.valid() || read_once_at(reading.get(), list.length() - 1, &last, 1) != 1u) {
    return std::nullopt;
  }
  return last;
}

// Appends the node's line to the locked list, after `last`, its last byte.
bool append_node(locked_file& list, std::uint16_t node, const std::string& type,
                 std::optional<char> last, const before_append& before = {}) {
  append_result result = list.state();
  if (result == append_result::appended) {
    std::string entry(line_start_after(last));
    entry += systems_list_line(node);
    result = list.append(entry, before);
  }
  switch (result) {
    case append_result::appended:
      return true;
    case append_result::open_failed:
      log_message<message_code::ASF>(
          system_failure("cannot open '" + list.path() + "'", list.error_number()),
          shown_remote(type));
      return false;
    case append_result::not_regular:
      log_message<message_code::ASF>(
          failure_detail{"cannot append to '" + list.path() + "'", list.reason()},
          shown_remote(type));
      return false;
    case append_result::lock_timed_out:
      log_message<message_code::LCK>(lock_not_had(list.path()), list.path());
      return false;
    case append_result::write_failed:
      log_message<message_code::ASW>(shown_remote(type));
      return false;
  }
  return false;
}

}  // namespace

std::string systems_list_entry_after(std::string_view text, std::uint16_t node) {
  return std::string(line_start_after(last_byte(text))) + systems_list_line(node);
}

bool is_in_systems_list(std::uint16_t node, std::string_view game_type,
                        const std::string& network_dir) {
  std::optional<file_bytes> text = read_list(network_dir, game_type);
  return text && lists(text->view(), node);
}

bool add_to_systems_list(std::uint16_t node, std::string_view game_type,
                         const std::string& network_dir) {
  std::string type(game_type);
  announce_adding(node, type);
  // Opened write-only, as the list is appended to: a list that can be
  // written but not read still gets its node.
  opened_list opened =
      open_systems_list(network_dir, game_type,
                        open_flags::write_only | open_flags::append | open_flags::nonblocking);
  std::optional<locked_file> list;
  if (opened.file.valid()) {
    list.emplace(opened.path, std::move(opened.file), logged_append());
  } else {
    list.emplace(opened.path, logged_append());
  }
  return append_node(*list, node, type, last_byte_of(*list));
}

listing add_unless_listed(std::uint16_t node, std::string_view game_type,
                          const std::string& network_dir, const before_append& before) {
  std::string type(game_type);
  // An existing list is locked before it is read and tested, so that no run
  // can add the node between the test and the append. It is opened once,
  // for reading and appending, and read through the descriptor it is
  // appended through.
  opened_list opened =
      open_systems_list(network_dir, game_type,
                        open_flags::read_write | open_flags::append | open_flags::nonblocking);
  // A list that exists and cannot be read cannot be tested: appending to it
  // blind could list the node twice, and refusing would answer for a list
  // nobody read. The request waits for a run that can read it.
  auto unreadable = [&](const std::string& reason) {
    whole_file_read failed;
    failed.failure = read_failure::read_error;
    failed.reason = reason;
    log_read_failure(opened.path, failed);
    return listing::unreadable;
  };
  if (!opened.file.valid() && opened.error != ENOENT)
    return unreadable(std::strerror(opened.error));
  std::optional<locked_file> list;
  std::optional<file_bytes> text;
  bool announced = false;
  std::string read_error;
  auto read_locked = [&] {
    if (list->state() != append_result::appended) return;
    try {
      int error = 0;
      std::size_t length = static_cast<std::size_t>(list->length());
      text = file_bytes::read_from(list->fd(), length, error);
      if (error != 0) {
        read_error = std::strerror(error);
      } else if (text->size() < length) {
        read_error = "it ended after " + std::to_string(text->size()) + " of its " +
                     std::to_string(length) + " bytes";
      }
    } catch (const std::bad_alloc&) {
      log_message<message_code::LFM>();
    }
  };
  if (opened.file.valid()) {
    list.emplace(opened.path, std::move(opened.file), logged_append());
    read_locked();
  } else {
    // No list yet (a game's first join): the addition is announced, and
    // then the list is made and locked. Made by another run meanwhile, it
    // may hold the node already.
    log_cannot_read(opened);
    announce_adding(node, type);
    announced = true;
    append_setup made = logged_append();
    made.access = open_flags::read_write;
    list.emplace(opened.path, made);
    if (list->length() > 0) read_locked();
  }
  if (list->state() == append_result::not_regular) return unreadable(list->reason());
  // Held locked by another program past the limit, the list cannot tell
  // whether the node is in it: nothing is decided, and the request waits for
  // a run that can lock it.
  if (list->state() == append_result::lock_timed_out) {
    log_message<message_code::LCK>(lock_not_had(list->path()), list->path());
    return listing::locked_out;
  }
  if (!read_error.empty()) return unreadable(read_error);
  if (list->state() == append_result::appended && text && lists(text->view(), node)) {
    return listing::listed_already;
  }
  if (!announced) announce_adding(node, type);
  return append_node(*list, node, type, text ? last_byte(text->view()) : std::nullopt, before)
             ? listing::added
             : listing::not_added;
}

}  // namespace tolvar
