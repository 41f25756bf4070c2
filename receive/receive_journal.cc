/*
 * Writes, reads and shrinks the journal. Appends and rewrites go through lock_journal, so each
 * works on the file that holds the name at that moment, while read_received_lines takes no lock
 * and goes by the closing line feed to tell a whole line from one cut off. journal_state replays
 * the lines in order into maps by origin, then indexes them by length and digest so that claim can
 * match an arriving packet. Claims change only those indexes in memory, not the journal.
 */
#include "receive/receive_journal.h"

#include <cerrno>
#include <deque>

#include "frame/append.h"
#include "frame/content_digest.h"
#include "frame/decimal.h"
#include "frame/files.h"
#include "frame/locks.h"
#include "frame/run_files.h"
#include "frame/utc_time.h"
#include "frame/whole_file.h"

namespace tolvar {
namespace {

constexpr std::size_t READ_PIECE = 64 * 1024;

// The words are views into `text` and live no longer than it does. Two spaces in a row give an
// empty word, which counts towards the number of words a kind must have; a single space at the end
// adds none.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    std::size_t space = text.find(' ');
    words.push_back(text.substr(0, space));
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  return words;
}

// A word of a line that must be a number, read into `number`; false when it
// is not one (then `number` is left as it was).
bool number_of(std::string_view word, std::uint64_t& number) {
  std::optional<std::uint64_t> read = parse_decimal<std::uint64_t>(word);
  if (read) number = *read;
  return read.has_value();
}

// A test of shape only: YYYY-MM-DDTHH:MM:SSZ is 20 characters, and the digits are not looked at.
bool is_time(std::string_view word) { return word.size() == 20 && word.back() == 'Z'; }

void append_number(std::string& line, std::uint64_t number) {
  line.push_back(' ');
  line.append(std::to_string(number));
}

// Opens the journal for appending and locks it, making sure the file locked
// is the one under the name: a compaction renames a new journal over the old
// one, and a line appended to the old one would be lost.
std::optional<locked_file> lock_journal(const std::string& path) {
  // Between opening the file and getting its lock, another run may have renamed a new journal into
  // place, which leaves the opened one without links. It is then let go and the path opened again,
  // three times at most.
  for (int attempt = 0; attempt < 3; ++attempt) {
    locked_file journal(path, logged_append());
    if (journal.state() != append_result::appended) return std::nullopt;
    std::optional<file_identity> info = identity_of(journal.fd());
    if (!info) return std::nullopt;
    if (info->links > 0) return journal;
  }
  return std::nullopt;
}

}  // namespace

std::string journal_path(const std::string& network_folder) {
  return network_folder + RECEIVED_JOURNAL_NAME;
}

std::string finished_line(const finished_content& finished) {
  std::string line(JOURNAL_FINISHED);
  line.append(" ").append(finished.digest);
  append_number(line, finished.length);
  append_number(line, finished.packets_end);
  line.append(" ").append(finished.time).append("\n");
  return line;
}

// The fields must stand in the order and number that read_received_line expects, nine words with
// the kind. A field added here alone would make every new kept line unreadable.
std::string kept_line(const kept_packet& kept) {
  std::string line(JOURNAL_KEPT);
  line.append(" ").append(kept.digest);
  append_number(line, kept.length);
  line.append(" ").append(kept.origin.content);
  append_number(line, kept.origin.offset);
  append_number(line, kept.device);
  append_number(line, kept.inode);
  append_number(line, kept.kept_offset);
  line.append(" ").append(kept.time).append("\n");
  return line;
}

// Names the origin, by which load finds the kept line it settles, but no place in the undelivered
// file. `time` is that of the delivery, not the one in `kept`.
std::string delivered_line(const kept_packet& kept, const std::string& time) {
  std::string line(JOURNAL_DELIVERED);
  line.append(" ").append(kept.digest);
  append_number(line, kept.length);
  line.append(" ").append(kept.origin.content);
  append_number(line, kept.origin.offset);
  line.append(" ").append(time).append("\n");
  return line;
}

