#include "receive/inbound_processor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "frame/clock.h"
#include "frame/content_digest.h"
#include "frame/files.h"
#include "frame/host_config.h"
#include "frame/journal.h"
#include "frame/messages.h"
#include "frame/node_folder.h"
#include "frame/remote_text.h"
#include "frame/run_end.h"
#include "frame/run_files.h"
#include "frame/termination.h"
#include "frame/utc_time.h"
#include "frame/whole_file.h"
#include "games/game_registry.h"
#include "packets/codec.h"
#include "packets/packet_format.h"
#include "receive/game_delivery.h"
#include "receive/join_requests.h"
#include "receive/receive_journal.h"
#include "receive/receive_progress.h"
#include "receive/undelivered.h"

namespace tolvar {
namespace {

constexpr std::size_t HEADERS_SIZE = NET_HEADER_SIZE + GAME_HEADER_SIZE;
// The file is read ahead in pieces of this size, so that a packet costs no
// read of its own; only this piece and the current packet are held.
constexpr std::size_t READ_AHEAD_SIZE = 64 * 1024;

struct inbound_packet {
  std::uint64_t offset = 0;  // where it begins in the inbound file
  std::string headers;       // both headers, byte for byte as they arrived
  net_header net;
  game_header game;
  std::string text;        // game data only
  bool oversized = false;  // a body longer than any sender writes: passed over
};

// The inbound file and where its reader stands. Lengths in the file are
// checked against what the file holds before anything is read or allocated
// for them, so a damaged length can neither run the reader off the data nor
// ask for more memory than the file could fill, and no body longer than any
// sender writes is read into memory at all.
class inbound_reader {
 public:
  inbound_reader(unique_fd file, std::uint64_t length, std::uint64_t start)
      : file_(std::move(file)), length_(length), offset_(std::min(start, length)) {
    if (offset_ > 0) (void)seek_to(file_.get(), offset_);
  }

  bool at_end() const { return offset_ >= length_; }
  // A read of the file failed (not its end) where the reader needed its
  // bytes: the system's errno, or 0.
  int read_error() const { return read_error_; }

  // The file is read on from `offset` up to `length`: it grew while the run
  // worked, or a packet that seemed cut short may be whole now.
  void read_on(std::uint64_t offset, std::uint64_t length) {
    length_ = length;
    offset_ = std::min(offset, length);
    ahead_ = file_bytes();
    ahead_at_ = 0;
    pending_error_ = 0;
    (void)seek_to(file_.get(), offset_);
  }
  std::uint64_t offset() const { return offset_; }
  std::uint64_t length() const { return length_; }
  int fd() const { return file_.get(); }

  // Reads the next packet, or tells what is wrong with it.
  // `packet` may be the one of the packet before: its strings keep their
  // memory, so that a packet costs no allocation of its own.
  packet_damage read(inbound_packet& packet) {
    packet.offset = offset_;
    packet.game = game_header{};
    packet.text.clear();
    packet.oversized = false;
    take(HEADERS_SIZE, packet.headers);
    const std::string& headers = packet.headers;
    packet.net = get_net_header(headers);
    // A file cut while it is read counts as ending where the reading did.
    std::uint64_t left = length_ - offset_;
    if (headers.size() < HEADERS_SIZE) left = std::min<std::uint64_t>(left, headers.size());
    packet_extent extent = packet_extent_of(packet.net, left, packet_layout::inbound);
    if (extent.damage != packet_damage::none) return extent.damage;
    packet.game = get_game_header(std::string_view(headers).substr(extent.game_header_at));

    std::uint64_t rest = extent.text_length;
    packet.oversized = packet.net.body_length > LONGEST_BODY;
    // A join request's body is read too, so that one kept for a later run
    // is kept whole; only a reply's is passed over.
    if ((is_game_data(packet.game.request) || packet.game.request == REQ_ASK) &&
        !packet.oversized) {
      read_text(static_cast<std::size_t>(rest), packet.text);
      if (packet.text.size() < rest) return packet_damage::short_body;
    } else if (rest > 0 && !skip(rest)) {
      return packet_damage::short_body;
    }
    offset_ += extent.end;
    return packet_damage::none;
  }

