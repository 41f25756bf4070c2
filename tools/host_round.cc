/*
 * Plays the host between the nodes of a sandbox: it takes the packets each node has sent, puts
 * them into the inbound files of the nodes they are for, and starts a receive run at each node
 * that has such a file. run_host repeats this in rounds until nothing is left to carry or the
 * limit is reached, and records each round with the outcome of its packets. replay_undelivered
 * feeds a node's undelivered packets back through the same receive step. post_outbound instead
 * leaves one node's packets as files in a shared folder. Packets that cannot be carried are kept
 * in files of their own.
 */
#include "tools/host_round.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "frame/append.h"
#include "frame/child_process.h"
#include "frame/event_log.h"
#include "frame/files.h"
#include "frame/locks.h"
#include "frame/log_reader.h"
#include "frame/messages.h"
#include "frame/node_folder.h"
#include "frame/remote_text.h"
#include "frame/whole_file.h"
#include "packets/packet_format.h"
#include "packets/packet_writer.h"
#include "receive/undelivered.h"
#include "tools/file_access.h"
#include "tools/round_record.h"
#include "tools/sandbox.h"
#include "tools/text_forms.h"

namespace tolvar::tools {
namespace {

void append_or_fail(const std::string& path, const std::string& bytes) {
  if (append_whole(path, bytes) != append_result::appended) {
    throw sandbox_error("cannot append to " + path);
  }
}

// Moves the packets of a node's P1.NET to the host's file for that node. The
// program appends to P1.NET under an exclusive lock (frame/files.h), so
// under the same lock the host copies the file and empties it: an append
// that waits for the lock lands in the emptied file, and none is lost. The
// copy is written before P1.NET is emptied, so a host that stops in between
// carries the packets in its next round instead of losing them.
void take_outbound(const sandbox_node& node, const std::string& taken_path) {
  std::string path = node.network_dir + PACKET_FILE_NAME;
  unique_fd file = open_file(path, open_flags::read_write);
  if (!file.valid()) return;
  if (lock_within_limit(file.get(), path) == lock_result::timed_out) {
    throw sandbox_error(coded_text<message_code::LCK>(path));
  }
  // A packet torn by a killed run goes before the rest is carried.
  std::uint64_t length = repair_torn_tail(file.get(), path);
  if (length == 0) return;
  // Appends rather than replaces, so packets left in the taken file by a host that stopped stay
  // ahead of the new ones.
  append_or_fail(taken_path, read_up_to(file.get(), static_cast<std::size_t>(length)));
  if (!truncate_to(file.get(), 0)) throw sandbox_error("cannot empty " + path);
}

// Describes a packet for the story. A packet without game data gets only its names and meaning;
// otherwise the key is named when it is not 0, and a preview with a limit of 24 follows.
std::string packet_words(const packet& value) {
  std::string words = shown_remote(field_string(value.game.game_id)) + "/" +
                      shown_remote(field_string(value.game.game_type)) + " " +
                      request_meaning(value.game.request);
  if (!is_game_data(value.game.request)) return words;
  if (value.game.encode_key != 0) words += ", key " + std::to_string(value.game.encode_key);
  return words + ", " + counted(value.text.size(), "byte") + " \"" +
         escaped_preview(value.text, 24) + "\"";
}

std::string joined_codes(const std::vector<std::string>& codes) {
  std::string joined;
  for (const std::string& code : codes) joined += (joined.empty() ? "" : ",") + code;
  return joined;
}

// A missing file counts as 0 bytes, so the log of a node's first receive run is read from its
// start.
std::uint64_t file_size(const std::string& path) {
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// Carries one round at a time. round_ and awaiting_ belong to the current round and are reset
// before each one, while report_ adds up over the whole run.
class host {
 public:
  host(std::string sandbox, std::string tolvar, std::ostream& story)
      : sandbox_(std::move(sandbox)), tolvar_(std::move(tolvar)), story_(story) {}

  host_report run(int round_limit) {
    make_folder(sandbox_ + "host/");
    round_entry last = last_recorded_round();
    // Round numbers go on from the last recorded one, while round_of_run starts at 1 again. After
    // round 7 of host run 2, this run records rounds 8 and 9 as rounds 1 and 2 of host run 3.
    std::uint32_t recorded = last.number;
    while (report_.rounds < round_limit) {
      // Looked up anew each round, so a node added while the host runs is served from the next
      // round on.
      std::vector<sandbox_node> nodes = find_nodes(sandbox_);
      round_ = round_entry{};
      round_.number = recorded + 1;
      round_.host_run = last.host_run + 1;
      round_.round_of_run = static_cast<std::uint16_t>(report_.rounds + 1);
      for (const sandbox_node& node : nodes) round_.nodes.push_back(node.number);
      awaiting_.clear();
      // A round in which no node had anything to carry ends the run and is not recorded.
      if (!carry_packets(nodes)) {
        report_.settled = true;
        break;
      }
      // Runs only after every node's packets are carried, so whatever the receive runs send in
      // turn waits for the next round.
      start_receive_runs(nodes);
      record_round();
      ++recorded;
      ++report_.rounds;
    }
    // The limit may have ended the loop just as the last packets were received, so the nodes are
    // looked at once more. With a limit of 0 this look is all that happens.
    if (!report_.settled) report_.settled = !any_outbound_packet(find_nodes(sandbox_));
    return report_;
  }

 private:
  std::string taken_path(const sandbox_node& node) const {
    return sandbox_ + "host/node" + std::to_string(node.number) + ".pkt";
  }

  std::string record_path() const { return sandbox_ + ROUND_RECORD_NAME; }

  // The last round recorded (an empty one before the first).
  round_entry last_recorded_round() const {
    round_reading reading = read_rounds(read_file_bytes(record_path()).value_or(""));
    return reading.rounds.empty() ? round_entry{} : std::move(reading.rounds.back());
  }

  // The round's entry goes in whole once its receive runs are over, so that
  // a picture of it shows what became of every packet.
  void record_round() { append_or_fail(record_path(), lay_out_round(round_)); }

  // The packets given to `node` this round, in the order of its inbound
  // file, take their outcomes from what its receive run logged: the run's
  // packets are the last ones its log names.
  void take_outcomes(const sandbox_node& node, std::string_view logged, int exit_status) {
    // Holds places in round_.packets, not pointers, because that vector may move its elements
    // while packets are still being added.
    std::vector<std::size_t>& given = awaiting_[node.number];
    std::vector<logged_packet> packets;
    for (logged_run& run : read_log_runs(logged)) {
      for (logged_packet& packet : run.packets) packets.push_back(std::move(packet));
    }
    // Lines the two lists up at their ends: with 2 packets given and 3 logged, the first logged
    // one is skipped, as it was not given this round. With fewer logged than given nothing is
    // skipped, and the given packets left over keep the outcome unknown.
    std::size_t skipped = packets.size() > given.size() ? packets.size() - given.size() : 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
      carried_packet& packet = round_.packets[given[i]];
      if (skipped + i < packets.size()) {
        packet.outcome = outcome_of(packets[skipped + i]);
        packet.codes = joined_codes(packets[skipped + i].codes);
      }
      // After a failed run only a packet logged as kept holds on to its outcome; all others, those
      // still unknown included, become failed.
      if (exit_status != 0 && packet.outcome != carried_outcome::kept) {
        packet.outcome = carried_outcome::failed;
      }
    }
    round_.runs.push_back({node.number, static_cast<std::uint16_t>(exit_status)});
  }

  std::string round_name() const { return "round" + std::to_string(report_.rounds + 1); }

  // A file in bad/ named after the node and the round; an earlier run of the
  // host may have kept one of that name, which must not be overwritten.
  std::string kept_path(const sandbox_node& node, const std::string& what) const {
    make_folder(sandbox_ + "bad/");
    std::string base =
        sandbox_ + "bad/node" + std::to_string(node.number) + "-" + what + "-" + round_name();
    std::string path = base + ".pkt";
    // The first name has no number and later ones count from 2: node3-inbound-round1.pkt, then
    // node3-inbound-round1-2.pkt.
    for (int copy = 2; path_exists(path); ++copy) path = base + "-" + std::to_string(copy) + ".pkt";
    return path;
  }

  // A taken file counts as well as a filled P1.NET: it holds packets that left the node but have
  // not been carried to their end.
  bool any_outbound_packet(const std::vector<sandbox_node>& nodes) const {
    for (const sandbox_node& node : nodes) {
      std::optional<std::string> bytes = read_file_bytes(node.network_dir + PACKET_FILE_NAME);
      if ((bytes && !bytes->empty()) || path_exists(taken_path(node))) return true;
    }
    return false;
  }

  // Carries what every node's P1.NET holds; false when none held anything.
  bool carry_packets(const std::vector<sandbox_node>& nodes) {
    bool took_any = false;
    for (const sandbox_node& node : nodes) {
      take_outbound(node, taken_path(node));
      // Read whether or not P1.NET held anything just now, so a taken file left by a host that
      // stopped is carried too.
      std::optional<std::string> taken = read_file_bytes(taken_path(node));
      if (!taken) continue;
      // The heading waits for the first node with packets, so an idle last look adds nothing to
      // the story.
      if (!took_any) story_ << "round " << report_.rounds + 1 << "\n";
      took_any = true;
      report_.packets_moved += carry_from(node, *taken, nodes);
      // Removed only after all its packets are in inbound files or kept elsewhere. If a step
      // before this throws, the file stays and a later run carries it from its start.
      std::remove(taken_path(node).c_str());
    }
    return took_any;
  }

  std::size_t carry_from(const sandbox_node& from, const std::string& bytes,
                         const std::vector<sandbox_node>& nodes) {
    std::size_t moved = 0;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
      taken_packet taken = take_packet(bytes, offset, packet_layout::outbound);
      if (taken.damage != packet_damage::none) {
        // The packets before the damage have been carried already. From here on no packet start is
        // known, so the whole rest is kept as one piece.
        keep_damaged(from, bytes.substr(offset), taken.damage);
        break;
      }
      moved += carry(from, taken.value, nodes);
      offset = taken.next;
    }
    return moved;
  }

