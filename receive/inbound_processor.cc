#include "receive/inbound_processor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <stdexcept>

#include "frame/host_config.h"
#include "frame/journal.h"
#include "frame/locks.h"
#include "frame/messages.h"
#include "frame/posix_file.h"
#include "frame/termination.h"
#include "frame/utc_time.h"
#include "frame/whole_file.h"
#include "games/game_registry.h"
#include "packets/codec.h"
#include "packets/packet_format.h"
#include "receive/game_delivery.h"
#include "receive/join_requests.h"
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
    if (offset_ > 0) ::lseek(file_.get(), static_cast<off_t>(offset_), SEEK_SET);
  }

  bool at_end() const { return offset_ >= length_; }
  std::uint64_t offset() const { return offset_; }
  std::uint64_t length() const { return length_; }
  int fd() const { return file_.get(); }

  // Reads the next packet, or tells what is wrong with it.
  packet_damage read(inbound_packet& packet) {
    packet.offset = offset_;
    packet.headers = take(HEADERS_SIZE);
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
    if (is_game_data(packet.game.request) && !packet.oversized) {
      packet.text = read_text(static_cast<std::size_t>(rest));
      if (packet.text.size() < rest) return packet_damage::short_body;
    } else if (rest > 0 && !skip(rest)) {
      return packet_damage::short_body;
    }
    offset_ += extent.end;
    return packet_damage::none;
  }

 private:
  std::string read_text(std::size_t length) {
    try {
      return take(length);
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
    return count == 0 || ::lseek(file_.get(), static_cast<off_t>(count), SEEK_CUR) >= 0;
  }

  // Up to `count` bytes from where the reader stands; fewer only at the end
  // of the file.
  std::string take(std::size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
      if (ahead_at_ == ahead_.size() && !read_ahead()) break;
      std::size_t piece = std::min(count - bytes.size(), ahead_.size() - ahead_at_);
      bytes.append(ahead_.view().substr(ahead_at_, piece));
      ahead_at_ += piece;
    }
    return bytes;
  }

  bool read_ahead() {
    ahead_ = file_bytes::read_from(file_.get(), READ_AHEAD_SIZE);
    ahead_at_ = 0;
    return ahead_.size() > 0;
  }

  unique_fd file_;
  file_bytes ahead_;  // never cleared before it is read into
  std::size_t ahead_at_ = 0;
  std::uint64_t length_;
  std::uint64_t offset_;
};

// One pass over one inbound file.
class inbound_pass {
 public:
  inbound_pass(std::int16_t net_number, receive_progress& progress)
      : net_number_(net_number), progress_(progress) {}

  int status() const { return status_; }

  // What the pass did, for the journal.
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

  void handle(inbound_packet& packet) {
    if (packet.game.request == REQ_ASK) {
      ++counts_.joins_answered;
    } else if (packet.game.request == REQ_ACCEPTED || packet.game.request == REQ_FAILED ||
               packet.game.request == REQ_ALREADY_IN) {
      ++counts_.replies;
    }
    switch (packet.game.request) {
      case REQ_ASK:
        process_req(net_number_, packet.net, packet.game, packet.offset, progress_);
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
        receive_game_data(packet);
        return;
    }
  }

  void keep_damaged_rest(const inbound_reader& reader, const std::string& path,
                         std::uint64_t from) {
    if (progress_.resumed(from).completed == effect::damaged_rest) return;
    keeping kept = tolvar::keep_damaged_rest(
        reader.fd(), path, from, reader.length(), net_number_, [&](const std::string& path) {
          progress_.note_new_file(from, effect::damaged_rest, path);
        });
    counts_.damaged = reader.length() - from;
    if (kept == keeping::not_kept) status_ = KEEP_INBOUND_STATUS;
  }

 private:
  void receive_game_data(inbound_packet& packet) {
    effect completed = progress_.resumed(packet.offset).completed;
    if (completed == effect::record || completed == effect::kept) return;
    if (deliver(packet) == delivery::delivered) {
      ++counts_.delivered;
      return;
    }
    ++counts_.not_delivered;
    // Kept byte for byte as it arrived, whatever its headers hold.
    if (keep_undelivered(packet.headers + packet.text, net_number_,
                         progress_.note(packet.offset, effect::kept, effect::none,
                                        join_outcome::none)) == keeping::not_kept) {
      status_ = KEEP_INBOUND_STATUS;
    } else {
      ++counts_.kept;
    }
  }