 private:
  void read_text(std::size_t length, std::string& text) {
    try {
      take(length, text);
      return;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    log_fatal<message_code::RPM>();
  }

  // Bytes that are not read (a request's or reply's beyond its game header,
  // an oversized body) are passed over, so that the next header is read
  // where the lengths put it.
  bool skip(std::uint64_t count) {
    std::uint64_t buffered = std::min<std::uint64_t>(count, ahead_.size() - ahead_at_);
    ahead_at_ += static_cast<std::size_t>(buffered);
    count -= buffered;
    return seek_by(file_.get(), count);
  }

  // Up to `count` bytes from where the reader stands, into `bytes`; fewer
  // only at the end of the file.
  void take(std::size_t count, std::string& bytes) {
    bytes.clear();
    while (bytes.size() < count) {
      if (ahead_at_ == ahead_.size() && !read_ahead()) break;
      std::size_t piece = std::min(count - bytes.size(), ahead_.size() - ahead_at_);
      bytes.append(ahead_.view().substr(ahead_at_, piece));
      ahead_at_ += piece;
    }
  }

  // A read that fails after some bytes came gives those bytes first; the
  // failure is told once the reader needs more than came.
  bool read_ahead() {
    if (pending_error_ != 0) {
      read_error_ = pending_error_;
      return false;
    }
    ahead_ = file_bytes::read_from(file_.get(), READ_AHEAD_SIZE, pending_error_);
    ahead_at_ = 0;
    if (ahead_.size() == 0 && pending_error_ != 0) read_error_ = pending_error_;
    return ahead_.size() > 0;
  }

  unique_fd file_;
  file_bytes ahead_;  // never cleared before it is read into
  std::size_t ahead_at_ = 0;
  std::uint64_t length_;
  std::uint64_t offset_;
  int read_error_ = 0;     // the reader needed bytes that a failed read did not give
  int pending_error_ = 0;  // a read failed after the bytes read ahead
};

// The journal, the progress or the network's folder at `path` cannot be
// kept: the system's reason goes to standard error.
[[noreturn]] void cannot_keep(const std::string& path, int error_number) {
  log_fatal<message_code::RNK>(system_failure("cannot keep '" + path + "'", error_number), path);
}

[[noreturn]] void cannot_keep(const std::string& path, const std::string& reason) {
  log_fatal<message_code::RNK>(failure_detail{"cannot keep '" + path + "'", reason}, path);
}

std::string now_in_journal_form() { return journal_time(current_clock().now_utc_seconds()); }

// One pass over one inbound file.
class inbound_pass {
 public:
  inbound_pass(std::int16_t net_number, const std::string& folder, journal_state& known,
               receive_progress& progress, std::set<std::string> own)
      : net_number_(net_number),
        folder_(folder),
        journal_(journal_path(folder)),
        known_(known),
        progress_(progress),
        own_(std::move(own)) {}

  int status() const { return status_; }
  // A packet could be neither delivered nor kept: the run stops at it.
  bool stopped() const { return stopped_; }

  // What the pass did, for the journal of events.
  struct counts {
    std::uint64_t packets = 0;
    std::uint64_t delivered = 0;
    std::uint64_t not_delivered = 0;
    std::uint64_t kept = 0;
    std::uint64_t joins_answered = 0;
    std::uint64_t replies = 0;
    std::uint64_t passed_over = 0;
    std::uint64_t damaged = 0;
  };
  counts& counted() { return counts_; }

  // Whether the packet at `packet.offset` of a content worked through before
  // is one of its packets still kept as undelivered: only those are tried
  // again.
  bool still_kept(const inbound_packet& packet) {
    bool keepable = is_game_data(packet.game.request) || packet.game.request == REQ_ASK;
    if (!keepable || packet.oversized) return false;
    claimed_ = claim(packet);
    if (claimed_ && claimed_->delivered) claimed_.reset();
    return claimed_.has_value();
  }

