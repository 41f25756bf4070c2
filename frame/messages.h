#pragma once
// Every text this program logs, and the one writer of them. A call site names
// a message and passes what fills its placeholders; the tables below give the
// text, the flags, whether the line ends, and (for a coded message) the error
// prefix in front of it. No other place writes a log text.
//
// A coded message: its three-character code, whether it ends the run, its
// text and what it means in words. The manual page's table of codes is
// checked against this table (tests/frame/messages_test.cc), and tolvar-log
// explains the codes of a log by it. Adding a code is one enumerator in
// `message_code` and one line, at the same place, in CODED_MESSAGES.
//
//   fate       whether it ends the run (message_fate below)
//   text       as logged, without the error prefix and without its line end;
//              a word in angle brackets stands for what the caller fills in
//   ends_line  whether the text carries its CR LF; one without it leaves the
//              log line open for what follows
//   kind       message_kind::kept for the message that says a packet was kept
//              as undelivered, message_kind::notice for one that is no error
//              (tolvar-log counts those apart from the errors)
//
// A failure can carry a detail beside its fixed text: what it concerned and
// why (the path as tried, the system's reason). The detail goes to standard
// error as one line, "tolvar: cannot open 'in/PKT0001.NET': No such file or
// directory (RPF)", and never into the log or onto standard output, whose
// bytes the host and its programs read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "frame/clock.h"
#include "frame/run_end.h"

namespace tolvar {

// The flags of a log entry, as the host's own programs log them.
inline constexpr std::uint16_t LOG_ABORT = 1;  // abort line, then the run ends (status 1)
inline constexpr std::uint16_t LOG_ERROR = 2;  // the error prefix in front of the text
inline constexpr std::uint16_t LOG_ECHO = 4;   // also shown on the console
// Stands on a line of its own: a line this run left open (the "  Recieving"
// line of a packet, waiting for what became of it) is ended first, in the
// log and on the console, wherever it is open.
inline constexpr std::uint16_t LOG_OWN_LINE = 8;

// The flags a coded message is logged with.
inline constexpr std::uint16_t MESSAGE_GOES_ON = LOG_ERROR | LOG_ECHO;
inline constexpr std::uint16_t MESSAGE_FATAL = LOG_ABORT | LOG_ERROR | LOG_ECHO;

// Whether a message ends the run: logged with flags 7, with flags 6, or with
// 7 in send mode and 6 in receive mode (where one packet's failure must not
// end the run over the whole file).
enum class message_fate { goes_on, fatal, fatal_when_sending };

// An error; the message that says a packet was kept as undelivered; or a
// notice that reports and is no error (a file received before), which
// tolvar-log counts apart.
enum class message_kind { error, kept, notice };

// Every code, in the order of CODED_MESSAGES.
// clang-format off
enum class message_code {
  LFF, LFR, LFM, NUC, NUN, NUR,
  GBF, GNR, GWF, DEF, CDF, DEW,
  A10, ALE, ALN, SPR, MPY, SSU, SPL, SBL, SFR,
  RPF, RPM, RPB, RBL, RIP, RAR, RNK, RCG, RTL, RGD, RGN, RGW, RRE, UDL, UDR, UDF, RNN, RNR,
  GGM, GGR, ASF, ASW,
  CUT, LCK, LKW, RFL, TRM,
};
// clang-format on

struct coded_message {
  message_code id;
  std::string_view code;
  message_fate fate = message_fate::goes_on;
  std::string_view text;
  bool ends_line = true;
  std::string_view meaning;
  message_kind kind = message_kind::error;
  // Stands on a line of its own (LOG_OWN_LINE): it comes in the middle of
  // a packet's line.
  bool own_line = false;

