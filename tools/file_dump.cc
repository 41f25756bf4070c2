/*
 * Turns the bytes of a packet file or a game record file into a listing, as text or as one JSON
 * object per line. dump_packets and dump_game_records each fill a listing with entries and
 * problems as they meet them, and finish hands back the output with its counts. Every field is
 * built in both forms at once, so the code that builds fields need not know the chosen format.
 * Packets are found one after another, each end giving the next start, so a damaged packet ends
 * the walk. guess_layout tries both layouts the same way and prefers the one that fits.
 */
#include "tools/file_dump.h"

#include <cstdint>
#include <vector>

#include "frame/lines.h"
#include "frame/remote_text.h"
#include "games/game_records.h"
#include "packets/packet_format.h"
#include "packets/packet_writer.h"
#include "tools/file_access.h"
#include "tools/text_forms.h"

namespace tolvar::tools {
namespace {

// One shown field: its name and text for people, its key and value for
// scripts (a value may carry further keys after it).
struct shown_field {
  std::string name;
  std::string text;
  // Key and value are written into the line as they stand, so the value must already be valid
  // JSON: a number, an array or a quoted string.
  std::string json_key;
  std::string json;
};

shown_field number_field(const std::string& name, std::uint64_t value) {
  return {name, std::to_string(value), name, std::to_string(value)};
}

// Collects the entries of one file in the chosen format.
class listing {
 public:
  // The reading goes ahead of all entries and counts as neither item nor problem. In JSON it takes
  // offset 0, since it concerns the whole file.
  listing(std::string name, const dump_style& style, const std::string& reading)
      : name_(std::move(name)), format_(style.format) {
    if (reading.empty()) return;
    if (format_ == dump_format::json) {
      report_.output += json_head(0, "reading") + ",\"reading\":" + json_string(reading) + "}\n";
    } else {
      report_.output += name_ + ": " + reading + "\n";
    }
  }

  void add_item(std::size_t offset, const std::string& kind,
                const std::vector<shown_field>& fields) {
    ++report_.items;
    if (format_ == dump_format::json) {
      std::string line = json_head(offset, kind);
      // json_head has already written three keys, so each field brings its own leading comma and
      // an empty list still leaves a valid object.
      for (const shown_field& field : fields) line += ",\"" + field.json_key + "\":" + field.json;
      report_.output += line + "}\n";
      return;
    }
    report_.output += name_ + " @" + std::to_string(offset) + " " + kind + "\n";
    for (const shown_field& field : fields) {
      std::string padded = field.name;
      // Pads names to 13 characters so that the texts line up: game_id gets 6 spaces, message_type
      // 1. The max keeps resize from cutting a longer name.
      padded.resize(std::max<std::size_t>(padded.size(), 13), ' ');
      report_.output += "  " + padded + " " + field.text + "\n";
    }
  }

  // Only notes and counts the problem; whether the walk goes on is the caller's choice.
  void add_problem(std::size_t offset, const std::string& problem) {
    ++report_.problems;
    if (format_ == dump_format::json) {
      report_.output +=
          json_head(offset, "problem") + ",\"problem\":" + json_string(problem) + "}\n";
      return;
    }
    report_.output += name_ + " @" + std::to_string(offset) + " problem: " + problem + "\n";
  }

  // JSON gets no closing summary, so scripts meet only objects; the counts still come back in the
  // report.
  dump_report finish(const std::string& item_word) {
    if (format_ == dump_format::text) {
      report_.output +=
          name_ + ": " + counted(report_.items, item_word) + ", " +
          (report_.problems == 0 ? "no problems" : counted(report_.problems, "problem")) + "\n";
    }
    return report_;
  }

 private:
  // Leaves the object open: the caller adds its keys and the closing brace. The kind goes in
  // unescaped, so it must hold no quote or backslash, as the literals passed here do not.
  std::string json_head(std::size_t offset, const std::string& kind) const {
    return "{\"file\":" + json_string(name_) + ",\"offset\":" + std::to_string(offset) +
           ",\"kind\":\"" + kind + "\"";
  }