  void handle(inbound_packet& packet, bool claimed_already) {
    if (packet.game.request == REQ_ASK) {
      ++counts_.joins_answered;
    } else if (packet.game.request == REQ_ACCEPTED || packet.game.request == REQ_FAILED ||
               packet.game.request == REQ_ALREADY_IN) {
      ++counts_.replies;
    }
    switch (packet.game.request) {
      case REQ_ASK:
        if (!claimed_already) claimed_ = claim(packet);
        answer_join_request(packet);
        return;
      case REQ_ACCEPTED:
        log_plain<plain_message::reply_accepted>();
        return;
      case REQ_FAILED:
        log_plain<plain_message::reply_refused>();
        return;
      case REQ_ALREADY_IN:
        log_plain<plain_message::reply_already_in>();
        return;
      default:
        if (!claimed_already) claimed_ = claim(packet);
        receive_game_data(packet);
        return;
    }
  }

  void keep_damaged_rest(const inbound_reader& reader, const std::string& path,
                         std::uint64_t from) {
    if (progress_.resumed(from).completed == effect::damaged_rest) return;
    keeping kept =
        tolvar::keep_damaged_rest(reader.fd(), path, from, reader.length(), folder_, net_number_,
                                  [&](const std::string& path) {
                                    progress_.note_new_file(from, effect::damaged_rest, path);
                                  });
    counts_.damaged = reader.length() - from;
    if (kept == keeping::not_kept) stop();
  }

  // The run stops at the current packet: the host keeps the file, and the
  // next run of it goes on from there.
  void stop() {
    status_ = KEEP_INBOUND_STATUS;
    stopped_ = true;
  }

 private:
  // A request that needed a table that could not be read is kept whole; a
  // granted one whose notice could not be delivered has the notice kept,
  // as the game data it is.
  // A request kept by an earlier run and met again is that request: once
  // answered, the journal notes it delivered.
  void answer_join_request(const inbound_packet& packet) {
    taken_claim taken = take_claim();
    // A kept packet that was delivered since: nothing is left to do.
    if (taken.delivered_since) return;
    const std::optional<kept_packet>& claimed = taken.kept;
    join_result answered =
        process_req(net_number_, packet.net, packet.game, packet.offset, progress_);
    switch (answered.fate) {
      case join_fate::kept_already:
        return;
      case join_fate::answered:
        if (claimed) note_delivered(*claimed);
        return;
      case join_fate::keep_request:
        keep_as_arrived(packet, claimed);
        return;
      case join_fate::keep_notice:
        if (claimed) note_delivered(*claimed);
        keep(answered.notice_packet, packet.offset, std::nullopt, effect::reply,
             join_outcome::added);
        return;
    }
  }

  // A packet with the bytes of one that an earlier run kept and that still
  // waits is that packet: delivered, or left where it is kept.
  std::optional<journal_state::claimed> claim(const inbound_packet& packet) {
    std::uint64_t length = packet.headers.size() + packet.text.size();
    if (!known_.kept_length(length)) return std::nullopt;
    return known_.claim(length, digest_of(packet.headers + packet.text), own_, packet.offset);
  }

  void note_delivered(const kept_packet& kept) {
    if (!append_received_line(journal_, delivered_line(kept, now_in_journal_form()))) {
      cannot_keep(journal_, errno);
    }
  }

  void receive_game_data(inbound_packet& packet) {
    taken_claim taken = take_claim();
    // A kept packet that was delivered since: nothing is left to do.
    if (taken.delivered_since) return;
    const std::optional<kept_packet>& claimed = taken.kept;
    effect completed = progress_.resumed(packet.offset).completed;
    if (completed == effect::record) {
      // Delivered by a run that was cut off before it noted so.
      if (claimed) note_delivered(*claimed);
      return;
    }
    if (completed == effect::kept) return;
    if (deliver(packet) == delivery::delivered) {
      ++counts_.delivered;
      if (claimed) note_delivered(*claimed);
      return;
    }
    ++counts_.not_delivered;
    keep_as_arrived(packet, claimed);
  }

