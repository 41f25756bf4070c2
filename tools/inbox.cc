/*
 * Feeds the packet files of a folder one at a time to a child process and lets each exit status
 * decide whether the file is removed, renamed for a later try or set aside. walk_inbox holds the
 * folder's lock while files_in lists the files and hand deals with each. Between walks the number
 * of failures lives only in the file's name, which read_kept_name takes apart and hand writes
 * anew. A file system error ends the walk through tool_failure.
 */
#include "tools/inbox.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/child_process.h"
#include "frame/decimal.h"
#include "frame/files.h"
#include "frame/folder_lock.h"
#include "tools/tool_args.h"

namespace tolvar::tools {
namespace {

std::string reason() { return std::strerror(errno); }

struct waiting_file {
  std::string folder;
  std::string name;
  std::uint64_t modified_ms = 0;  // last written, in milliseconds since 1970 UTC
};

// The regular files of `folder` not named with a leading '.', oldest first.
std::vector<waiting_file> files_in(const std::string& folder) {
  std::vector<waiting_file> files;
  bool listed = for_each_in_folder(folder, [&](std::string_view name) {
    // The lock's own file may lie in the listed folder and must not be handed over as packets.
    if (name.empty() || name[0] == '.' || is_folder_lock_file(name)) return true;
    std::string path = folder + std::string(name);
    std::optional<file_identity> found = identity_at(path, link_at_name::looked_at);
    if (found && found->kind == file_kind::regular) {
      files.push_back({folder, std::string(name), found->modified_ms});
    }
    return true;
  });
  if (!listed) {
    // A folder that does not exist counts as empty: the retry folder is made only when a first
    // file is kept, so before that it may be absent.
    if (errno == ENOENT) return {};
    throw tool_failure("cannot read the folder " + folder + ": " + reason());
  }
  // Equal times fall back to the name, so that the order does not depend on how the folder lists
  // its entries.
  std::sort(files.begin(), files.end(), [](const waiting_file& a, const waiting_file& b) {
    if (a.modified_ms != b.modified_ms) return a.modified_ms < b.modified_ms;
    return a.name < b.name;
  });
  return files;
}

void make_folder(const std::string& folder) {
  if (!tolvar::make_folder(folder, 0750) && errno != EEXIST) {
    throw tool_failure("cannot make the folder " + folder + ": " + reason());
  }
}

void move(const std::string& from, const std::string& to) {
  if (!rename_replacing(from, to)) {
    throw tool_failure("cannot move " + from + " to " + to + ": " + reason());
  }
}

std::string status_text(int status) {
  if (status > 128) return "ended by signal " + std::to_string(status - 128);
  return "status " + std::to_string(status);
}

// Hands one file to a receive run and does what its status says.
void hand(const inbox_setup& setup, const waiting_file& file, inbox_counts& counts,
          std::ostream& report) {
  std::string path = file.folder + file.name;
  child_setup child;
  child.directory = setup.node;
  child_result run =
      run_child(setup.tolvar, {setup.tolvar, path, "." + std::to_string(setup.net)}, child);
  // A program that cannot be started says nothing about the file, so no failure is counted; going
  // on would use up the attempts of every waiting file.
  if (!run.started) throw tool_failure(run.failure + "; " + path + " stays where it is");
  if (run.exit_status == 0) {
    // A received file that stayed in the inbound folder would be listed and handed again without
    // end, so the walk stops here.
    if (!remove_file(path)) {
      throw tool_failure("cannot remove " + path + " after it was received: " + reason());
    }
    ++counts.removed;
    report << path << ": received, removed\n";
    return;
  }
  // With 5 attempts, A.PKT.failed-2 gives the original A.PKT and 3 failures, and goes to the retry
  // folder as A.PKT.failed-3. A.PKT.failed-4 reaches 5 and goes to the failed folder.
  kept_name kept = read_kept_name(file.name);
  unsigned failures = kept.failures + 1;
  std::string name = kept.original + FAILED_RUNS_MARK + std::to_string(failures);
  if (failures >= setup.attempts) {
    make_folder(setup.failed);
    move(path, setup.failed + name);
    ++counts.failed;
    report << path << ": " << status_text(run.exit_status) << ", failed " << failures
           << (failures == 1 ? " time" : " times") << ", moved to " << setup.failed << name
           << " and handed no more\n";
    return;
  }
  make_folder(setup.retry);
  move(path, setup.retry + name);
  ++counts.kept;
  report << path << ": " << status_text(run.exit_status) << ", kept as " << setup.retry << name
         << " to be handed again\n";
}

}  // namespace

kept_name read_kept_name(const std::string& name) {
  std::size_t mark = name.rfind(FAILED_RUNS_MARK);
  if (mark == std::string::npos || mark == 0) return {name, 0};
  std::string_view digits = std::string_view(name).substr(mark + std::strlen(FAILED_RUNS_MARK));
  std::optional<unsigned> count = parse_decimal<unsigned>(digits);
  // A tail that is no count, as in A.failed-x, belongs to the file's own name, which starts at 0
  // failures. Four digits are enough for MAX_ATTEMPTS.
  if (digits.size() > 4 || !count) return {name, 0};
  return {name.substr(0, mark), *count};
}

inbox_counts walk_inbox(const inbox_setup& setup, std::ostream& report) {
  inbox_counts counts;
  unique_fd lock = open_folder_lock_target(setup.inbound).file;
  if (!lock.valid()) {
    throw tool_failure("cannot open the inbound folder " + setup.inbound + ": " + reason());
  }
  if (lock_attempt attempt = try_lock(lock.get()); attempt != lock_attempt::locked) {
    if (attempt != lock_attempt::held) {
      throw tool_failure("cannot lock " + setup.inbound + ": " + reason());
    }
    counts.busy = true;
    report << setup.inbound << ": another walk is at work there; this one leaves it to that one\n";
    return counts;
  }
  // The retry folder is listed once, before the first run, so a file that fails again and is put
  // back there waits for the next walk.
  for (const waiting_file& file : files_in(setup.retry)) hand(setup, file, counts, report);
  // Files that arrive during the walk are handed by it too; each handed file
  // leaves the folder, so the walk ends.
  for (std::vector<waiting_file> files; !(files = files_in(setup.inbound)).empty();) {
    for (const waiting_file& file : files) hand(setup, file, counts, report);
  }
  return counts;
}

}  // namespace tolvar::tools