  void keep_damaged(const sandbox_node& from, const std::string& rest, packet_damage damage) {
    std::string path = kept_path(from, PACKET_FILE_NAME);
    append_or_fail(path, rest);
    ++report_.damaged_files;
    story_ << "  node " << from.number << ": P1.NET is damaged (" << tolvar::describe(damage)
           << "); " << rest.size() << " bytes kept in " << path << "\n";
  }

  // Inbound packets carry no node list: a broadcast becomes one packet per
  // node of its list, addressed to that node.
  std::size_t carry(const sandbox_node& from, const packet& value,
                    const std::vector<sandbox_node>& nodes) {
    if (value.net.list_count == 0) {
      deliver(from, value.net.to_node, value, nodes, "");
      return 1;
    }
    net_header single = value.net;
    // The copy must say that it has no list, since it is laid out without one and a reader would
    // otherwise look for node numbers after the header.
    single.list_count = 0;
    for (std::uint16_t to : value.node_list) {
      single.to_node = to;
      packet copy{single, {}, value.game, value.text};
      deliver(from, to, copy, nodes, " (broadcast)");
    }
    return value.node_list.size();
  }

  void deliver(const sandbox_node& from, std::uint16_t to, const packet& value,
               const std::vector<sandbox_node>& nodes, const std::string& note) {
    std::string bytes = lay_out_packet(value.net, {}, value.game, value.text);
    std::string words = packet_words(value) + note;
    // Entered as a dead letter first, which stands unless a node is found below. The note does
    // double duty: when not empty, it also marks the entry as a broadcast copy.
    round_.packets.push_back({from.number, to, value.game.request, value.game.encode_key,
                              static_cast<std::uint32_t>(value.text.size()), !note.empty(),
                              carried_outcome::dead_letter, field_string(value.game.game_id),
                              field_string(value.game.game_type), ""});
    for (const sandbox_node& node : nodes) {
      if (node.number != to) continue;
      round_.packets.back().outcome = carried_outcome::unknown;
      // Stored in the order of the appends to the inbound file, which take_outcomes relies on to
      // match packets with the log.
      awaiting_[to].push_back(round_.packets.size() - 1);
      append_or_fail(node.folder + INBOUND_FILE_NAME, bytes);
      story_ << "  node " << from.number << " -> node " << to << ": " << words << "\n";
      return;
    }
    append_or_fail(sandbox_ + "dead-letter.pkt", bytes);
    ++report_.dead_letters;
    story_ << "  node " << from.number << " -> node " << to << ": " << words
           << ": NO SUCH NODE, kept in " << sandbox_ << "dead-letter.pkt\n";
  }