  // The claim of the packet being handled, taken once: the kept packet it
  // is, unless that one was delivered since.
  struct taken_claim {
    bool delivered_since = false;
    std::optional<kept_packet> kept;
  };
  taken_claim take_claim() {
    std::optional<journal_state::claimed> claim = std::move(claimed_);
    claimed_.reset();
    taken_claim taken;
    if (claim && claim->delivered) {
      taken.delivered_since = true;
      return taken;
    }
    if (claim) taken.kept = claim->kept;
    return taken;
  }

  // Keeps the packet as it arrived, unless the copy an earlier run kept of
  // it still waits where it was kept.
  void keep_as_arrived(const inbound_packet& packet, const std::optional<kept_packet>& claimed) {
    if (claimed && undelivered_holds(folder_, net_number_, claimed->device, claimed->inode,
                                     claimed->kept_offset, claimed->length, claimed->digest)) {
      log_still_kept(folder_, net_number_);
      return;
    }
    keep(packet.headers + packet.text, packet.offset, claimed, effect::none, join_outcome::none);
  }

  // Keeps `bytes` in the undelivered file for the packet at `offset` (the
  // packet as it arrived, or what it left to be delivered), noted first in
  // the progress and the journal; stops the run when they cannot be kept.
  void keep(const std::string& bytes, std::uint64_t offset,
            const std::optional<kept_packet>& claimed, effect done_before, join_outcome outcome) {
    kept_packet kept;
    if (claimed) {
      kept = *claimed;
    } else {
      kept.digest = digest_of(bytes);
      kept.length = bytes.size();
      kept.origin = {progress_.digest(), offset};
    }
    receive_progress::effect_note noted =
        progress_.note(offset, effect::kept, done_before, outcome);
    // The journal notes where the packet goes before it goes there: a kept
    // line whose packet never went in only makes a later run keep it anew.
    auto before = [&](const append_point& at, std::string_view entry) {
      noted(at, entry);
      kept.device = at.device;
      kept.inode = at.inode;
      kept.kept_offset = at.offset;
      kept.time = now_in_journal_form();
      if (!append_received_line(journal_, kept_line(kept))) cannot_keep(journal_, errno);
    };
    // Kept byte for byte, whatever its headers hold.
    if (keep_undelivered(bytes, folder_, net_number_, before) == keeping::not_kept) {
      stop();
    } else {
      ++counts_.kept;
    }
  }

  // Delivers the packet's text, decoded when keyed; the packet keeps its text
  // as it arrived, for the undelivered file. A decoder that fails, or is not
  // there, delivers nothing: its output is not the move.
  delivery deliver(inbound_packet& packet) {
    std::string_view text = packet.text;
    codec_result decoded;
    if (packet.game.encode_key != 0) {
      decoded = codec_pass(packet.text, packet.game.encode_key, codec_direction::decode);
      if (!decoded.succeeded()) {
        log_codec_failure(decoded, codec_failure_is::not_fatal);
        return delivery::not_delivered;
      }
      text = decoded.text;
      // A signal that came while the decoder ran ends the run before the
      // packet has any effect: the next run handles it whole.
      end_run_if_terminated();
    }
    game_lookup path =
        find_game(packet.game.game_id, packet.game.game_type, registry_field::inbound_file);
    if (path.unreadable) return delivery::not_delivered;
    return deliver_to_game(
        text, path.value,
        progress_.note(packet.offset, effect::record, effect::none, join_outcome::none));
  }

