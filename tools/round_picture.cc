/*
 * Draws the rounds a sandbox recorded as a picture: one vertical lane for each node, time running
 * downwards, and an arrow for each packet. write_round_picture reads the record, chooses the
 * rounds and writes the result as SVG, or as a page with the picture and a table. picture_layout
 * does the drawing in two steps: its constructor fixes the lanes and how many packets of each
 * round are drawn, then draw() adds up the height and draws from top to bottom. The two must agree
 * on the height of every row, since the size is set before anything is drawn.
 */
#include "tools/round_picture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "frame/whole_file.h"
#include "packets/codec.h"
#include "packets/packet_format.h"
#include "tools/sandbox.h"
#include "tools/svg_page.h"
#include "tools/text_forms.h"

namespace tolvar::tools {
namespace {

// Lanes stand at x = 120, 390, 660 and so on. The heights are those of the rows that draw() adds
// up and draw_round steps through, so both have to use the same constants.
constexpr int LANE_SPACING = 270;
constexpr int FIRST_LANE = 120;
constexpr int HEADER_HEIGHT = 64;
constexpr int ROUND_HEIGHT = 30;
constexpr int ARROW_HEIGHT = 40;
constexpr int RUN_HEIGHT = 30;
constexpr int LEGEND_HEIGHT = 96;

struct lane {
  std::uint16_t node = 0;
  bool known = true;  // the sandbox has the node
};

// Every node of the drawn rounds, in order, and the nodes packets were
// addressed to that the sandbox did not have.
std::vector<lane> lanes_of(const std::vector<round_entry>& rounds) {
  // Sets give each node one lane and put the lanes in order of node number, however often a node
  // appears.
  std::set<std::uint16_t> known, addressed;
  for (const round_entry& round : rounds) {
    known.insert(round.nodes.begin(), round.nodes.end());
    for (const carried_packet& packet : round.packets) {
      // Senders are added as well as receivers, so both ends of every arrow have a lane.
      addressed.insert(packet.from);
      addressed.insert(packet.to);
    }
  }
  std::vector<lane> lanes;
  for (std::uint16_t node : known) lanes.push_back({node, true});
  // Done after all rounds are read, so a node that is present in any of the rounds counts as known
  // in the whole picture. Unknown nodes come to the right of the known ones.
  for (std::uint16_t node : addressed) {
    if (known.count(node) == 0) lanes.push_back({node, false});
  }
  return lanes;
}

// Where each packet goes: the whole picture is laid out before it is drawn.
struct drawn_round {
  const round_entry* round;
  std::size_t packets_drawn;
};

// The arrows are shared out in order, earlier rounds first. With room for 5 arrows and rounds of 4
// and 3 packets, the first draws 4, the second 1, and 2 are not drawn. Packets that the record
// itself left out are added to `not_drawn`.
std::vector<drawn_round> bounded(const std::vector<round_entry>& rounds, std::size_t& not_drawn) {
  std::vector<drawn_round> drawn;
  std::size_t arrows = 0;
  not_drawn = 0;
  for (const round_entry& round : rounds) {
    // `arrows` never passes the limit, so the unsigned subtraction cannot wrap.
    std::size_t here = std::min(round.packets.size(), PICTURE_ARROWS - arrows);
    arrows += here;
    not_drawn += round.packets.size() - here + round.packets_left_out;
    // A round with no room left for its arrows is still entered, so that its heading and its
    // receive runs are drawn. The pointer refers to the caller's rounds.
    drawn.push_back({&round, here});
  }
  return drawn;
}

// draw_legend uses the same class names for its sample lines, so a class changed here has to be
// changed there too.
const char* arrow_class(carried_outcome outcome) {
  switch (outcome) {
    case carried_outcome::kept:
      return "kept-arrow";
    case carried_outcome::failed:
    case carried_outcome::dead_letter:
    case carried_outcome::unknown:
      return "failed-arrow";
    case carried_outcome::delivered:
    case carried_outcome::answered:
      break;
  }
  return "carried";
}

// What became of it, in capitals where it did not arrive, so that the
// picture says so without its colours.
std::string outcome_words(const carried_packet& packet) {
  std::string codes = packet.codes.empty() ? "" : " (" + packet.codes + ")";
  switch (packet.outcome) {
    case carried_outcome::delivered:
      return "delivered" + codes;
    case carried_outcome::answered:
      return "answered" + codes;
    case carried_outcome::kept:
      return "KEPT as undelivered" + codes;
    case carried_outcome::failed:
      return "FAILED" + codes;
    case carried_outcome::dead_letter:
      // The only outcome whose words leave out the codes.
      return "DEAD LETTER: no such node";
    case carried_outcome::unknown:
      break;
  }
  return "not told by the log" + codes;
}

std::string game_of(const carried_packet& packet) {
  return packet.game_id + "/" + packet.game_type;
}

std::string arrow_label(const carried_packet& packet) {
  std::string label = game_of(packet) + " " + packet_kind(packet.request) + ", " +
                      counted(packet.text_length, "byte");
  // The same condition as `coded` in draw_arrow: the label names a key exactly when the packet
  // counts as encoded.
  if (packet.encode_key != 0 && is_game_data(packet.request)) {
    label += ", key " + std::to_string(packet.encode_key);
  }
  if (packet.broadcast) label += " (broadcast)";
  return label;
}

// Whether `packet` is the next piece of the broadcast `before` was part of:
// the sender encoded it once for all of them.
bool same_broadcast(const carried_packet* before, const carried_packet& packet) {
  // The receiver is not compared, as it is what differs between the pieces. Only the packet
  // directly before is looked at, so the pieces of a broadcast are recognised only when they stand
  // next to each other. `before` is null at the start of each round.
  return before != nullptr && before->broadcast && packet.broadcast &&
         before->from == packet.from && before->game_id == packet.game_id &&
         before->game_type == packet.game_type && before->request == packet.request &&
         before->text_length == packet.text_length && before->encode_key == packet.encode_key;
}

// Keeps pointers into the rounds it is given, which therefore have to outlive it.
class picture_layout {
 public:
  explicit picture_layout(const std::vector<round_entry>& rounds)
      : lanes_(lanes_of(rounds)), rounds_(bounded(rounds, not_drawn_)) {
    // Filled once here; every later step finds a node's place through this map.
    for (std::size_t i = 0; i < lanes_.size(); ++i) lane_x_[lanes_[i].node] = x_of(i);
  }

