#include "send_run.h"

#include <gtest/gtest.h>

namespace tolvar::testing {

std::string codec_script(const std::string& body) {
  return "#!/bin/sh\n[ $# -eq 1 ] && [ \"$1\" = P1.XXX ] || exit 9\n" + body + "\n";
}

const std::string UPPER_CASE_CODEC =
    codec_script("tr a-z A-Z < \"$1\" > work.tmp && mv work.tmp \"$1\"");

std::string packet_bytes(const packet_fields& fields, std::uint32_t sent_time) {
  net_header net;
  net.to_node = fields.to_node;
  net.from_node = fields.from_node;
  net.message_type = GAME_MESSAGE_TYPE;
  net.minor_type = fields.minor_type;
  net.list_count = static_cast<std::uint16_t>(fields.node_list.size());
  net.sent_time = sent_time;
  net.body_length = static_cast<std::uint32_t>(GAME_HEADER_SIZE + fields.text.size());
  game_header game;
  set_field_string(game.game_id, fields.game_id);
  set_field_string(game.game_type, fields.game_type);
  game.encode_key = fields.encode_key;
  game.request = fields.request;
  return lay_out_packet(net, fields.node_list, game, fields.text);
}

std::string log_after_start(const node_dir& node) {
  std::string log = node.log();
  std::size_t start_line_end = log.find("\r\n", 2);
  return start_line_end == std::string::npos ? log : log.substr(start_line_end + 2);
}

run_result send_run::send(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& files,
                          const std::vector<std::string>& extra_env) {
  for (const auto& [name, contents] : files) {
    bool program = name.size() > 4 && name.compare(name.size() - 4, 4, ".EXE") == 0;
    if (program) {
      make_executable(node_.path(name), contents);
    } else {
      write_file(node_.path(name), contents);
    }
  }
  std::vector<std::string> command = {"/S"};
  command.insert(command.end(), args.begin(), args.end());
  started_ = static_cast<std::uint32_t>(std::time(nullptr));
  run_result result = run_tolvar(node_.root(), command, extra_env);
  ended_ = static_cast<std::uint32_t>(std::time(nullptr));
  return result;
}

std::string send_run::expected_packets(const packet_fields& fields,
                                       const std::string& packet_file) const {
  std::string written = read_file(packet_file);
  if (written.size() < NET_HEADER_SIZE) return packet_bytes(fields, 0);
  std::uint32_t sent_time = get_net_header(written).sent_time;
  EXPECT_GE(sent_time, started_);
  EXPECT_LE(sent_time, ended_);
  return packet_bytes(fields, sent_time);
}

}  // namespace tolvar::testing
