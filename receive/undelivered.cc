/*
 * Puts what a receive run could not deliver into the network's folder, by two paths. A single
 * packet is appended under a lock to one file per net number, shared by all runs for that net. The
 * damaged tail of an inbound file is copied to a temporary name, flushed, and then linked to its
 * final name. Both paths log their outcome and return not_kept on failure, and the name parser
 * must stay in step with the names built here.
 */
#include "receive/undelivered.h"

#include <algorithm>
#include <cerrno>

#include "frame/child_process.h"
#include "frame/content_digest.h"
#include "frame/files.h"
#include "frame/locks.h"
#include "frame/messages.h"
#include "frame/numbers.h"
#include "frame/paths.h"
#include "frame/run_files.h"

namespace tolvar {
namespace {

constexpr std::size_t COPY_PIECE = 64 * 1024;
constexpr std::string_view UNDELIVERED_SUFFIX = ".PKT";
constexpr std::string_view PART_MARK = ".part-";

// A signed decimal as std::to_string writes a net number.
bool is_net_number(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  // An empty text and a lone "-" both fail here. Only the form is checked, not the 16-bit range,
  // so "-12" and "99999" pass.
  return !text.empty() && text.size() <= 6 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void log_not_kept(const std::string& what, const std::string& path, failure_detail why) {
  log_message<message_code::UDF>(why, what, path);
}

// Copies the bytes into a new file at `path`, made afresh; false, with
// nothing left at `path`, when any step fails.
bool copy_into_new_file(int inbound, std::uint64_t from, std::uint64_t to,
                        const std::string& path) {
  unique_fd out = open_file(
      path,
      open_flags::write_only | open_flags::create | open_flags::exclusive | open_flags::no_follow,
      0644);
  // Creation is exclusive, so a failed open may mean that the name belongs to another file;
  // nothing is removed here.
  if (!out.valid()) return false;
  std::string piece(COPY_PIECE, '\0');
  for (std::uint64_t at = from; at < to;) {
    // The minimum is taken in 64 bits before narrowing. From 100 to 150000 the pieces asked for
    // are 65536, 65536 and 18828 bytes.
    std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(COPY_PIECE, to - at));
    std::optional<std::size_t> got = read_once_at(inbound, at, piece.data(), wanted);
    // Reading nothing before `to` means that the inbound file is shorter than the caller said, and
    // counts as a failure. A short read is fine, since `at` moves on by what was got.
    if (!got || *got == 0 || !write_in_full(out.get(), std::string_view(piece.data(), *got))) {
      (void)remove_file(path);
      return false;
    }
    at += *got;
  }
  // The flush comes before the caller links the final name, so that name never stands for bytes
  // still waiting to be written.
  if (!flush_file(out.get()) || !out.close()) {
    (void)remove_file(path);
    return false;
  }
  return true;
}

}  // namespace

std::string undelivered_file_name(std::int16_t net_number) {
  return std::string(UNDELIVERED_FILE_PREFIX) + std::to_string(net_number) +
         std::string(UNDELIVERED_SUFFIX);
}

kept_file kept_file_of(std::string_view name) {
  // The size test comes before the suffix is cut off, or the subtraction could wrap on a short
  // name. "UNDELIV-12.PKT" leaves "-12" to be checked.
  if (name.substr(0, UNDELIVERED_FILE_PREFIX.size()) == UNDELIVERED_FILE_PREFIX &&
      name.size() > UNDELIVERED_FILE_PREFIX.size() + UNDELIVERED_SUFFIX.size() &&
      name.substr(name.size() - UNDELIVERED_SUFFIX.size()) == UNDELIVERED_SUFFIX &&
      is_net_number(
          name.substr(UNDELIVERED_FILE_PREFIX.size(),
                      name.size() - UNDELIVERED_FILE_PREFIX.size() - UNDELIVERED_SUFFIX.size()))) {
    return kept_file::undelivered;
  }
  if (name.substr(0, DAMAGED_FILE_PREFIX.size()) != DAMAGED_FILE_PREFIX) return kept_file::none;
  std::string_view rest = name.substr(DAMAGED_FILE_PREFIX.size());
  // For "DAMAGED-5-P1.IN" the rest is "-5-P1.IN"; searching from index 1 skips the sign and finds
  // the dash at 2.
  std::size_t dash = rest.find('-', 1);  // a net number may be negative
  if (dash == std::string_view::npos || dash + 1 == rest.size() ||
      !is_net_number(rest.substr(0, dash))) {
    return kept_file::none;
  }
  // A copy still being made is named after the process making it.
  std::size_t part = rest.rfind(PART_MARK);
  // The number must run to the end of the name: "5-A.part-77" is a copy in progress, while
  // "5-A.part-77.2" counts as a finished one.
  if (part != std::string_view::npos && part > dash &&
      is_net_number(rest.substr(part + PART_MARK.size()))) {
    return kept_file::none;
  }
  return kept_file::damaged_rest;
}

keeping keep_undelivered(std::string_view packet, const std::string& folder,
                         std::int16_t net_number, const before_append& before) {
  std::string path = folder + undelivered_file_name(net_number);
  // Cleared so that a failure which sets no errno is not logged with an older error, and saved
  // right after the append, before logging can change it.
  errno = 0;
  append_result result = append_whole(path, packet, logged_append(), before);
  int error = errno;
  if (result == append_result::appended) {
    log_message<message_code::UDL>(path);
    return keeping::kept;
  }
  if (result == append_result::lock_timed_out) {
    log_message<message_code::LCK>(lock_not_had(path), path);
    log_not_kept("the packet", path,
                 {"cannot keep the packet in '" + path + "'", "another program holds it locked"});
    return keeping::not_kept;
  }
  log_not_kept("the packet", path,
               system_failure("cannot keep the packet in '" + path + "'", error));
  return keeping::not_kept;
}

void log_still_kept(const std::string& folder, std::int16_t net_number) {
  log_message<message_code::UDL>(folder + undelivered_file_name(net_number));
}

bool undelivered_holds(const std::string& folder, std::int16_t net_number, std::uint64_t device,
                       std::uint64_t inode, std::uint64_t offset, std::uint64_t length,
                       const std::string& digest) {
  unique_fd file = open_file(folder + undelivered_file_name(net_number), open_flags::read_only);
  std::optional<file_identity> info = file.valid() ? identity_of(file.get()) : std::nullopt;
  // An offset means something only in the file it was noted for; once that file was moved aside
  // and a new one begun, the identity differs.
  if (!info || info->device != device || info->inode != inode) return false;
  std::string bytes = read_at(file.get(), offset, static_cast<std::size_t>(length));
  // A file that ends early gives fewer bytes, so the length is compared before the digest is
  // worked out.
  return bytes.size() == length && digest_of(bytes) == digest;
}

keeping keep_damaged_rest(int inbound, const std::string& inbound_path, std::uint64_t from,
                          std::uint64_t to, const std::string& folder, std::int16_t net_number,
                          const std::function<void(const std::string& path)>& before) {
  std::string base = folder + std::string(DAMAGED_FILE_PREFIX) + std::to_string(net_number) + "-" +
                     std::string(file_name_of(inbound_path));
  std::string part = base + std::string(PART_MARK) + std::to_string(own_process_id());
  std::string what = "the rest of the file from offset " + std::to_string(from);
  // The copy is made under a name of its own and takes its name only once it
  // is whole; a name that is taken already is never written over.
  errno = 0;
  if (!copy_into_new_file(inbound, from, to, part)) {
    log_not_kept(what, part, system_failure("cannot copy " + what + " to '" + part + "'", errno));
    return keeping::not_kept;
  }
  std::string path = base;
  for (int copy = 2; copy < 1000; ++copy) {
    // Called anew for each name tried, so the last call before a successful link names the file
    // that was made.
    if (before) before(path);
    if (link_new_name(part, path)) {
      (void)remove_file(part);
      // Its bytes were flushed before the link; the folder's new entry is
      // flushed with the run's other files.
      remember_written_file(path, true);
      log_message<message_code::UDR>(to - from, from, path);
      return keeping::kept;
    }
    // Only a taken name leads to another try, first the plain name, then ".2", ".3" and so on; any
    // other error would meet the next name too.
    if (errno != EEXIST) break;
    path = base + "." + std::to_string(copy);
  }
  int error = errno;
  (void)remove_file(part);
  log_not_kept(what, path, system_failure("cannot name it '" + path + "'", error));
  return keeping::not_kept;
}

}  // namespace tolvar