  void start_receive_runs(const std::vector<sandbox_node>& nodes) {
    for (const sandbox_node& node : nodes) {
      // Goes by the file and not by awaiting_, so an inbound file left from an earlier run is
      // received even when this round gave the node nothing.
      if (path_exists(node.folder + INBOUND_FILE_NAME)) receive_at(node);
    }
  }

  void receive_at(const sandbox_node& node) {
    std::string log = node.log_dir + LOG_FILE_NAME;
    // Must be measured before the run, as this size marks where the run's own log lines begin.
    std::uint64_t logged_before = file_size(log);
    int status = 0;
    if (!receive_file(node, INBOUND_FILE_NAME, &status)) ++report_.failed_runs;
    // Only what this run logged is read, however long the log has grown.
    std::string logged;
    unique_fd file = open_file(log, open_flags::read_only);
    std::uint64_t logged_after = file_size(log);
    // When the log has not grown there is nothing to read. The outcomes then stay unknown, or
    // become failed if the status says so.
    if (file.valid() && logged_after > logged_before) {
      logged = read_at(file.get(), logged_before,
                       static_cast<std::size_t>(logged_after - logged_before));
    }
    take_outcomes(node, logged, status);
  }

 public:
  // Receives `name` in the node's folder; removes it after status 0 and
  // keeps it in bad/ otherwise. True after status 0.
  bool receive_file(const sandbox_node& node, const std::string& name, int* status = nullptr) {
    child_result run = run_tolvar(tolvar_, node.folder, {name, ".0"});
    if (status != nullptr) *status = run.exit_status;
    story_ << "  node " << node.number << " receives: tolvar " << name << " .0\n";
    show_output(run.output);
    std::string inbound = node.folder + name;
    if (run.exit_status == 0) {
      std::remove(inbound.c_str());
      return true;
    }
    std::string kept = kept_path(node, "inbound");
    // A failed move ends everything with an error, because the file would otherwise stay in place
    // and be received a second time.
    if (std::rename(inbound.c_str(), kept.c_str()) != 0) {
      throw sandbox_error("cannot keep " + inbound + " in " + kept);
    }
    story_ << "  node " << node.number << ": receive mode ended with status " << run.exit_status
           << "; its inbound file is kept in " << kept << "\n";
    return false;
  }