  const std::int16_t net_number_;
  const std::string& folder_;
  const std::string journal_;
  journal_state& known_;
  receive_progress& progress_;
  const std::set<std::string> own_;
  std::optional<journal_state::claimed> claimed_;
  int status_ = 0;
  bool stopped_ = false;
  counts counts_;
};

// The journal's record of the inbound file as the run found it: by its
// name, its size, its identity on the disk and its content's digest.
void journal_inbound(const std::string& path, const file_identity& info,
                     const std::string& digest) {
  journal_event(EVENT_INBOUND, journal_fields()
                                   .text("file", path)
                                   .number("size", info.length)
                                   .number("device", info.device)
                                   .number("inode", info.inode)
                                   .text("modified", iso_utc_time(info.modified_ms))
                                   .text("sha256", digest));
}

// One line for the whole pass: what it delivered, answered and kept.
void journal_received(const inbound_pass::counts& counted) {
  journal_event(EVENT_RECEIVED, journal_fields()
                                    .number("packets", counted.packets)
                                    .number("delivered", counted.delivered)
                                    .number("not_delivered", counted.not_delivered)
                                    .number("kept", counted.kept)
                                    .number("joins_answered", counted.joins_answered)
                                    .number("replies", counted.replies)
                                    .number("passed_over", counted.passed_over)
                                    .number("damaged_bytes", counted.damaged));
}

// The names are the sender's bytes, shown so that none of them can speak in
// the log's voice.
void log_receiving(const inbound_packet& packet) {
  log_plain<plain_message::receiving>(shown_remote(field_view(packet.game.game_id)),
                                      shown_remote(field_view(packet.game.game_type)));
}

// A read of the inbound file that fails is the disk's fault, not the
// sender's: it is no damage, and the host must keep the file.
void log_read_error(const std::string& path, std::uint64_t offset, int error_number) {
  log_message<message_code::RRE>(path, offset, std::strerror(error_number));
}

void log_bad_packet(std::uint64_t offset, packet_damage damage) {
  log_message<message_code::RPB>(offset, describe(damage));
}

void log_oversized(const inbound_packet& packet) {
  log_message<message_code::RBL>(packet.offset, packet.net.body_length);
}

// The inbound file's content by its digest: of the whole, and of every
// prefix whose length is asked for, from one pass over the file.
class content_reading {
 public:
  content_reading(int fd, std::uint64_t length, std::vector<std::uint64_t> prefix_lengths) {
    std::sort(prefix_lengths.begin(), prefix_lengths.end());
    std::string piece(READ_AHEAD_SIZE, '\0');
    auto next = prefix_lengths.begin();
    while (digest_.length() < length) {
      std::uint64_t until = length;
      if (next != prefix_lengths.end() && *next < until) until = *next;
      if (next != prefix_lengths.end() && *next == digest_.length()) {
        prefixes_[*next] = digest_.text();
        ++next;
        continue;
      }
      if (!add_from(fd, until, piece)) break;
    }
    for (; next != prefix_lengths.end() && *next <= digest_.length(); ++next) {
      prefixes_[*next] = digest_.text();
    }
  }

  // Reads on to `length`, when the file grew; false when it could not.
  bool extend(int fd, std::uint64_t length) {
    std::string piece(READ_AHEAD_SIZE, '\0');
    while (digest_.length() < length) {
      if (!add_from(fd, length, piece)) return false;
    }
    return true;
  }

  std::string whole() const { return digest_.text(); }
  // A read that failed (not the file's end): the system's errno, or 0.
  int read_error() const { return read_error_; }
  std::uint64_t length() const { return digest_.length(); }
  const std::string* prefix(std::uint64_t length) const {
    auto found = prefixes_.find(length);
    return found == prefixes_.end() ? nullptr : &found->second;
  }

 private:
  bool add_from(int fd, std::uint64_t until, std::string& piece) {
    std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), until - digest_.length()));
    std::optional<std::size_t> got = read_once_at(fd, digest_.length(), piece.data(), wanted);
    if (!got) read_error_ = errno;
    if (!got || *got == 0) return false;
    digest_.add(std::string_view(piece.data(), *got));
    return true;
  }

  content_digest digest_;
  std::map<std::uint64_t, std::string> prefixes_;
  int read_error_ = 0;
};

// What a run does with its content, once it holds the progress.
struct run_plan {
  // A content worked through to its end before: this very one, or the
  // longest one that its first bytes are. A copy, since the journal is read
  // again while the run chooses its progress.
  std::optional<finished_content> finished;
  bool finished_is_whole = false;
};

