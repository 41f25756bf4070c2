#include "receive/inbound_processor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "frame/host_config.h"
#include "frame/locks.h"
#include "frame/messages.h"
#include "frame/posix_file.h"
#include "frame/remote_text.h"
#include "frame/termination.h"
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
  // A read of the file failed (not its end) where the reader needed its
  // bytes: the system's errno, or 0.
  int read_error() const { return read_error_; }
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
    // A join request's body is read too, so that one kept for a later run
    // is kept whole; only a reply's is passed over.
    if ((is_game_data(packet.game.request) || packet.game.request == REQ_ASK) &&
        !packet.oversized) {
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

// One pass over one inbound file.
class inbound_pass {
 public:
  inbound_pass(std::int16_t net_number, receive_progress& progress)
      : net_number_(net_number), progress_(progress) {}

  int status() const { return status_; }

  void handle(inbound_packet& packet) {
    switch (packet.game.request) {
      case REQ_ASK:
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
    if (kept == keeping::not_kept) status_ = KEEP_INBOUND_STATUS;
  }

 private:
  void answer_join_request(inbound_packet& packet) {
    switch (process_req(net_number_, packet.net, packet.game, packet.offset, progress_)) {
      case join_fate::answered:
      case join_fate::added:
        return;
      case join_fate::keep_request:
        keep(packet);
        return;
      case join_fate::not_kept:
        status_ = KEEP_INBOUND_STATUS;
        return;
    }
  }

  void receive_game_data(inbound_packet& packet) {
    effect completed = progress_.resumed(packet.offset).completed;
    if (completed == effect::record || completed == effect::kept) return;
    if (deliver(packet) == delivery::delivered) return;
    keep(packet);
  }

  // Kept byte for byte as it arrived, whatever its headers hold.
  void keep(const inbound_packet& packet) {
    if (keep_undelivered(packet.headers + packet.text, net_number_,
                         progress_.note(packet.offset, effect::kept, effect::none,
                                        join_outcome::none)) == keeping::not_kept) {
      status_ = KEEP_INBOUND_STATUS;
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
      switch (decoded.outcome) {
        case codec_outcome::succeeded:
          break;
        case codec_outcome::lock_timed_out:
          log_message<message_code::LCK>("./");
          return delivery::not_delivered;
        case codec_outcome::not_started:
          log_message<message_code::DEF>(failure_detail{decoded.reason, ""});
          return delivery::not_delivered;
        default:
          log_message<message_code::CDF>(decoded.program, codec_failure(decoded));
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
  receive_progress& progress_;
  int status_ = 0;
};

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
  receive_progress progress(config_dir(config_directory::data), path, info);
  inbound_reader reader(std::move(file), static_cast<std::uint64_t>(info.st_size),
                        progress.start_offset());
  inbound_pass pass(net_number, progress);

  while (!reader.at_end()) {
    end_run_if_terminated();
    inbound_packet packet;
    packet_damage damage = reader.read(packet);
    // A read that fails is the disk's fault, not the sender's: the packets
    // before it stay handled, the progress stays for the next run, and the
    // host keeps the file.
    if (reader.read_error() != 0) {
      log_message<message_code::RRE>(path, packet.offset, std::strerror(reader.read_error()));
      return KEEP_INBOUND_STATUS;
    }
    if (damage != packet_damage::none) {
      log_bad_packet(packet.offset, damage);
      pass.keep_damaged_rest(reader, path, packet.offset);
      break;
    }
    // The names are the sender's bytes, shown so that none of them can
    // speak in the log's voice.
    log_plain<plain_message::receiving>(shown_remote(field_view(packet.game.game_id)),
                                        shown_remote(field_view(packet.game.game_type)));
    if (packet.oversized) {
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
  return pass.status();
}

}  // namespace tolvar
