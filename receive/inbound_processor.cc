#include "receive/inbound_processor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>

#include "frame/event_log.h"
#include "frame/locks.h"
#include "frame/posix_file.h"
#include "frame/termination.h"
#include "games/game_registry.h"
#include "packets/codec.h"
#include "packets/packet_format.h"
#include "receive/game_delivery.h"
#include "receive/join_requests.h"

namespace tolvar {
namespace {

constexpr std::size_t HEADERS_SIZE = NET_HEADER_SIZE + GAME_HEADER_SIZE;
// The file is read ahead in pieces of this size, so that a packet costs no
// read of its own; only this piece and the current packet are held.
constexpr std::size_t READ_AHEAD_SIZE = 64 * 1024;

struct inbound_packet {
  net_header net;
  game_header game;
  std::string text;  // game data only
};

// The inbound file and where its reader stands. Lengths in the file are
// checked against what the file holds before anything is read or allocated
// for them, so a damaged length can neither run the reader off the data nor
// ask for more memory than the file could fill.
class inbound_reader {
 public:
  inbound_reader(unique_fd file, std::uint64_t length) : file_(std::move(file)), length_(length) {}

  bool at_end() const { return offset_ >= length_; }
  std::uint64_t offset() const { return offset_; }

  // Reads the next packet, or tells what is wrong with it.
  packet_damage read(inbound_packet& packet) {
    std::string headers = take(HEADERS_SIZE);
    packet.net = get_net_header(headers);
    // A file cut while it is read counts as ending where the reading did.
    std::uint64_t left = length_ - offset_;
    if (headers.size() < HEADERS_SIZE) left = std::min<std::uint64_t>(left, headers.size());
    packet_extent extent = packet_extent_of(packet.net, left, packet_layout::inbound);
    if (extent.damage != packet_damage::none) return extent.damage;
    packet.game = get_game_header(std::string_view(headers).substr(extent.game_header_at));

    std::uint64_t rest = extent.text_length;
    if (is_game_data(packet.game.request)) {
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
    log_fatal("RPM", "Not enought memory!\r\n");
  }

  // A request or reply carries no text; bytes its body_length claims beyond
  // the game header are passed over so the next header is read where the
  // lengths put it.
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
      bytes.append(ahead_, ahead_at_, piece);
      ahead_at_ += piece;
    }
    return bytes;
  }

  bool read_ahead() {
    ahead_ = read_up_to(file_.get(), READ_AHEAD_SIZE);
    ahead_at_ = 0;
    return !ahead_.empty();
  }

  unique_fd file_;
  std::string ahead_;
  std::size_t ahead_at_ = 0;
  std::uint64_t length_;
  std::uint64_t offset_ = 0;
};

void receive_game_data(inbound_packet& packet) {
  if (packet.game.encode_key != 0) {
    std::optional<std::string> decoded =
        codec_pass(packet.text, packet.game.encode_key, codec_direction::decode);
    if (!decoded) {
      log_event("LCK", lock_timeout_message("./"), LOG_ERROR | LOG_ECHO);
      return;
    }
    packet.text = std::move(*decoded);
    // A signal that came while the decoder ran ends the run before the
    // packet has any effect: the next run handles it whole.
    end_run_if_terminated();
  }
  std::optional<std::string> path =
      find_game(packet.game.game_id, packet.game.game_type, registry_field::inbound_file);
  deliver_to_game(packet.text, path);
}

void dispatch(std::int16_t net_number, inbound_packet& packet) {
  switch (packet.game.request) {
    case REQ_ASK:
      process_req(net_number, packet.net, packet.game);
      return;
    case REQ_ACCEPTED:
      log_event("", "REQ sucessfull...", LOG_ECHO);
      return;
    case REQ_FAILED:
      log_event("", "REQ Failed...", LOG_ECHO);
      return;
    case REQ_ALREADY_IN:
      log_event("", "Alreadyin..", LOG_ECHO);
      return;
    default:
      receive_game_data(packet);
      return;
  }
}

void log_bad_packet(std::uint64_t offset, packet_damage damage) {
  log_event("RPB",
            "Bad packet at offset " + std::to_string(offset) + ": " + describe(damage) + ".\r\n",
            LOG_ERROR | LOG_ECHO);
}

}  // namespace

int process_inbound(std::int16_t net_number, const std::string& path) {
  // Opened without waiting (a FIFO with no writer would hold the run in the
  // open for ever), and only a regular file is read: a directory, a FIFO or
  // a device is no inbound file.
  unique_fd file = open_file(path, O_RDONLY | O_NONBLOCK);
  struct stat info;
  if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    log_fatal("RPF", "Can not find input file.\r\n");
  }
  inbound_reader reader(std::move(file), static_cast<std::uint64_t>(info.st_size));

  int status = 0;
  while (!reader.at_end()) {
    end_run_if_terminated();
    inbound_packet packet;
    packet_damage damage = reader.read(packet);
    if (damage != packet_damage::none) {
      log_bad_packet(reader.offset(), damage);
      status = DAMAGED_INBOUND_STATUS;
      break;
    }
    log_event("",
              "  Recieving " + field_string(packet.game.game_id) + "/" +
                  field_string(packet.game.game_type) + "...",
              LOG_ECHO);
    dispatch(net_number, packet);
    log_event("", "\r\n", LOG_ECHO);
  }
  log_event("", "\r\n", 0);
  return status;
}

}  // namespace tolvar
