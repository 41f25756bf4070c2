#pragma once
// Reading NETDAT0.LOG back (frame/messages.h writes it): the runs it holds
// and what each packet of a receive run came to, for the tools that tell a
// sysop what the runs did.
//
// A run begins at its start line ("#Tolvarix: <version> hh:mm.ss", right
// after the empty line that separates runs) and lasts until the next start
// line. In a receive run every packet opens a line with "  Recieving
// <id>/<type>..."; what became of it follows on that line and the ones after
// it, up to the next packet. Lines end in CR LF; a bare LF is taken as a line
// end too, so that a log copied through another system still reads.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvar {

enum class packet_outcome {
  game_data,            // delivered unless a coded message was logged for it
  join_granted,         // "REQ accepted..."
  join_already_listed,  // "REQ Failed alreadyin..."
  join_refused,         // "REQ denied(...)...", or a granted join that could not be recorded
  reply_accepted,       // "REQ sucessfull..."
  reply_refused,        // "REQ Failed..."
  reply_already_in,     // "Alreadyin.."
};

// One coded message: "Tolvarix Error(<code>): <text>".
struct logged_code {
  std::string code;
  std::string text;  // up to the end of its line, or to the next coded message on it
  std::size_t line = 0;
  // "LFF" on the line directly before "Adding node": the systems list that a
  // game's first join request finds missing, as it should; no error.
  bool expected = false;
};

struct logged_packet {
  // "<id>/<type>" as logged; empty when the name ran to the end of its line
  // without the "..." that follows every name the program logs: a line end
  // among its bytes (a log written before names were shown escaped) cut it,
  // and what is left of it names no game.
  std::string game;
  std::size_t line = 0;
  packet_outcome outcome = packet_outcome::game_data;
  std::vector<std::string> codes;  // the codes logged while it was handled; a
                                   // damaged rest of the file (RPB, UDR) is the
                                   // run's, not the packet's
};

struct logged_run {
  std::size_t first_line = 0;  // the start line's number, from 1
  std::size_t last_line = 0;
  std::string version;      // from the start line; empty for entries before any start line
  std::string time_of_day;  // "hh:mm.ss" as logged
  std::vector<logged_packet> packets;
  std::vector<logged_code> codes;  // every coded message of the run, in order
  bool aborted = false;            // the run ended with "Aborted.."
};

// Every run of the log's text, in order. Lines before the first start line
// (a log whose beginning was cut away) form a run of their own with no
// version.
std::vector<logged_run> read_log_runs(std::string_view log);

}  // namespace tolvar