  std::string name_;
  dump_format format_;
  dump_report report_;
};

// A request without a name still shows its number and meaning; in JSON its request_name is then
// null, so the key is there for every packet.
shown_field request_field(std::uint16_t request) {
  const char* name = request_name(request);
  std::string text = std::to_string(request) + (name ? std::string(" ") + name : "") + " (" +
                     request_meaning(request) + ")";
  return {"request", text, "request",
          std::to_string(request) +
              ",\"request_name\":" + (name ? json_string(name) : std::string("null"))};
}

// Looks through the whole field, because a name that fills it leaves no room for a terminator.
// name_shown marks such a name and check_packet reports it.
bool holds_nul(const name_field& field) {
  for (char c : field) {
    if (c == '\0') return true;
  }
  return false;
}

shown_field name_shown(const std::string& name, const name_field& field) {
  std::string value = field_string(field);
  // Shown as the program shows a packet's names in the log.
  std::string text = "\"" + shown_remote(value) + "\"";
  if (!holds_nul(field)) text += " (no NUL)";
  return {name, text, name, json_string(value)};
}

// An empty string so far means the first node, which takes no separator: nodes 3 and 7 give "3 7"
// and [3,7], an empty list gives (none) and [].
shown_field node_list_field(const std::vector<std::uint16_t>& nodes) {
  std::string text, json;
  for (std::uint16_t node : nodes) {
    text += (text.empty() ? "" : " ") + std::to_string(node);
    json += (json.empty() ? "" : ",") + std::to_string(node);
  }
  return {"node_list", nodes.empty() ? "(none)" : text, "node_list", "[" + json + "]"};
}

// The length of a text and its bytes: a preview for people, the whole data
// for scripts unless they ask for a preview.
shown_field text_field(const std::string& name, const std::string& length_key,
                       const std::string& data_key, const std::string& text,
                       const dump_style& style) {
  // The length is that of the whole text even when a preview cuts it: "hello world" with a preview
  // of 4 gives 11 and "hell". The differing key keeps a script from taking a preview for the full
  // data.
  std::string json = std::to_string(text.size()) + ",";
  if (style.preview) {
    json += "\"preview\":" + json_string(text.substr(0, *style.preview));
  } else {
    json += "\"" + data_key + "\":" + json_string(text);
  }
  return {name,
          std::to_string(text.size()) + " bytes \"" +
              escaped_preview(text, style.preview.value_or(PREVIEW_LENGTH)) + "\"",
          length_key, json};
}

std::vector<shown_field> packet_fields(const packet& value, packet_layout layout,
                                       const dump_style& style) {
  const net_header& net = value.net;
  std::vector<shown_field> fields = {
      number_field("to_node", net.to_node),
      number_field("to_user", net.to_user),
      number_field("from_node", net.from_node),
      number_field("from_user", net.from_user),
      number_field("message_type", net.message_type),
      number_field("minor_type", net.minor_type),
      number_field("list_count", net.list_count),
      {"sent_time", std::to_string(net.sent_time) + " (" + utc_date(net.sent_time) + ")",
       "sent_time",
       std::to_string(net.sent_time) + ",\"sent_date\":" + json_string(utc_date(net.sent_time))},
      number_field("body_length", net.body_length),
      number_field("reserved", net.reserved),
  };
  // Only the outbound layout has a node list to show; there a packet that is no broadcast shows an
  // empty one.
  if (layout == packet_layout::outbound) fields.push_back(node_list_field(value.node_list));
  fields.push_back(name_shown("game_id", value.game.game_id));
  fields.push_back(name_shown("game_type", value.game.game_type));
  fields.push_back(number_field("encode_key", value.game.encode_key));
  fields.push_back(request_field(value.game.request));
  fields.push_back(text_field("text", "text_length", "text", value.text, style));
  return fields;
}

// The problems found here leave the packet's lengths usable, so the walk goes on after them. It
// runs after add_item, which puts each problem below the packet it belongs to.
void check_packet(listing& shown, const taken_packet& taken, std::size_t offset) {
  const packet& value = taken.value;
  // game_header_at counts from the packet's start, so the offset is added to get a place in the
  // file. game_type is reported one name field further on.
  std::size_t game_at = offset + taken.extent.game_header_at;
  if (!holds_nul(value.game.game_id)) {
    shown.add_problem(
        game_at, "game_id holds no NUL within its " + std::to_string(NAME_FIELD_SIZE) + " bytes");
  }
  if (!holds_nul(value.game.game_type)) {
    shown.add_problem(game_at + NAME_FIELD_SIZE, "game_type holds no NUL within its " +
                                                     std::to_string(NAME_FIELD_SIZE) + " bytes");
  }
  // Without game data the body is expected to be the game header alone. A body 10 bytes longer
  // than that header is reported as having 10 bytes passed over.
  if (!is_game_data(value.game.request) && value.net.body_length != GAME_HEADER_SIZE) {
    shown.add_problem(offset, "a join request or reply with body_length " +
                                  std::to_string(value.net.body_length) +
                                  ": the receiver passes over the " +
                                  std::to_string(value.net.body_length - GAME_HEADER_SIZE) +
                                  " bytes after its game header");
  }
}

}  // namespace

bool named_like_outbound_file(const std::string& path) {
  return same_ignoring_ascii_case(base_name(path), PACKET_FILE_NAME);
}

namespace {

// Whether the packets of `bytes` read in `layout` end exactly where the
// bytes end.
bool adds_up(std::string_view bytes, packet_layout layout) {
  // An empty file adds up in both layouts, which leaves the choice to its name.
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    taken_packet taken = take_packet(bytes, offset, layout);
    if (taken.damage != packet_damage::none) return false;
    offset = taken.next;
  }
  return true;
}

// Tells a file where the node lists matter from one without any, for which guess_layout has no
// reason to mention the other layout.
bool has_node_list(std::string_view bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    taken_packet taken = take_packet(bytes, offset, packet_layout::outbound);
    if (taken.damage != packet_damage::none) return false;
    if (taken.value.net.list_count != 0) return true;
    offset = taken.next;
  }
  return false;
}

}  // namespace