 private:
  void show_output(const std::string& output) { story_ << indented_lines(output, "    | "); }

  std::string sandbox_;
  std::string tolvar_;
  std::ostream& story_;
  host_report report_;
  round_entry round_;                                           // the round being carried
  std::map<std::uint16_t, std::vector<std::size_t>> awaiting_;  // packets given to each node
};

}  // namespace

host_report run_host(const std::string& sandbox, const std::string& tolvar, int round_limit,
                     std::ostream& story) {
  return host(sandbox, tolvar, story).run(round_limit);
}

namespace {

std::size_t packets_in(const std::string& bytes) {
  std::size_t count = 0;
  // The count goes up only when a turn is completed, so a damaged packet is not counted: two whole
  // packets and a torn third give 2.
  for (std::size_t offset = 0; offset < bytes.size(); ++count) {
    taken_packet taken = take_packet(bytes, offset, packet_layout::inbound);
    if (taken.damage != packet_damage::none) break;
    offset = taken.next;
  }
  return count;
}

}  // namespace

// Works on the numbered nodes, or on all of them when no numbers are given. The host object is
// used only for its receive step, so no round is carried or recorded.
replay_report replay_undelivered(const std::string& sandbox, const std::string& tolvar,
                                 const std::vector<std::uint16_t>& numbers, std::ostream& story) {
  replay_report report;
  host replaying(sandbox, tolvar, story);
  for (const sandbox_node& node : find_nodes(sandbox)) {
    if (!numbers.empty() &&
        std::find(numbers.begin(), numbers.end(), node.number) == numbers.end()) {
      continue;
    }
    std::string undelivered = network_folder(node.data_dir, 0) + undelivered_file_name(0);
    std::string replay = node.folder + REPLAY_FILE_NAME;
    if (!path_exists(undelivered)) continue;
    // Checked before the move, since rename could replace the file already there and lose its
    // packets.
    if (path_exists(replay)) throw sandbox_error(replay + " is there already; receive it first");
    // Moved aside first: what cannot be delivered yet is kept anew, in a
    // fresh undelivered file.
    if (std::rename(undelivered.c_str(), replay.c_str()) != 0) {
      throw sandbox_error("cannot move " + undelivered + " to " + replay);
    }
    ++report.nodes;
    // Counted before the receive run, which removes the file or moves it away.
    std::size_t packets = packets_in(read_file_bytes(replay).value_or(""));
    report.packets += packets;
    story << "node " << node.number << ": " << counted(packets, "undelivered packet") << "\n";
    if (!replaying.receive_file(node, REPLAY_FILE_NAME)) ++report.failed_runs;
    // The old undelivered file was moved aside, so whatever stands under its name now was put
    // there after the move.
    report.kept_again += packets_in(read_file_bytes(undelivered).value_or(""));
  }
  return report;
}

std::string describe(const replay_report& report) {
  return counted(report.packets, "packet") + " fed back at " + counted(report.nodes, "node") +
         ", " + std::to_string(report.kept_again) + " kept again, " +
         counted(report.failed_runs, "failed receive run");
}