  svg_picture draw() {
    int height = HEADER_HEIGHT + 10;
    for (const drawn_round& round : rounds_) {
      // Has to match what draw_round adds to y. For a single round with 2 arrows and a receive run
      // this gives 74 + 30 + 80 + 30 = 214, and with the legend a picture 310 high.
      height += ROUND_HEIGHT + static_cast<int>(round.packets_drawn) * ARROW_HEIGHT +
                (round.round->runs.empty() ? 0 : RUN_HEIGHT);
    }
    if (not_drawn_ > 0) height += 20;
    // The lane lines end here, above the legend.
    int body_end = height;
    height += LEGEND_HEIGHT;
    int lanes = std::max(1, static_cast<int>(lanes_.size()));
    // Half a picture's margin stays on each side of the outer lanes: 3 lanes make 240 + 540 = 780.
    // One or two lanes would make 240 or 510 and get the minimum of 600.
    int width = std::max(FIRST_LANE * 2 + LANE_SPACING * (lanes - 1), 600);
    svg_picture picture(width, height, title());
    // Drawn first, because SVG paints later elements over earlier ones and the boxes and arrows
    // should cover the lane lines.
    draw_lanes(picture, body_end);
    int y = HEADER_HEIGHT + 10;
    for (const drawn_round& round : rounds_) y = draw_round(picture, round, y, width);
    if (not_drawn_ > 0) {
      picture.text(10, y + 14, "and " + counted(not_drawn_, "more packet") + ", not drawn");
    }
    draw_legend(picture, body_end + 10);
    return picture;
  }

  // Names the first and the last round only. It also serves the page's title and the words that
  // write_round_picture returns.
  std::string title() const {
    if (rounds_.empty()) return "No round recorded";
    if (rounds_.size() == 1) return "Round " + std::to_string(rounds_.front().round->number);
    return "Rounds " + std::to_string(rounds_.front().round->number) + " to " +
           std::to_string(rounds_.back().round->number);
  }

 private:
  static int x_of(std::size_t index) { return FIRST_LANE + LANE_SPACING * static_cast<int>(index); }