// The name sets the layout, and the content overrules it only when the other layout alone adds up.
// When both or neither do, the name stands.
layout_guess guess_layout(const std::string& name, std::string_view bytes) {
  bool outbound_name = named_like_outbound_file(name);
  layout_guess guess{outbound_name ? packet_layout::outbound : packet_layout::inbound, ""};
  bool as_outbound = adds_up(bytes, packet_layout::outbound);
  bool as_inbound = adds_up(bytes, packet_layout::inbound);
  if (!outbound_name && as_outbound && !as_inbound) {
    guess = {packet_layout::outbound,
             "read as an outbound packet file (P1.NET's layout, a node list after the network "
             "header of each broadcast): its node lists add up to the file's length, and without "
             "them the lengths do not; --inbound reads it the other way"};
  } else if (outbound_name && as_inbound && !as_outbound) {
    guess = {packet_layout::inbound,
             "read as an inbound packet file (no node lists), though it is named like P1.NET: "
             "read with node lists its lengths do not add up; --outbound reads it that way"};
  } else if (!outbound_name && as_outbound && has_node_list(bytes)) {
    // as_inbound holds here too, or the first branch would have been taken. The layout stays
    // inbound and only the reason is added.
    guess.why =
        "read as an inbound packet file (no node lists), though read with node lists its "
        "lengths add up too; --outbound reads it that way";
  }
  return guess;
}

dump_report dump_packets(const std::string& name, std::string_view bytes, packet_layout layout,
                         const dump_style& style, const std::string& reading) {
  listing shown(name, style, reading);
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    taken_packet taken = take_packet(bytes, offset, layout);
    if (taken.damage != packet_damage::none) {
      // Past a packet whose lengths do not fit, nothing says where the next
      // one would begin.
      shown.add_problem(offset, describe(taken.damage));
      break;
    }
    shown.add_item(offset, "packet", packet_fields(taken.value, layout, style));
    check_packet(shown, taken, offset);
    offset = taken.next;
  }
  return shown.finish("packet");
}

dump_report dump_game_records(const std::string& name, std::string_view bytes,
                              const dump_style& style, const std::string& reading) {
  listing shown(name, style, reading);
  game_records read = read_game_records(bytes);
  for (const game_record& record : read.records) {
    shown.add_item(record.offset, "record",
                   {text_field("data", "length", "data", record.data, style)});
  }
  // The reader stops at its first problem, so there is at most one and it follows every whole
  // record.
  if (!read.problem.empty()) shown.add_problem(read.problem_offset, read.problem);
  return shown.finish("record");
}

}  // namespace tolvar::tools