std::optional<std::uint64_t> current_length(int fd) { return file_length(fd); }

// Makes the network's own folder when it is missing. The folders above a
// folder made new are flushed at once, up to the data directory (the files
// made in it flush the folder itself): it happens once in a node's life, and
// what is noted in it must not lose its way there.
void make_network_folder(const std::string& data_dir, const std::string& folder) {
  std::optional<file_identity> info = identity_at(folder);
  if (info && info->kind == file_kind::directory) return;
  if (int error = ensure_folder(folder); error != 0) cannot_keep(folder, error);
  for (const std::string& parent : {node_folder(data_dir), data_dir}) {
    if (!flush_folder(parent.empty() ? "." : parent)) cannot_keep(parent, errno);
  }
}

// A content this run notes as worked through at its end: the file's, the
// file's as it grew, and the content whose progress the run took up.
struct finishing {
  std::string digest;
  std::uint64_t length = 0;
  std::uint64_t packets_end = 0;
};

void add_finishing(std::vector<finishing>& contents, const std::string& digest,
                   std::uint64_t length, std::uint64_t start) {
  for (const finishing& content : contents) {
    if (content.digest == digest) return;
  }
  contents.push_back({digest, length, std::min(start, length)});
}

int work_through(std::int16_t net_number, const std::string& path, unique_fd file,
                 const std::string& folder, journal_state& known, content_reading& content,
                 receive_progress& progress, const run_plan& plan, std::uint64_t length) {
  const std::string journal = journal_path(folder);
  // Before `kept_only_below` lie the packets of a content worked through
  // before: of those only the ones still kept as undelivered are tried again.
  const std::uint64_t kept_only_below = plan.finished ? plan.finished->packets_end : 0;
  if (plan.finished_is_whole) {
    log_message<message_code::RAR>(path, plan.finished->time);
  }
  if (progress.holds_note()) {
    log_plain<plain_message::resuming>(path, progress.start_offset());
  } else {
    // Without a kept packet waiting, the bytes worked through before need
    // not be read again at all.
    progress.begin_at(known.any_kept() ? 0 : kept_only_below);
    if (plan.finished && !plan.finished_is_whole) {
      log_plain<plain_message::resuming_after_received>(path, kept_only_below);
    }
  }
  const std::uint64_t start = progress.start_offset();
  std::vector<finishing> contents;
  add_finishing(contents, progress.digest(), progress.length(), start);
  add_finishing(contents, content.whole(), length, start);

  inbound_pass pass(net_number, folder, known, progress, {progress.digest(), content.whole()});
  inbound_reader reader(std::move(file), plan.finished_is_whole ? kept_only_below : length, start);
  std::uint64_t digested = length;
  std::uint64_t at = start;
  bool damaged = false;
  bool logged_packets = !plan.finished_is_whole;
  auto packet_ended = [&](std::uint64_t end) {
    for (finishing& content : contents) {
      if (end <= content.length) content.packets_end = end;
    }
  };
  // The file grew while the run worked (the host still writing it): what
  // was added is handled too, and the file's content is the longer one.
  auto grew = [&]() {
    std::optional<std::uint64_t> now = current_length(reader.fd());
    if (!now || *now <= digested || !content.extend(reader.fd(), *now)) return false;
    digested = *now;
    add_finishing(contents, content.whole(), digested, at);
    return true;
  };
  // One packet's memory for the whole pass.
  inbound_packet packet;
  try {
    for (;;) {
      while (!reader.at_end() && !pass.stopped()) {
        end_run_if_terminated();
        at = reader.offset();
        packet_damage damage = reader.read(packet);
        // The packets before it stay handled, and the next run goes on from
        // this one.
        if (reader.read_error() != 0 || content.read_error() != 0) {
          log_read_error(path, packet.offset,
                         reader.read_error() != 0 ? reader.read_error() : content.read_error());
          pass.stop();
          break;
        }
        if (damage != packet_damage::none) {
          if (grew()) {
            reader.read_on(packet.offset, digested);
            continue;
          }
          if (content.read_error() != 0) {
            log_read_error(path, packet.offset, content.read_error());
            pass.stop();
            break;
          }
          log_bad_packet(packet.offset, damage);
          pass.keep_damaged_rest(reader, path, packet.offset);
          damaged = true;
          break;
        }
        if (packet.offset < kept_only_below) {
          if (!pass.still_kept(packet)) {
            packet_ended(reader.offset());
            continue;
          }
          logged_packets = true;
          log_receiving(packet);
          ++pass.counted().packets;
          pass.handle(packet, true);
        } else {
          logged_packets = true;
          log_receiving(packet);
          ++pass.counted().packets;
          if (packet.oversized) {
            ++pass.counted().passed_over;
            log_oversized(packet);
          } else {
            pass.handle(packet, false);
          }
        }
        log_plain<plain_message::packet_end>();
        if (!pass.stopped()) packet_ended(reader.offset());
      }
      if (pass.stopped() || damaged || !grew()) break;
      reader.read_on(reader.offset(), digested);
    }
  } catch (const run_ended&) {
    // A run that ends part way keeps its progress: what it wrote is made
    // sure first, so that the next run, of whatever boot, goes on from here.
    if (flush_written_files()) progress.covered_by_flush(at);
    throw;
  }
  if (logged_packets) log_plain<plain_message::pass_end>();

  flush_written_files_or_end();
  if (!progress.covered_by_flush(pass.stopped() ? at : reader.offset())) {
    log_fatal<message_code::RFL>(system_failure("cannot flush '" + progress.path() + "'", errno),
                                 progress.path());
  }
  // Stopped at a packet that could be neither delivered nor kept: the next
  // run of the file goes on from that packet.
  if (pass.stopped()) {
    journal_received(pass.counted());
    return pass.status();
  }

  // Noted as worked through only once all of it is on disk, and before the
  // progress goes: no moment of a kill makes the next run repeat it.
  const std::string now = now_in_journal_form();
  for (const finishing& finished : contents) {
    if (known.finished(finished.digest)) continue;
    if (!append_received_line(journal, finished_line({finished.digest, finished.length,
                                                      finished.packets_end, now}))) {
      cannot_keep(journal, errno);
    }
  }
  flush_written_files_or_end();
  if (known.lines() + contents.size() > 2 * JOURNAL_KEPT_LINES && compact_journal(journal)) {
    flush_written_files_or_end();
  }
  progress.finished();
  journal_received(pass.counted());
  return pass.status();
}