  // Listed among the fatal messages: it ends a run, in one mode at least.
  constexpr bool fatal() const { return fate != message_fate::goes_on; }
};

// clang-format off
inline constexpr coded_message CODED_MESSAGES[] = {
  // Files read whole, the network table and CONFIG.DAT
  {message_code::LFF, "LFF", message_fate::goes_on, "Can not read file.", true, "a file to be read whole does not exist; before \"Adding node\" it is the game's systems list, which does not exist yet"},
  {message_code::LFR, "LFR", message_fate::fatal_when_sending, "Could not read '<path>': <reason>.", true, "a file of this node that the program reads whole exists but cannot be read whole (a permission, a read error, a file cut while it is read, a directory or FIFO in its place): in receive mode the packet that needed it (Games.xtr, a systems list) is kept as undelivered, in send mode (a broadcast's systems list) the run ends; never taken as an empty or missing file"},
  {message_code::LFM, "LFM", message_fate::goes_on, "Not enought memory.", true, "no memory could be had for a file's contents"},
  {message_code::NUC, "NUC", message_fate::fatal, "CONFIG.DAT not found.", true, "CONFIG.DAT cannot be opened when a network is selected"},
  {message_code::NUN, "NUN", message_fate::fatal, "Network not found.", true, "NETWORKS.DAT is missing or holds no whole record, or the net number is negative"},
  {message_code::NUR, "NUR", message_fate::fatal, "Could not read '<path>': <reason>.", true, "NETWORKS.DAT exists but cannot be read (a permission, a read error, no regular file); the run ends before anything is sent or answered"},
  // Packets and codecs
  {message_code::GBF, "GBF", message_fate::fatal, "Error: Bad File or Directory '<path>'", true, "a packet file cannot be opened"},
  {message_code::GNR, "GNR", message_fate::fatal, "Error: '<path>' is no packet file: <reason>.", true, "a FIFO, a device or a directory stands in the place of P1.NET; nothing is appended"},
  {message_code::GWF, "GWF", message_fate::fatal, "Error: Could not write the whole packet to '<path>'", true, "a packet could not be written whole (a full disk); the file is cut back to where it was"},
  {message_code::DEF, "DEF", message_fate::fatal_when_sending, "Error with GEN/GDE.", true, "a codec program cannot be started (GEN<key>.EXE or GDE<key>.EXE is missing or cannot be run); in receive mode the packet is kept as undelivered and the rest of the file is handled"},
  {message_code::CDF, "CDF", message_fate::fatal_when_sending, "<program> <failure>; its result is not used.", true, "a codec program exited with a status other than 0, was ended by a signal, or left no work file, an empty one for a text that was not, or one that could not be read back; in receive mode the packet is kept as undelivered, in send mode nothing is appended and the run ends"},
  {message_code::DEW, "DEW", message_fate::fatal, "Could not write the work file P1.XXX.", true, "the work file could not be written whole (a full disk); the codec is not run"},
  // Send mode
  {message_code::A10, "A10", message_fate::fatal, "10k message limit Reached!", false, "the text file holds more than 10240 bytes"},
  {message_code::ALE, "ALE", message_fate::fatal, "Command-line unknown!", true, "an option letter that names no option, or a word that is no option (a value given apart from its letter, as in /T 5)"},
  {message_code::ALN, "ALN", message_fate::fatal, "<name> (/<letter>) longer than 7 characters!", true, "a game ID or type longer than 7 characters"},
  {message_code::SPR, "SPR", message_fate::fatal, "/R,/I,/Y,/T needed to use REQ.", true, "a join request lacks the game ID, the game type or the destination node"},
  {message_code::MPY, "MPY", message_fate::fatal, "Can't REQ yourself!", true, "a join request is addressed to this node itself"},
  {message_code::SSU, "SSU", message_fate::fatal, "/Y,/I,/F needed send update.", true, "a game update lacks the game type, the game ID or the text file"},
  {message_code::SPL, "SPL", message_fate::fatal, "No Systems List.", true, "a broadcast, and the game's systems list cannot be read or holds no node"},
  {message_code::SBL, "SBL", message_fate::fatal, "Encoded text of <length> bytes is over the 65515-byte packet limit!", true, "an encoded text too long for a packet's 16-bit length"},
  {message_code::SFR, "SFR", message_fate::fatal, "Can not read the text file '<path>'.", true, "the text file of a game update (/F) cannot be opened or read; nothing is sent"},
  // Receive mode
  {message_code::RPF, "RPF", message_fate::fatal, "Can not find input file.", true, "the inbound packet file cannot be opened"},
  {message_code::RPM, "RPM", message_fate::fatal, "Not enought memory!", true, "no memory could be had for a packet's text"},
  {message_code::RPB, "RPB", message_fate::goes_on, "Bad packet at offset <offset>: <damage>.", true, "a packet's lengths run past the end of the inbound file, or its body is shorter than its game header; the packets before it are handled, the rest of the file is kept apart (UDR)"},
  {message_code::RBL, "RBL", message_fate::goes_on, "Packet at offset <offset> claims a body of <length> bytes, more than any sender writes (65535); passed over.", true, "a packet whose body is longer than any sender writes; it is passed over by its length, never read into memory, and not kept"},
  {message_code::RIP, "RIP", message_fate::fatal, "'<path>' is being received by another run.", true, "another run works through the same content (under any name) and held its progress for the whole lock limit; the host keeps the file and hands it again later"},
  {message_code::RAR, "RAR", message_fate::goes_on, "'<path>' was received before, at <time>; nothing in it is done again.", true, "the inbound file's bytes (under any name) were worked through to the end before; only its packets still kept as undelivered are tried again, and the host may delete the file", message_kind::notice},
  {message_code::RNK, "RNK", message_fate::fatal, "Can not keep what is received in '<path>'.", true, "the network's own folder, its journal or the progress of the run cannot be made, read or written; the run ends before any effect, and the host keeps the file"},
  {message_code::RCG, "RCG", message_fate::goes_on, "No Game Directory Defined!", false, "no game inbound file is known for the packet's game; the data is not delivered"},
  {message_code::RTL, "RTL", message_fate::goes_on, "Game data of <length> bytes is too long for a record (at most 32767); not delivered.", true, "game data of 32768 bytes or more, too long for a record"},
  {message_code::RGD, "RGD", message_fate::goes_on, "Game Directory not found.", true, "the game inbound file cannot be opened (its folder is missing); the data is not delivered"},
  {message_code::RGN, "RGN", message_fate::goes_on, "The game inbound file '<path>' is no regular file (<reason>); not delivered.", true, "a FIFO, a device or a directory stands in the place of the game inbound file; it is refused at once and the data is kept as undelivered"},
  {message_code::RGW, "RGW", message_fate::goes_on, "Could not write to the game inbound file '<path>'.", true, "the record could not be written whole (a full disk); the data is not delivered"},
  {message_code::RRE, "RRE", message_fate::goes_on, "Reading '<path>' failed at offset <offset>: <reason>; the inbound file must be kept for another run.", true, "reading the inbound file failed (a disk error), which is no damage of the packets: the packets before it stay handled, the run ends with exit status 2 and the next run of the file goes on from that packet"},
  {message_code::UDL, "UDL", message_fate::goes_on, "Kept in '<path>' for a later run.", true, "a packet that could not be delivered is kept, as it arrived, in the undelivered file UNDELIV<net>.PKT of the network's own folder <data directory>TOLVAR/NET<net>/; received again later it delivers what can be delivered by then", message_kind::kept},
  {message_code::UDR, "UDR", message_fate::goes_on, "The rest of the file, <length> bytes from offset <offset>, is kept in '<path>'.", true, "the damaged rest of an inbound file is kept in a file of its own, DAMAGED<net>-<inbound file's name>, in the network's own folder <data directory>TOLVAR/NET<net>/", message_kind::kept},
  {message_code::UDF, "UDF", message_fate::goes_on, "Could not keep <what> in '<path>'; the inbound file must be kept for another run.", true, "what could not be delivered could not be kept either (a full disk): the run stops at that packet, keeping its progress, and ends with exit status 2, so that the host keeps the inbound file; the next run of it does only what was left"},
  {message_code::RNN, "RNN", message_fate::goes_on, "Join request from node <node> refused: <reason>.", true, "a join request from node 0 or from this node itself; it is answered REQ_FAILED, nothing is listed and the game gets no notice"},
  {message_code::RNR, "RNR", message_fate::goes_on, "Join request of node <node> not recorded: it could not be added to the systems list, so it is answered as failed.", true, "a granted join request whose node could not be written to the systems list; the reply says REQ_FAILED and no notice goes to the game"},
  // Game tables
  {message_code::GGM, "GGM", message_fate::fatal, "Not enought memory.", true, "Games.xtr does not exist, or no memory could be had for it"},
  {message_code::GGR, "GGR", message_fate::goes_on, "No match for requested Game Type/ID.", true, "no record of Games.xtr names the packet's game"},
  {message_code::ASF, "ASF", message_fate::goes_on, "Unable to create G<type>.NET.", true, "a systems list cannot be opened for appending; the node is not added"},
  {message_code::ASW, "ASW", message_fate::goes_on, "Unable to write G<type>.NET.", true, "the node's line could not be written to the systems list"},
  // Appends, locks and signals
  {message_code::CUT, "CUT", message_fate::goes_on, "Cut back an unfinished entry of <found> of <length> bytes, left at offset <start> of '<path>' by a run that was killed.", true, "the end of a file held part of an entry that a killed run was writing; it is cut back before the next entry is appended, so that every later entry lands where it belongs"},
  {message_code::LCK, "LCK", message_fate::fatal_when_sending, "Could not lock '<path>' within 30 seconds.", true, "another program held the file locked for the whole wait; in send mode nothing is appended and the run ends, in receive mode the packet is kept as undelivered, a join request whose systems list stays locked too (or the run ends before the reply to a join request is appended); the run does not wait for that file again, and every later entry for it is handled the same way at once"},
  {message_code::LKW, "LKW", message_fate::goes_on, "Waiting up to 30 seconds for '<path>', which another program holds locked.", true, "another program has held a file the run must lock for a second; the run waits for it, on a line of its own, up to the limit, and only once per file per run: once a wait has run out, every later entry for that file in the run is handled at once as the first one was", message_kind::error, true},
  {message_code::RFL, "RFL", message_fate::fatal, "Could not flush '<path>' to disk.", true, "a file the run wrote, or the folder of one it made, could not be flushed to disk; in send mode the packet is not reported sent; in receive mode the run ends keeping its progress, and the host keeps the inbound file and hands it again"},
  {message_code::TRM, "TRM", message_fate::goes_on, "Ended by signal <n>.", true, "SIGTERM, SIGINT, SIGHUP or SIGQUIT asked the run to end; it ends at the next point where no entry is half written and no packet half handled"},
};
// clang-format on

// The messages without a code: what became of a packet in receive mode, the
// lines that frame a run, and the notice of a run that resumes.
enum class plain_message {
  start_line,     // the first entry of a run, after run_separator
  run_separator,  // the empty line before a run's start line
  receiving,      // opens each packet's line in receive mode
  packet_end,     // closes a packet's line
  pass_end,       // closes a receive run's entries, in the log only
  adding_node,
  join_granted,
  join_already_listed,
  join_not_open,
  join_not_hosted,
  reply_accepted,
  reply_refused,
  reply_already_in,
  resuming,
  resuming_after_received,
};

struct plain_text {
  plain_message id;
  std::string_view text;  // placeholders and line end as for a coded message
  bool ends_line = true;
  bool shown = true;  // also shown on the console
};

// clang-format off
inline constexpr plain_text PLAIN_MESSAGES[] = {
  {plain_message::start_line, "#Tolvarix: <version> <time>", true, false},
  {plain_message::run_separator, "", true, false},
  {plain_message::receiving, "  Recieving <id>/<type>...", false, true},
  {plain_message::packet_end, "", true, true},
  {plain_message::pass_end, "", true, false},
  {plain_message::adding_node, "Adding node @<node> (Type:<type>)", true, true},
  {plain_message::join_granted, "REQ accepted...", true, true},
  {plain_message::join_already_listed, "REQ Failed alreadyin...", true, true},
  {plain_message::join_not_open, "REQ denied(Not REQable)...", true, true},
  {plain_message::join_not_hosted, "REQ denied(Not Hosted)...", true, true},
  {plain_message::reply_accepted, "REQ sucessfull...", false, true},
  {plain_message::reply_refused, "REQ Failed...", false, true},
  {plain_message::reply_already_in, "Alreadyin..", false, true},
  {plain_message::resuming, "  Resuming '<path>' at offset <offset>, where a run that was cut off stopped.", true, true},
  {plain_message::resuming_after_received, "  Resuming '<path>' at offset <offset>, where the bytes received before end.", true, true},
};
// clang-format on

// The error prefix: an error entry begins "Tolvarix Error(<code>): "; readers
// of the log and programs that run this one find a code by these two pieces.
inline constexpr std::string_view ERROR_PREFIX_OPEN = "Tolvarix Error(";
inline constexpr std::string_view ERROR_PREFIX_CLOSE = "): ";
// The line that follows a fatal message, on the console and in the log.
inline constexpr std::string_view ABORT_TEXT = "Aborted..";
// Shown, and nothing logged, when the log cannot be opened.
inline constexpr std::string_view LOG_UNUSABLE_TEXT = "Error in logfile!";
inline constexpr std::string_view LINE_END = "\r\n";

constexpr const coded_message& message_entry(message_code code) {
  return CODED_MESSAGES[static_cast<std::size_t>(code)];
}
constexpr const plain_text& message_entry(plain_message message) {
  return PLAIN_MESSAGES[static_cast<std::size_t>(message)];
}

// The number of words in angle brackets in `text`: the fill-ins it takes.
constexpr std::size_t placeholder_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += c == '<' ? 1 : 0;
  return count;
}