std::string journal_time(std::uint32_t seconds) {
  // To the second: the milliseconds of the full form are left out.
  std::string text = iso_utc_time(static_cast<std::uint64_t>(seconds) * 1000);
  constexpr std::size_t MILLISECONDS_AT = 19, MILLISECONDS_SIZE = 4;  // ".mmm"
  // In YYYY-MM-DDTHH:MM:SS.mmmZ the point stands at 19. Taking out four characters leaves the Z
  // last and 20 characters in all, the shape is_time asks for when the line is read back.
  text.erase(MILLISECONDS_AT, MILLISECONDS_SIZE);
  return text;
}

received_line read_received_line(std::string_view text) {
  received_line line;
  // Stored before anything is judged, so that a rewrite can put back unchanged even a line that
  // does not read.
  line.text = std::string(text);
  std::vector<std::string_view> words = words_of(text);
  if (words.empty()) return line;
  if (words[0] == JOURNAL_FINISHED && words.size() == 5) {
    finished_content& f = line.finished;
    // Numbers are read straight into the record, so a line refused halfway may leave some of them
    // set. The kind is set last and stays empty on refusal, so callers must go by it first. A
    // length of 500 with a packets end of 480 reads; with 501 it does not.
    if (is_digest_text(words[1]) && number_of(words[2], f.length) &&
        number_of(words[3], f.packets_end) && f.packets_end <= f.length && is_time(words[4])) {
      f.digest = std::string(words[1]);
      f.time = std::string(words[4]);
      line.kind = std::string(JOURNAL_FINISHED);
    }
  } else if (words[0] == JOURNAL_KEPT && words.size() == 9) {
    kept_packet& k = line.kept;
    if (is_digest_text(words[1]) && number_of(words[2], k.length) && is_digest_text(words[3]) &&
        number_of(words[4], k.origin.offset) && number_of(words[5], k.device) &&
        number_of(words[6], k.inode) && number_of(words[7], k.kept_offset) && is_time(words[8])) {
      k.digest = std::string(words[1]);
      k.origin.content = std::string(words[3]);
      k.time = std::string(words[8]);
      line.kind = std::string(JOURNAL_KEPT);
    }
  } else if (words[0] == JOURNAL_DELIVERED && words.size() == 6) {
    kept_packet& k = line.kept;
    if (is_digest_text(words[1]) && number_of(words[2], k.length) && is_digest_text(words[3]) &&
        number_of(words[4], k.origin.offset) && is_time(words[5])) {
      k.digest = std::string(words[1]);
      k.origin.content = std::string(words[3]);
      k.time = std::string(words[5]);
      line.kind = std::string(JOURNAL_DELIVERED);
    }
  }
  return line;
}

bool read_received_lines(const std::string& path,
                         const std::function<void(const received_line&)>& each) {
  unique_fd file = open_file(path, open_flags::read_only);
  if (!file.valid()) return errno == ENOENT;
  // Lives outside the loop because a piece can end in the middle of a line. It never holds more
  // than 512 characters: the 513th and those after it only set `too_long`.
  std::string line;
  bool too_long = false;
  for (;;) {
    std::string piece = read_up_to(file.get(), READ_PIECE);
    if (piece.empty()) break;
    for (char c : piece) {
      if (c != '\n') {
        // A line longer than any this program writes is passed over whole.
        if (line.size() < JOURNAL_LONGEST_LINE) {
          line.push_back(c);
        } else {
          too_long = true;
        }
        continue;
      }
      if (!too_long) each(read_received_line(line));
      line.clear();
      too_long = false;
    }
  }
  // A last line without its line feed was cut off: it is not read.
  return true;
}