  void draw_lanes(svg_picture& picture, int bottom) {
    picture.text(10, 18, title() + " of the sandbox: who sent what to whom", "title");
    for (const lane& each : lanes_) {
      int x = lane_x_[each.node];
      picture.begin_group(
          "lane", {{"node", std::to_string(each.node)}, {"known", each.known ? "yes" : "no"}});
      picture.rect(x - 50, 28, 100, 26, each.known ? fill_style::neutral : fill_style::failed);
      picture.text(x, 45, "node " + std::to_string(each.node), "", svg_picture::anchor::middle);
      if (!each.known) {
        picture.text(x, 66, "no such node", "small", svg_picture::anchor::middle);
      }
      picture.line(x, 54, x, bottom, "lane-line");
      picture.end_group();
    }
  }

  int draw_round(svg_picture& picture, const drawn_round& drawn, int y, int width) {
    const round_entry& round = *drawn.round;
    picture.begin_group(
        "round", {{"round", std::to_string(round.number)},
                  {"host-run", std::to_string(round.host_run)},
                  {"round-of-run", std::to_string(round.round_of_run)},
                  {"packets", std::to_string(round.packets.size() + round.packets_left_out)}});
    picture.line(4, y + 6, width - 4, y + 6, "round-line");
    picture.text(10, y + 20,
                 "round " + std::to_string(round.number) + ": " +
                     counted(round.packets.size() + round.packets_left_out, "packet") + " carried",
                 "title");
    // The host's story numbers the rounds of each of its runs from 1.
    picture.text(width - 10, y + 20,
                 "run " + std::to_string(round.host_run) + " of the host, its round " +
                     std::to_string(round.round_of_run),
                 "small", svg_picture::anchor::end);
    y += ROUND_HEIGHT;
    // Starts anew in each round, so the first packet of a broadcast in a round always shows its
    // encoder.
    const carried_packet* before = nullptr;
    for (std::size_t i = 0; i < drawn.packets_drawn; ++i) {
      const carried_packet& packet = round.packets[i];
      draw_arrow(picture, round, packet, !same_broadcast(before, packet), y);
      before = &packet;
      y += ARROW_HEIGHT;
    }
    if (!round.runs.empty()) {
      // All runs of the round share one row, each in its own node's lane, so y moves on once and
      // not for each run.
      for (const receive_run& run : round.runs) draw_run(picture, round, run, y);
      y += RUN_HEIGHT;
    }
    picture.end_group();
    return y;
  }

  void draw_codec(svg_picture& picture, const round_entry& round, std::uint16_t node,
                  std::uint16_t key, codec_direction direction, int x, int y) {
    std::string program = codec_program_name(key, direction);
    picture.begin_group("codec",
                        {{"round", std::to_string(round.number)},
                         {"node", std::to_string(node)},
                         {"program", program}},
                        program + (direction == codec_direction::encode
                                       ? ": the sender's encoder, run before the packet left"
                                       : ": the receiver's decoder, run before delivery"));
    // Reaches 32 to each side of the lane. draw_arrow stops its arrows 34 from the lane to stay
    // clear of it, so the two numbers belong together.
    picture.rect(x - 32, y - 8, 64, 16, fill_style::neutral);
    picture.text(x, y + 4, program, "small", svg_picture::anchor::middle);
    picture.end_group();
  }