// Takes the progress this run works under, within the lock limit: the
// content's own; or, for a file whose first bytes are a content that a
// cut-off run left, that one's. `plan` is told what the journal knows of the
// content.
receive_progress take_progress(const std::string& path, const std::string& folder,
                               journal_state& known, const content_reading& content,
                               const std::vector<progress_found>& prefix_progress,
                               std::uint64_t length, run_plan& plan) {
  const std::string journal = journal_path(folder);
  const std::string digest = content.whole();
  std::optional<receive_progress> progress;
  // Each time the progress went, a run of the same content finished it and
  // the next look finds it done; only many runs at once make it go again.
  for (int attempt = 0; attempt < 64 && !progress; ++attempt) {
    receive_progress own(folder, digest, length);
    receive_progress::taking taken = own.take(false);
    if (taken == receive_progress::taking::gone) {
      // No run has left progress of this content: the longest content met
      // before that the file begins with decides.
      if (!known.load(journal)) cannot_keep(journal, errno);
      const progress_found* longest_progress = nullptr;
      for (const progress_found& found : prefix_progress) {
        const std::string* prefix = content.prefix(found.length);
        if (prefix && *prefix == found.digest &&
            (!longest_progress || found.length > longest_progress->length)) {
          longest_progress = &found;
        }
      }
      std::optional<finished_content> longest_finished;
      for (std::uint64_t prefix_length : known.finished_lengths_below(length)) {
        const std::string* prefix = content.prefix(prefix_length);
        const finished_content* finished = prefix ? known.finished(*prefix) : nullptr;
        if (finished && (!longest_finished || finished->length > longest_finished->length)) {
          longest_finished = *finished;
        }
      }
      if (!known.finished(digest) && longest_progress &&
          (!longest_finished || longest_progress->length > longest_finished->length)) {
        receive_progress adopted(folder, longest_progress->digest, longest_progress->length);
        taken = adopted.take(false);
        if (taken == receive_progress::taking::taken) {
          progress.emplace(std::move(adopted));
          break;
        }
      } else {
        taken = own.take(true);
        if (taken == receive_progress::taking::taken) {
          if (!known.load(journal)) cannot_keep(journal, errno);
          if (const finished_content* whole = known.finished(digest)) plan.finished = *whole;
          plan.finished_is_whole = plan.finished.has_value();
          if (!plan.finished) plan.finished = longest_finished;
          progress.emplace(std::move(own));
          break;
        }
      }
    } else if (taken == receive_progress::taking::taken) {
      if (!known.load(journal)) cannot_keep(journal, errno);
      if (const finished_content* whole = known.finished(digest)) plan.finished = *whole;
      plan.finished_is_whole = plan.finished.has_value();
      progress.emplace(std::move(own));
      break;
    }
    if (taken == receive_progress::taking::timed_out) {
      log_fatal<message_code::RIP>(path);
    }
    if (taken == receive_progress::taking::cannot_keep) {
      cannot_keep(progress_path(folder, digest), errno);
    }
  }
  if (!progress) cannot_keep(progress_path(folder, digest), "it went each time it was taken");
  return std::move(*progress);
}

}  // namespace