bool journal_state::load(const std::string& path) {
  finished_.clear();
  outstanding_.clear();
  outstanding_by_bytes_.clear();
  delivered_.clear();
  delivered_by_bytes_.clear();
  lines_ = 0;
  bool read = read_received_lines(path, [this](const received_line& line) {
    // Lines that do not read count too, since they also make the journal grow.
    ++lines_;
    if (line.kind == JOURNAL_FINISHED) {
      finished_[line.finished.digest] = line.finished;
    } else if (line.kind == JOURNAL_KEPT) {
      // A later kept line replaces the place an earlier one gave. One that follows a delivered
      // line makes the packet outstanding again, so an origin is never in both maps.
      outstanding_[line.kept.origin] = line.kept;
      delivered_.erase(line.kept.origin);
    } else if (line.kind == JOURNAL_DELIVERED) {
      auto kept = outstanding_.find(line.kept.origin);
      if (kept != outstanding_.end()) {
        // The record is taken from the kept line, because the delivered line carries no place. A
        // delivered line with no outstanding packet of its origin changes nothing.
        delivered_[line.kept.origin] = kept->second;
        outstanding_.erase(kept);
      }
    }
  });
  // Indexed only once the last line is read, when the final state of each origin is known. Packets
  // with the same bytes but different origins share one list.
  for (const auto& [origin, kept] : outstanding_) {
    outstanding_by_bytes_[{kept.length, kept.digest}].push_back(origin);
  }
  for (const auto& [origin, kept] : delivered_) {
    delivered_by_bytes_[{kept.length, kept.digest}].push_back(origin);
  }
  return read;
}

// The pointer leads into the map and must not be used after the next load.
const finished_content* journal_state::finished(const std::string& digest) const {
  auto found = finished_.find(digest);
  return found == finished_.end() ? nullptr : &found->second;
}

std::vector<std::uint64_t> journal_state::finished_lengths_below(std::uint64_t below) const {
  std::vector<std::uint64_t> lengths;
  for (const auto& [digest, finished] : finished_) {
    if (finished.length < below) lengths.push_back(finished.length);
  }
  return lengths;
}

bool journal_state::kept_length(std::uint64_t length) const {
  // Delivered packets count as well, since claim must also recognise a replay of one. The search
  // starts at the lowest possible key of this length: for 120 it lands on the first digest of
  // length 120, or on a longer length, which means there is none. Keys stay when their lists are
  // used up, so true is only a reason to digest the packet.
  for (const by_bytes* kept : {&outstanding_by_bytes_, &delivered_by_bytes_}) {
    auto found = kept->lower_bound({length, std::string()});
    if (found != kept->end() && found->first.first == length) return true;
  }
  return false;
}

namespace {

// The origin in `origins` that the packet at `offset` of one of the
// contents `own` is, taken out of the list.
std::optional<packet_origin> take_origin(std::vector<packet_origin>& origins,
                                         const std::set<std::string>& own, std::uint64_t offset) {
  // The list's size stands for nothing chosen yet. An exact match ends the search, while the first
  // origin from another content is held as second choice. With `own` holding A and origins B:5,
  // A:100 and A:300, offset 300 takes A:300 and offset 200 takes B:5; without B, offset 200 takes
  // nothing.
  std::size_t chosen = origins.size();
  for (std::size_t i = 0; i < origins.size(); ++i) {
    bool from_own = own.count(origins[i].content) != 0;
    if (from_own && origins[i].offset == offset) {
      chosen = i;
      break;
    }
    if (!from_own && chosen == origins.size()) chosen = i;
  }
  if (chosen == origins.size()) return std::nullopt;
  packet_origin origin = origins[chosen];
  origins.erase(origins.begin() + static_cast<std::ptrdiff_t>(chosen));
  return origin;
}

}  // namespace

std::optional<journal_state::claimed> journal_state::claim(std::uint64_t length,
                                                           const std::string& digest,
                                                           const std::set<std::string>& own,
                                                           std::uint64_t offset) {
  // Only the lists shrink; the records stay in their maps, so `at` finds every listed origin and
  // outstanding() does not fall with claims. When the outstanding list has no fitting origin, the
  // search goes on to the delivered ones.
  if (auto found = outstanding_by_bytes_.find({length, digest});
      found != outstanding_by_bytes_.end()) {
    if (std::optional<packet_origin> origin = take_origin(found->second, own, offset)) {
      return claimed{outstanding_.at(*origin), false};
    }
  }
  if (auto found = delivered_by_bytes_.find({length, digest}); found != delivered_by_bytes_.end()) {
    if (std::optional<packet_origin> origin = take_origin(found->second, own, offset)) {
      return claimed{delivered_.at(*origin), true};
    }
  }
  return std::nullopt;
}