  void draw_arrow(svg_picture& picture, const round_entry& round, const carried_packet& packet,
                  bool first_of_broadcast, int y) {
    int from = lane_x_[packet.from];
    int to = lane_x_[packet.to];
    int arrow_y = y + 22;
    bool coded = packet.encode_key != 0 && is_game_data(packet.request);
    picture.begin_group("arrow",
                        {{"round", std::to_string(round.number)},
                         {"from", std::to_string(packet.from)},
                         {"to", std::to_string(packet.to)},
                         {"game", game_of(packet)},
                         {"kind", packet_kind(packet.request)},
                         {"bytes", std::to_string(packet.text_length)},
                         {"key", std::to_string(packet.encode_key)},
                         {"broadcast", packet.broadcast ? "yes" : "no"},
                         {"outcome", outcome_name(packet.outcome)},
                         {"codes", packet.codes}},
                        "node " + std::to_string(packet.from) + " to node " +
                            std::to_string(packet.to) + ": " + arrow_label(packet) + ": " +
                            outcome_words(packet));
    // Arrows to the left are worked out with the same steps, turned round.
    int direction = to >= from ? 1 : -1;
    // An end beside a codec box keeps 34 away from the lane, any other end 2. Encoded, from lane
    // 120 to lane 390, the arrow runs from 154 to 356; without a key it runs from 122 to 388.
    // Later pieces of a broadcast have no encoder box and start close to the lane, and a dead
    // letter has no decoder box and ends close to it.
    int start = from + direction * (coded && first_of_broadcast ? 34 : 2);
    int end = to - direction * (coded && packet.outcome != carried_outcome::dead_letter ? 34 : 2);
    // With both ends on one lane the end would fall to the left of the start, at 118 for a start
    // of 122, and the arrow would point backwards.
    if (from == to) end = start + 40;  // a packet to its own node
    picture.arrow(start, end, arrow_y, arrow_class(packet.outcome));
    int middle = (start + end) / 2;
    picture.text(middle, arrow_y - 5, arrow_label(packet), "small", svg_picture::anchor::middle);
    picture.text(middle, arrow_y + 12, outcome_words(packet), "small", svg_picture::anchor::middle);
    picture.end_group();
    // Drawn after the arrow's group is closed, so that each codec pass is a group of its own with
    // its own description.
    if (coded && first_of_broadcast) {
      draw_codec(picture, round, packet.from, packet.encode_key, codec_direction::encode, from,
                 arrow_y);
    }
    // Unlike the encoder, the decoder is drawn for every piece of a broadcast, since each receiver
    // decodes its own. A dead letter has no receiver to do so.
    if (coded && packet.outcome != carried_outcome::dead_letter) {
      draw_codec(picture, round, packet.to, packet.encode_key, codec_direction::decode, to,
                 arrow_y);
    }
  }

  void draw_run(svg_picture& picture, const round_entry& round, const receive_run& run, int y) {
    int x = lane_x_[run.node];
    picture.begin_group("receive-run", {{"round", std::to_string(round.number)},
                                        {"node", std::to_string(run.node)},
                                        {"status", std::to_string(run.exit_status)}});
    // As in outcome_words, failure is shown by capitals as well as by the fill.
    picture.rect(x - 60, y + 4, 120, 18,
                 run.exit_status == 0 ? fill_style::neutral : fill_style::failed);
    picture.text(x, y + 17,
                 std::string(run.exit_status == 0 ? "received, " : "RECEIVE FAILED, ") + "status " +
                     std::to_string(run.exit_status),
                 "small", svg_picture::anchor::middle);
    picture.end_group();
  }

  void draw_legend(svg_picture& picture, int y) {
    struct item {
      const char* css_class;
      const char* words;
    };
    const item items[] = {
        {"carried", "delivered or answered"},
        {"kept-arrow", "KEPT as undelivered, for a later run"},
        {"failed-arrow", "FAILED, or a DEAD LETTER"},
    };
    picture.text(10, y + 8, "Key", "title");
    // Three lines of 18 put the codec row at y + 78. As draw() starts the legend 10 below the
    // body, the box of that row ends at 92, within the 96 of LEGEND_HEIGHT; another line needs a
    // larger height.
    int at = y + 24;
    for (const item& each : items) {
      picture.begin_group("legend", {{"line", each.css_class}});
      picture.arrow(20, 80, at - 4, each.css_class);
      picture.text(90, at, each.words, "small");
      picture.end_group();
      at += 18;
    }
    picture.begin_group("legend", {{"line", "codec"}});
    picture.rect(20, at - 12, 60, 16, fill_style::neutral);
    picture.text(50, at, "GEN/GDE", "small", svg_picture::anchor::middle);
    picture.text(90, at,
                 "a codec pass on the lane: the encoder at the sender, the decoder at "
                 "each receiver",
                 "small");
    picture.end_group();
  }