int process_inbound(std::int16_t net_number, const std::string& path) {
  // Opened without waiting (a FIFO with no writer would hold the run in the
  // open for ever), and only a regular file is read: a directory, a FIFO or
  // a device is no inbound file.
  unique_fd file = open_file(path, open_flags::read_only | open_flags::nonblocking);
  if (!file.valid())
    log_fatal<message_code::RPF>(system_failure("cannot open '" + path + "'", errno));
  std::optional<file_identity> found = identity_of(file.get());
  if (!found) {
    log_fatal<message_code::RPF>(system_failure("cannot look at '" + path + "'", errno));
  }
  const file_identity info = *found;
  if (info.kind != file_kind::regular) {
    log_fatal<message_code::RPF>(failure_detail{
        "cannot read '" + path + "'",
        info.kind == file_kind::directory ? "is a directory" : "is not a regular file"});
  }
  const std::uint64_t length = info.length;

  // Without a place for its journal and progress a run could neither tell a
  // file it received before nor take up one it was cut off in: it ends
  // before it does anything.
  const std::string data_dir = config_dir(config_directory::data);
  const std::string folder = network_folder(data_dir, net_number);
  make_network_folder(data_dir, folder);
  const std::string journal = journal_path(folder);
  journal_state known;
  if (!known.load(journal)) cannot_keep(journal, errno);

  // The lengths at which the file's first bytes may be a content met
  // before: worked through, or being worked through.
  std::vector<std::uint64_t> lengths = known.finished_lengths_below(length);
  std::vector<progress_found> prefix_progress = progress_files_below(folder, length);
  for (const progress_found& found : prefix_progress) lengths.push_back(found.length);
  content_reading content(file.get(), length, lengths);
  // Nothing has been done yet: the host keeps the file for another run.
  if (content.read_error() != 0) {
    log_read_error(path, content.length(), content.read_error());
    return KEEP_INBOUND_STATUS;
  }
  if (content.length() != length) {
    log_fatal<message_code::RPF>(system_failure("cannot read '" + path + "'", errno));
  }

  journal_inbound(path, info, content.whole());
  run_plan plan;
  receive_progress progress =
      take_progress(path, folder, known, content, prefix_progress, length, plan);
  return work_through(net_number, path, std::move(file), folder, known, content, progress, plan,
                      length);
}

}  // namespace tolvar
