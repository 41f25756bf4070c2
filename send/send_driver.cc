#include "send/send_driver.h"

#include <cerrno>
#include <cstdint>
#include <optional>

#include "frame/console.h"
#include "frame/journal.h"
#include "frame/messages.h"
#include "frame/numbers.h"
#include "frame/run_files.h"
#include "frame/termination.h"
#include "games/systems_list.h"
#include "packets/codec.h"
#include "packets/packet_writer.h"
#include "send/send_options.h"

namespace tolvar {
namespace {

// body_length goes out with its high 16 bits 0, so the body (game header and
// text) must fit in 16 bits.
constexpr std::size_t LONGEST_SENT_TEXT = LONGEST_BODY - GAME_HEADER_SIZE;

bool all_set(std::uint16_t options, std::uint16_t bits) { return (options & bits) == bits; }

std::string progress_line(const char* kind, const net_header& header) {
  return std::string(kind) + "(" + signed16_decimal(header.to_node) + "): 27/" +
         signed16_decimal(header.minor_type) + ".\r\n";
}

// Where the packet went, as the append saw it under the file's lock.
struct appended_at {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};

auto note_where(appended_at& at) {
  return [&at](const append_point& point, std::string_view entry) {
    at.path = point.path;
    at.offset = point.offset;
    at.bytes = entry.size();
  };
}

// The journal's record of the packet sent: a person who asks what went out,
// when, finds it there, with where it lies in P1.NET.
void journal_appended(const outbound_record& record, const appended_at& at,
                      const std::vector<std::uint16_t>& node_list) {
  journal_fields fields;
  fields.text("file", at.path).number("offset", at.offset).number("bytes", at.bytes);
  if (node_list.empty()) {
    fields.number("to_node", record.net_header.to_node);
  } else {
    fields.text("list", systems_list_name(field_string(record.game_header.game_type)))
        .number("nodes", node_list.size());
  }
  fields
      .text("game", field_string(record.game_header.game_id) + "/" +
                        field_string(record.game_header.game_type))
      .number("request", record.game_header.request);
  journal_event(EVENT_APPENDED, fields);
}

void send_join_request(outbound_record& record, std::uint16_t options) {
  if (!all_set(options, OPT_GAME_ID | OPT_GAME_TYPE | OPT_TO_NODE)) {
    log_fatal<message_code::SPR>();
  }
  if (record.net_header.to_node == record.net_header.from_node) {
    log_fatal<message_code::MPY>();
  }
  record.game_header.request = REQ_ASK;
  appended_at at;
  append_short_packet(record.game_header, record.net_header, record.network_dir, note_where(at));
  journal_appended(record, at, {});
  // What the host may collect on the word "Proccessing" must be on disk
  // before the word is given: P1.NET, and its folder when the run made it.
  flush_written_files_or_end();
  console_write(progress_line("Proccessing REQ", record.net_header));
}

void encode_text(outbound_record& record) {
  console_write("Encoding..\r\n");
  std::string_view plain;
  if (record.text) plain = std::string_view(*record.text).substr(0, text_length(record.text));
  codec_result encoded = codec_pass(plain, record.game_header.encode_key, codec_direction::encode);
  // A text the encoder did not encode must never go out marked as encoded.
  if (!encoded.succeeded()) log_codec_failure(encoded, codec_failure_is::fatal);
  record.text = std::move(encoded.text);
}

void send_game_update(outbound_record& record, std::uint16_t options) {
  if (!all_set(options, OPT_GAME_TYPE | OPT_GAME_ID | OPT_TEXT_FILE)) {
    log_fatal<message_code::SSU>();
  }
  if (options & OPT_ENCODE_KEY) encode_text(record);
  // A signal that came while the encoder ran ends the run here, before the
  // packet is appended: nothing has been sent.
  end_run_if_terminated();

  std::vector<std::uint16_t> node_list;
  if (!(options & OPT_TO_NODE)) {
    std::optional<std::vector<std::uint16_t>> list =
        load_systems_list(record.network_dir, field_string(record.game_header.game_type),
                          record.net_header.list_count);
    if (!list) {
      log_fatal<message_code::SPL>(failure_detail{
          "no node to send to in '" +
              systems_list_path(record.network_dir, field_string(record.game_header.game_type)) +
              "'",
          ""});
    }
    node_list = std::move(*list);
  }

  std::size_t length = text_length(record.text);
  if (length > LONGEST_SENT_TEXT) {
    log_fatal<message_code::SBL>(length);
  }
  record.net_header.body_length = static_cast<std::uint32_t>(length + GAME_HEADER_SIZE);
  appended_at at;
  append_packet(record.net_header, record.game_header, node_list,
                record.network_dir + PACKET_FILE_NAME, std::move(record.text), note_where(at));
  journal_appended(record, at, node_list);
  record.text.reset();
  flush_written_files_or_end();
  console_write(progress_line("Proccessing", record.net_header));
}

}  // namespace

void run_send(const std::vector<std::string>& args) {
  outbound_record record;
  record.net_header.to_node = 0;
  record.game_header.request = REQ_NONE;
  record.net_header.message_type = GAME_MESSAGE_TYPE;
  std::uint16_t options = parse_send_options(args, record);
  if (options & OPT_AUTO_REQ) {
    send_join_request(record, options);
  } else {
    send_game_update(record, options);
  }
}

}  // namespace tolvar