  // Delivers the packet's text, decoded when keyed; the packet keeps its text
  // as it arrived, for the undelivered file.
  delivery deliver(inbound_packet& packet) {
    std::string_view text = packet.text;
    std::optional<std::string> decoded;
    if (packet.game.encode_key != 0) {
      decoded = codec_pass(packet.text, packet.game.encode_key, codec_direction::decode);
      if (!decoded) {
        log_message<message_code::LCK>("./");
        return delivery::not_delivered;
      }
      text = *decoded;
      // A signal that came while the decoder ran ends the run before the
      // packet has any effect: the next run handles it whole.
      end_run_if_terminated();
    }
    std::optional<std::string> path =
        find_game(packet.game.game_id, packet.game.game_type, registry_field::inbound_file);
    return deliver_to_game(
        text, path,
        progress_.note(packet.offset, effect::record, effect::none, join_outcome::none));
  }

  const std::int16_t net_number_;
  receive_progress& progress_;
  int status_ = 0;
  counts counts_;
};

// The journal's record of the inbound file as the run found it: by its
// name, its size and its identity on the disk (a content digest comes in
// "sha256", null until the run computes one).
void journal_inbound(const std::string& path, const struct stat& info) {
  journal_event(EVENT_INBOUND,
                journal_fields()
                    .text("file", path)
                    .number("size", static_cast<std::uint64_t>(info.st_size))
                    .number("device", static_cast<std::uint64_t>(info.st_dev))
                    .number("inode", static_cast<std::uint64_t>(info.st_ino))
                    .text("modified",
                          iso_utc_time(static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 +
                                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1000000))
                    .null("sha256"));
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

void log_bad_packet(std::uint64_t offset, packet_damage damage) {
  log_message<message_code::RPB>(offset, describe(damage));
}

void log_oversized(const inbound_packet& packet) {
  log_message<message_code::RBL>(packet.offset, packet.net.body_length);
}

}  // namespace

int process_inbound(std::int16_t net_number, const std::string& path) {
  // Opened without waiting (a FIFO with no writer would hold the run in the
  // open for ever), and only a regular file is read: a directory, a FIFO or
  // a device is no inbound file.
  unique_fd file = open_file(path, O_RDONLY | O_NONBLOCK);
  struct stat info;
  if (!file.valid())
    log_fatal<message_code::RPF>(system_failure("cannot open '" + path + "'", errno));
  if (::fstat(file.get(), &info) != 0) {
    log_fatal<message_code::RPF>(system_failure("cannot look at '" + path + "'", errno));
  }
  if (!S_ISREG(info.st_mode)) {
    log_fatal<message_code::RPF>(
        failure_detail{"cannot read '" + path + "'",
                       S_ISDIR(info.st_mode) ? "is a directory" : "is not a regular file"});
  }
  journal_inbound(path, info);
  receive_progress progress(config_dir(config_directory::data), path, info);
  inbound_reader reader(std::move(file), static_cast<std::uint64_t>(info.st_size),
                        progress.start_offset());
  inbound_pass pass(net_number, progress);

  while (!reader.at_end()) {
    end_run_if_terminated();
    inbound_packet packet;
    packet_damage damage = reader.read(packet);
    if (damage != packet_damage::none) {
      log_bad_packet(packet.offset, damage);
      pass.keep_damaged_rest(reader, path, packet.offset);
      break;
    }
    log_plain<plain_message::receiving>(field_view(packet.game.game_id),
                                        field_view(packet.game.game_type));
    ++pass.counted().packets;
    if (packet.oversized) {
      ++pass.counted().passed_over;
      log_oversized(packet);
    } else {
      pass.handle(packet);
    }
    log_plain<plain_message::packet_end>();
  }
  log_plain<plain_message::pass_end>();
  // The last thing the pass does: a run killed after this point has done
  // everything, and one killed before it is taken up by the next.
  progress.finished();
  journal_received(pass.counted());
  return pass.status();
}

}  // namespace tolvar