bool append_received_line(const std::string& path, std::string_view line) {
  // Asked before the journal is opened for appending, because afterwards the file would be there
  // either way.
  bool made_new = !identity_at(path);
  std::optional<locked_file> journal = lock_journal(path);
  if (!journal || journal->append(line) != append_result::appended) return false;
  remember_written_file(path, made_new);
  return true;
}

namespace {

// Rewrites the journal under its lock with what `keep` keeps of its lines.
std::optional<std::size_t> rewrite_journal(
    const std::string& path, const std::function<std::string(const std::string& old)>& keep) {
  std::optional<locked_file> journal = lock_journal(path);
  if (!journal) return std::nullopt;
  // Read under the lock, so that lines other runs appended up to then are in what `keep` is given
  // and are not lost by the rename.
  std::optional<std::string> old = read_file_bytes(path);
  if (!old) return std::nullopt;
  std::string kept = keep(*old);
  // `keep` only leaves lines out, so an equal size means that nothing went and the file can stay
  // as it is. Otherwise the result is the number of bytes dropped.
  if (kept.size() == old->size()) return 0;
  if (!replace_file(path, kept)) return std::nullopt;
  remember_written_file(path, true);
  return old->size() - kept.size();
}

// Every line of `text` read, in order.
std::vector<received_line> lines_of(const std::string& text) {
  std::vector<received_line> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last part without a line feed is left out here too, so a rewrite drops it.
    if (end == std::string::npos) break;
    lines.push_back(read_received_line(std::string_view(text).substr(at, end - at)));
    at = end + 1;
  }
  return lines;
}

}  // namespace

bool compact_journal(const std::string& path) {
  journal_state state;
  // The limit is twice what a rewrite keeps, so that rewrites stay rare: at 20001 lines the
  // journal shrinks to 10000 and the older outstanding ones, and is then left alone until it has
  // grown past 20000 again.
  if (!state.load(path) || state.lines() <= 2 * JOURNAL_KEPT_LINES) return true;
  return rewrite_journal(path,
                         [](const std::string& old) {
                           std::vector<received_line> lines = lines_of(old);
                           // The latest kept line of every outstanding packet stays, wherever
                           // it stands.
                           std::map<packet_origin, std::size_t> latest_kept;
                           for (std::size_t i = 0; i < lines.size(); ++i) {
                             // Worked out by position, as load does by record: kept at 3,
                             // delivered at 7 and kept again at 9 leaves 9, while a delivered line
                             // with nothing after it leaves no entry.
                             if (lines[i].kind == JOURNAL_KEPT)
                               latest_kept[lines[i].kept.origin] = i;
                             if (lines[i].kind == JOURNAL_DELIVERED)
                               latest_kept.erase(lines[i].kept.origin);
                           }
                           std::vector<bool> stays(lines.size(), false);
                           // With 20001 lines this is 10001, so the lines at 10001 to 20000 stay.
                           // An outstanding line at 5 is marked as well.
                           std::size_t newest = lines.size() > JOURNAL_KEPT_LINES
                                                    ? lines.size() - JOURNAL_KEPT_LINES
                                                    : 0;
                           for (std::size_t i = newest; i < lines.size(); ++i) stays[i] = true;
                           for (const auto& [origin, index] : latest_kept) stays[index] = true;
                           std::string kept;
                           // Written in the old order, because load depends on kept and delivered
                           // lines following each other as they happened.
                           for (std::size_t i = 0; i < lines.size(); ++i) {
                             if (stays[i]) kept.append(lines[i].text).append("\n");
                           }
                           return kept;
                         })
      .has_value();
}

std::optional<std::size_t> forget_content(const std::string& path, const std::string& digest) {
  // Counted apart from the bytes that rewrite_journal gives, which also include a cut-off last
  // line. Zero means the content had no finished line, which is not a failure.
  std::size_t forgotten = 0;
  std::optional<std::size_t> bytes = rewrite_journal(path, [&](const std::string& old) {
    std::string kept;
    for (const received_line& line : lines_of(old)) {
      if (line.kind == JOURNAL_FINISHED && line.finished.digest == digest) {
        ++forgotten;
        continue;
      }
      kept.append(line.text).append("\n");
    }
    return kept;
  });
  if (!bytes) return std::nullopt;
  return forgotten;
}

}  // namespace tolvar