// The text up to its first placeholder: what a reader of the log looks for.
constexpr std::string_view fixed_start(std::string_view text) {
  return text.substr(0, text.find('<'));
}

namespace message_checks {
constexpr bool each_in_its_place() {
  for (std::size_t i = 0; i < std::size(CODED_MESSAGES); ++i) {
    if (static_cast<std::size_t>(CODED_MESSAGES[i].id) != i) return false;
  }
  for (std::size_t i = 0; i < std::size(PLAIN_MESSAGES); ++i) {
    if (static_cast<std::size_t>(PLAIN_MESSAGES[i].id) != i) return false;
  }
  return true;
}
static_assert(each_in_its_place(), "a message's line stands where its enumerator does");
// The last enumerators: a message added behind one of them moves it here.
static_assert(std::size(CODED_MESSAGES) == static_cast<std::size_t>(message_code::TRM) + 1,
              "one line in CODED_MESSAGES for each message_code");
static_assert(std::size(PLAIN_MESSAGES) ==
                  static_cast<std::size_t>(plain_message::resuming_after_received) + 1,
              "one line in PLAIN_MESSAGES for each plain_message");
}  // namespace message_checks

// What readers of the log look for, from the table.
inline constexpr std::string_view RECEIVING_TEXT =
    fixed_start(message_entry(plain_message::receiving).text);