  std::vector<lane> lanes_;
  // Must stay declared before rounds_: members are initialised in this order, and bounded() writes
  // the count here while rounds_ is being made. Declared after it, the 0 would overwrite the
  // count.
  std::size_t not_drawn_ = 0;
  std::vector<drawn_round> rounds_;
  std::map<std::uint16_t, int> lane_x_;
};

}  // namespace

std::string packet_kind(std::uint16_t request) {
  // A round carries game data as updates; every other kind reads as the
  // dump names it.
  return is_game_data(request) ? "update" : request_meaning(request);
}

std::string round_picture_svg(const std::vector<round_entry>& rounds) {
  return picture_layout(rounds).draw().document();
}

std::string round_picture_page(const std::vector<round_entry>& rounds, const std::string& title) {
  picture_layout layout(rounds);
  html_page page(title + ": " + layout.title());
  page.picture(layout.draw());
  page.heading("Every packet carried");
  // One flag for each heading, in the same order; true stands at the columns that hold numbers. A
  // new column needs an entry in both lists and in each row.
  page_table table{"packets",
                   {"round", "from", "to", "game", "kind", "bytes", "key", "broadcast", "outcome"},
                   {},
                   {true, true, true, false, false, true, true, false, false}};
  for (const round_entry& round : rounds) {
    for (const carried_packet& packet : round.packets) {
      // Leaves only the inner loop, but every later round then stops at its first packet too. With
      // the same limit and order as bounded(), the table lists exactly the packets drawn as
      // arrows.
      if (table.rows.size() == PICTURE_ARROWS) break;
      table.rows.push_back({std::to_string(round.number), std::to_string(packet.from),
                            std::to_string(packet.to), game_of(packet), packet_kind(packet.request),
                            std::to_string(packet.text_length), std::to_string(packet.encode_key),
                            packet.broadcast ? "yes" : "no", outcome_words(packet)});
    }
  }
  page.table(table);
  return page.document();
}

std::string write_round_picture(const std::string& sandbox, std::uint32_t round,
                                const std::string& file) {
  std::string record = sandbox + ROUND_RECORD_NAME;
  std::optional<std::string> bytes = read_file_bytes(record);
  if (!bytes) {
    throw sandbox_error("cannot read " + record + ": " + std::strerror(errno) +
                        " (tolvar-net run records each round there)");
  }
  round_reading reading = read_rounds(*bytes);
  std::vector<round_entry> chosen;
  // Round 0 stands for the latest rounds, so no round can be asked for by that number.
  if (round != 0) {
    for (round_entry& entry : reading.rounds) {
      if (entry.number == round) chosen.push_back(std::move(entry));
    }
    if (chosen.empty()) {
      throw sandbox_error(record + " holds no round " + std::to_string(round) + " (it holds " +
                          counted(reading.rounds.size(), "round") + ")");
    }
  } else {
    // Compared before subtracting, as the sizes are unsigned. If the limit were 10, 12 rounds
    // would skip the oldest 2, and 4 rounds would skip none. An empty record chooses nothing here
    // and gives a picture titled "No round recorded", while a numbered round that is not found is
    // an error.
    std::size_t skip =
        reading.rounds.size() > PICTURE_ROUNDS ? reading.rounds.size() - PICTURE_ROUNDS : 0;
    chosen.assign(std::make_move_iterator(reading.rounds.begin() + static_cast<long>(skip)),
                  std::make_move_iterator(reading.rounds.end()));
  }
  // The length is checked first, since a shorter name would make the position wrap. The match is
  // exact, so a name ending in ".HTML" gets an SVG.
  bool page = file.size() >= 5 && file.compare(file.size() - 5, 5, ".html") == 0;
  std::string drawn =
      page ? round_picture_page(chosen, "Tolvar sandbox") : round_picture_svg(chosen);
  if (!replace_file(file, drawn)) {
    throw sandbox_error("cannot write " + file + ": " + std::strerror(errno));
  }
  std::size_t packets = 0;
  // Counts every packet of the chosen rounds, including those the picture had no room for.
  for (const round_entry& entry : chosen) packets += entry.packets.size() + entry.packets_left_out;
  std::string words =
      file + ": " + picture_layout(chosen).title() + ", " + counted(packets, "packet");
  // A record with an incomplete end does not stop the drawing; its whole rounds are drawn and the
  // rest is only mentioned.
  if (reading.unread_bytes > 0) {
    words += "; " + std::to_string(reading.unread_bytes) + " bytes at the end of " + record +
             " are not a whole round and were not drawn";
  }
  return words;
}

}  // namespace tolvar::tools