// Sends one node's packets without looking at other nodes: every destination gets a folder in the
// shared one, known or not. The shared path is joined to names directly, so it must end in a
// slash.
post_report post_outbound(const std::string& node_folder, const std::string& shared,
                          std::ostream& story) {
  sandbox_node node = read_node(as_directory(node_folder));
  std::string from = "node" + std::to_string(node.number);
  make_folder(shared);
  std::string taken_path = shared + ".taken-from-" + from + ".pkt";
  take_outbound(node, taken_path);
  post_report report;
  std::optional<std::string> taken = read_file_bytes(taken_path);
  if (!taken) return report;

  // Gathers the packets by destination, so each one gets a single file per call with its packets
  // in the order they were sent.
  std::map<std::uint16_t, std::string> per_node;
  for (std::size_t offset = 0; offset < taken->size();) {
    taken_packet one = take_packet(*taken, offset, packet_layout::outbound);
    if (one.damage != packet_damage::none) {
      std::string kept = shared + "damaged-from-" + from + ".pkt";
      // Only the rest from the damaged packet on is set aside; the packets gathered before it are
      // still posted below.
      append_or_fail(kept, taken->substr(offset));
      ++report.damaged;
      story << from << ": P1.NET is damaged (" << tolvar::describe(one.damage) << "); "
            << taken->size() - offset << " bytes kept in " << kept << "\n";
      break;
    }
    net_header single = one.value.net;
    single.list_count = 0;
    std::vector<std::uint16_t> destinations = one.value.node_list;
    // Treats a packet without a list as one with a single destination, so both kinds go through
    // the same loop.
    if (one.value.net.list_count == 0) destinations = {one.value.net.to_node};
    for (std::uint16_t to : destinations) {
      single.to_node = to;
      per_node[to] += lay_out_packet(single, {}, one.value.game, one.value.text);
      ++report.packets;
      story << from << " -> node" << to << ": " << packet_words(one.value) << "\n";
    }
    offset = one.next;
  }
  for (const auto& [to, bytes] : per_node) {
    std::string folder = shared + "node" + std::to_string(to) + "/";
    make_folder(folder);
    // A name of this process's own, never one another round is writing.
    std::string writing;
    unique_fd file;
    // Exclusive creation fails when the name is taken, and then the next attempt number is tried.
    // Any other error would come back for every name, so it ends the loop with an exception.
    for (unsigned attempt = 0; !file.valid(); ++attempt) {
      writing = folder + ".from-" + from + "-" + std::to_string(own_process_id()) + "-" +
                std::to_string(attempt);
      file = open_file(writing,
                       open_flags::write_only | open_flags::create | open_flags::exclusive |
                           open_flags::no_follow,
                       0600);
      if (!file.valid() && errno != EEXIST) throw sandbox_error("cannot write " + writing);
    }
    // Written, flushed and closed before the rename, so the final name never stands for a
    // half-written file.
    if (!write_in_full(file.get(), bytes) || !flush_file(file.get()) || !file.close()) {
      throw sandbox_error("cannot write " + writing);
    }
    // Drops the leading dot and adds the ending: .from-node3-4711-0 becomes from-node3-4711-0.pkt.
    std::string whole = folder + writing.substr(folder.size() + 1) + ".pkt";
    if (!rename_replacing(writing, whole)) {
      throw sandbox_error("cannot rename " + writing + " to " + whole);
    }
    ++report.files;
    story << "  put in " << whole << "\n";
  }
  // Removed last, once every destination's file has its final name. An error before this leaves
  // the taken packets in place for the next call, which reads them before any newer ones.
  std::remove(taken_path.c_str());
  return report;
}

std::string describe(const post_report& report) {
  return counted(report.packets, "packet") + " in " + counted(report.files, "file") +
         (report.damaged ? ", a damaged rest kept" : "");
}

std::string describe(const host_report& report) {
  std::string text = counted(static_cast<std::size_t>(report.rounds), "round") + ", " +
                     counted(report.packets_moved, "packet") + " carried, " +
                     counted(report.dead_letters, "dead letter") + ", " +
                     counted(report.failed_runs, "failed receive run");
  // Damage and waiting packets are named only when there are any, so a plain line means that
  // everything was carried.
  if (report.damaged_files != 0) text += ", " + counted(report.damaged_files, "damaged P1.NET");
  if (!report.settled) text += ", packets still waiting";
  return text;
}

}  // namespace tolvar::tools