inline constexpr std::string_view ADDING_NODE_TEXT =
    fixed_start(message_entry(plain_message::adding_node).text);
inline constexpr std::string_view JOIN_GRANTED_TEXT =
    message_entry(plain_message::join_granted).text;
inline constexpr std::string_view JOIN_ALREADY_LISTED_TEXT =
    message_entry(plain_message::join_already_listed).text;
inline constexpr std::string_view JOIN_NOT_OPEN_TEXT =
    message_entry(plain_message::join_not_open).text;
inline constexpr std::string_view JOIN_NOT_HOSTED_TEXT =
    message_entry(plain_message::join_not_hosted).text;
inline constexpr std::string_view REPLY_ACCEPTED_TEXT =
    message_entry(plain_message::reply_accepted).text;
inline constexpr std::string_view REPLY_REFUSED_TEXT =
    message_entry(plain_message::reply_refused).text;
inline constexpr std::string_view REPLY_ALREADY_IN_TEXT =
    message_entry(plain_message::reply_already_in).text;
inline constexpr std::string_view START_LINE_TEXT =
    fixed_start(message_entry(plain_message::start_line).text);

// The entry of `code`, or nothing for a code the program does not log.
const coded_message* find_coded_message(std::string_view code);

// One fill-in of a placeholder: a text or a number, written in decimal.
class fill_in {
 public:
  fill_in(std::string_view text) : text_(text) {}  // NOLINT: implicit by design
  fill_in(const std::string& text) : text_(text) {}
  fill_in(const char* text) : text_(text) {}
  fill_in(char letter) : text_(1, letter) {}
  template <typename Number,
            std::enable_if_t<std::is_integral_v<Number> && !std::is_same_v<Number, char> &&
                                 !std::is_same_v<Number, bool>,
                             int> = 0>
  fill_in(Number number) : text_(std::to_string(number)) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// What a failure concerned and why, for the person who reads standard error.
struct failure_detail {
  std::string concerned;  // "cannot open 'in/PKT0001.NET'"
  std::string reason;     // "No such file or directory", "is a directory"; may be empty
};

// The detail of a failed system call: `concerned`, and the system's words for
// `error_number` (none for 0).
failure_detail system_failure(std::string concerned, int error_number);

// The detail as one text: "concerned: reason", or what it concerned alone
// when it has no reason.
std::string detail_text(const failure_detail& detail);

// "tolvar: <concerned>: <reason> (<code>)" and a line end, as it goes to
// standard error.
std::string detail_line(const failure_detail& detail, std::string_view code);

// `text` with each placeholder replaced by the next of `fills`, in order.
std::string filled_text(std::string_view text, const fill_in* fills, std::size_t count);

// The writers behind the templates below; call those, which check the
// message's fate and the number of fill-ins when the program is built.
void write_coded(message_code code, bool fatal, const fill_in* fills, std::size_t count,
                 const failure_detail* detail);
void write_plain(plain_message message, const fill_in* fills, std::size_t count);

namespace message_checks {
template <typename... Fills>
constexpr bool fills_all(std::string_view text) {
  return placeholder_count(text) == sizeof...(Fills);
}
}  // namespace message_checks

// Logs a message that does not end the run (with flags 6); for "LCK", its form
// in receive mode.
template <message_code Code, typename... Fills>
void log_message(const Fills&... fills) {
  static_assert(message_entry(Code).fate != message_fate::fatal,
                "a fatal message is logged by log_fatal");
  static_assert(message_checks::fills_all<Fills...>(message_entry(Code).text),
                "one fill-in for each placeholder of the text");
  const fill_in given[] = {fill_in(""), fill_in(fills)...};
  write_coded(Code, false, given + 1, sizeof...(Fills), nullptr);
}

// The same with the detail of the failure, for standard error.
template <message_code Code, typename... Fills>
void log_message(const failure_detail& detail, const Fills&... fills) {
  static_assert(message_entry(Code).fate != message_fate::fatal,
                "a fatal message is logged by log_fatal");
  static_assert(message_checks::fills_all<Fills...>(message_entry(Code).text),
                "one fill-in for each placeholder of the text");
  const fill_in given[] = {fill_in(""), fill_in(fills)...};
  write_coded(Code, false, given + 1, sizeof...(Fills), &detail);
}

// Logs a message that ends the run (with flags 7), then the abort line, and
// ends the run with status 1; for "LCK", its form in send mode.
template <message_code Code, typename... Fills>
[[noreturn]] void log_fatal(const Fills&... fills) {
  static_assert(message_entry(Code).fate != message_fate::goes_on,
                "a message that goes on is logged by log_message");
  static_assert(message_checks::fills_all<Fills...>(message_entry(Code).text),
                "one fill-in for each placeholder of the text");
  const fill_in given[] = {fill_in(""), fill_in(fills)...};
  write_coded(Code, true, given + 1, sizeof...(Fills), nullptr);
  end_run_fatally();  // not reached: a fatal message ends the run as it is written
}

template <message_code Code, typename... Fills>
[[noreturn]] void log_fatal(const failure_detail& detail, const Fills&... fills) {
  static_assert(message_entry(Code).fate != message_fate::goes_on,
                "a message that goes on is logged by log_message");
  static_assert(message_checks::fills_all<Fills...>(message_entry(Code).text),
                "one fill-in for each placeholder of the text");
  const fill_in given[] = {fill_in(""), fill_in(fills)...};
  write_coded(Code, true, given + 1, sizeof...(Fills), &detail);
  end_run_fatally();  // not reached: a fatal message ends the run as it is written
}

// Logs a message without a code, shown on the console as the table says.
template <plain_message Message, typename... Fills>
void log_plain(const Fills&... fills) {
  static_assert(message_checks::fills_all<Fills...>(message_entry(Message).text),
                "one fill-in for each placeholder of the text");
  const fill_in given[] = {fill_in(""), fill_in(fills)...};
  write_plain(Message, given + 1, sizeof...(Fills));
}

// The text of a coded message with its fill-ins, without the prefix and the
// line end: for a tool that tells what the program would log.
template <message_code Code, typename... Fills>
std::string coded_text(const Fills&... fills) {
  static_assert(message_checks::fills_all<Fills...>(message_entry(Code).text),
                "one fill-in for each placeholder of the text");
  const fill_in given[] = {fill_in(""), fill_in(fills)...};
  return filled_text(message_entry(Code).text, given + 1, sizeof...(Fills));
}

// "#Tolvarix: <version> <hh>:<mm>.<ss>" and CR LF, the hour padded to two
// places with a blank.
std::string format_start_line(std::string_view version, const time_of_day& time);

// Opens a run's entries: an empty line, then the start line with the version
// and the local time of day. Neither is shown on the console.
void log_start(std::string_view version);

}  // namespace tolvar
