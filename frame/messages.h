#pragma once
// Every coded message the program logs: its three-character code, the flags
// it is logged with, its text and what it means in words. This table is the
// one list of codes: the manual page's table of codes is checked against it
// (tests/frame/messages_test.cc), so is every place in the program that logs
// a code, and tolvar-log explains the codes of a log by it.
//
// Adding a code is one line here, in the group of the Part that raises it.
//
//   fate     whether it ends the run (message_fate)
//   fate     whether it ends the run (message_fate below)
//   text     as logged, without the error prefix and without its line end;
//            a word in angle brackets stands for what the caller fills in
//   ends_line  whether the text carries its CR LF; one without it leaves
//            the log line open for what follows
//   kind     message_kind::kept for the message that says a packet was kept
//            as undelivered (tolvar-log counts those apart from the errors)

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/event_log.h"

namespace tolvar {

// The flags a coded message is logged with.
inline constexpr std::uint16_t MESSAGE_GOES_ON = LOG_ERROR | LOG_ECHO;
inline constexpr std::uint16_t MESSAGE_FATAL = LOG_ABORT | LOG_ERROR | LOG_ECHO;

// Whether a message ends the run: logged with flags 7, with flags 6, or with
// 7 in send mode and 6 in receive mode (where one packet's failure must not
// end the run over the whole file).
enum class message_fate { goes_on, fatal, fatal_when_sending };

enum class message_kind { error, kept };

struct coded_message {
  std::string_view code;
  message_fate fate = message_fate::goes_on;
  std::string_view text;
  bool ends_line = true;
  std::string_view meaning;
  message_kind kind = message_kind::error;

  // Listed among the fatal messages: it ends a run, in one mode at least.
  bool fatal() const { return fate != message_fate::goes_on; }
  bool logged_with(std::uint16_t flags) const {
    return fate == message_fate::fatal_when_sending ||
           (flags == MESSAGE_FATAL) == (fate == message_fate::fatal);
  }
};

// clang-format off
inline constexpr coded_message CODED_MESSAGES[] = {
  // Files read whole, the network table and CONFIG.DAT
  {"LFF", message_fate::goes_on, "Can not read file.", true, "a file to be read whole does not exist; before \"Adding node\" it is the game's systems list, which does not exist yet"},
  {"LFR", message_fate::fatal_when_sending, "Could not read '<path>': <reason>.", true, "a file of this node that the program reads whole exists but cannot be read whole (a permission, a read error, a file cut while it is read, a directory or FIFO in its place): in receive mode the packet that needed it (Games.xtr, a systems list) is kept as undelivered, in send mode (a systems list, the text file of /F) the run ends; never taken as an empty or missing file"},
  {"LFM", message_fate::goes_on, "Not enought memory.", true, "no memory could be had for a file's contents"},
  {"NUC", message_fate::fatal, "CONFIG.DAT not found.", true, "CONFIG.DAT cannot be opened when a network is selected"},
  {"NUN", message_fate::fatal, "Network not found.", true, "NETWORKS.DAT is missing or holds no whole record, or the net number is negative"},
  {"NUR", message_fate::fatal, "Could not read '<path>': <reason>.", true, "NETWORKS.DAT exists but cannot be read (a permission, a read error, no regular file); the run ends before anything is sent or answered"},
  // Packets and codecs
  {"GBF", message_fate::fatal, "Error: Bad File or Directory '<path>'", true, "a packet file cannot be opened"},
  {"GNR", message_fate::fatal, "Error: '<path>' is no packet file: <reason>.", true, "a FIFO, a device or a directory stands in the place of P1.NET; nothing is appended"},
  {"GWF", message_fate::fatal, "Error: Could not write the whole packet to '<path>'", true, "a packet could not be written whole (a full disk); the file is cut back to where it was"},
  {"DEF", message_fate::fatal_when_sending, "Error with GEN/GDE.", true, "a codec program cannot be started (GEN<key>.EXE or GDE<key>.EXE is missing or cannot be run); in receive mode the packet is kept as undelivered and the rest of the file is handled"},
  {"CDF", message_fate::fatal_when_sending, "<program> <failure>; its result is not used.", true, "a codec program exited with a status other than 0, was ended by a signal, or left no work file, an empty one for a text that was not, or one that could not be read back; in receive mode the packet is kept as undelivered, in send mode nothing is appended and the run ends"},
  {"DEW", message_fate::fatal, "Could not write the work file P1.XXX.", true, "the work file could not be written whole (a full disk); the codec is not run"},
  // Send mode
  {"A10", message_fate::fatal, "10k message limit Reached!", false, "the text file holds more than 10240 bytes"},
  {"ALE", message_fate::fatal, "Command-line unknown!", true, "an option letter that names no option"},
  {"ALN", message_fate::fatal, "<name> (/<letter>) longer than 7 characters!", true, "a game ID or type longer than 7 characters"},
  {"SPR", message_fate::fatal, "/R,/I,/Y,/T needed to use REQ.", true, "a join request lacks the game ID, the game type or the destination node"},
  {"MPY", message_fate::fatal, "Can't REQ yourself!", true, "a join request is addressed to this node itself"},
  {"SSU", message_fate::fatal, "/Y,/I,/F needed send update.", true, "a game update lacks the game type, the game ID or the text file"},
  {"SPL", message_fate::fatal, "No Systems List.", true, "a broadcast, and the game's systems list cannot be read or holds no node"},
  {"SBL", message_fate::fatal, "Encoded text of <length> bytes is over the 65515-byte packet limit!", true, "an encoded text too long for a packet's 16-bit length"},
  // Receive mode
  {"RPF", message_fate::fatal, "Can not find input file.", true, "the inbound packet file cannot be opened"},
  {"RPM", message_fate::fatal, "Not enought memory!", true, "no memory could be had for a packet's text"},
  {"RPB", message_fate::goes_on, "Bad packet at offset <offset>: <damage>.", true, "a packet's lengths run past the end of the inbound file, or its body is shorter than its game header; the packets before it are handled, the rest of the file is kept apart (UDR)"},
  {"RBL", message_fate::goes_on, "Packet at offset <offset> claims a body of <length> bytes, more than any sender writes (65535); passed over.", true, "a packet whose body is longer than any sender writes; it is passed over by its length, never read into memory, and not kept"},
  {"RIP", message_fate::fatal, "'<path>' is being received by another run.", true, "another run works through the same inbound file and held its progress for the whole lock limit"},
  {"RCG", message_fate::goes_on, "No Game Directory Defined!", false, "no game inbound file is known for the packet's game; the data is not delivered"},
  {"RTL", message_fate::goes_on, "Game data of <length> bytes is too long for a record (at most 32767); not delivered.", true, "game data of 32768 bytes or more, too long for a record"},
  {"RGD", message_fate::goes_on, "Game Directory not found.", true, "the game inbound file cannot be opened (its folder is missing); the data is not delivered"},
  {"RGN", message_fate::goes_on, "The game inbound file '<path>' is no regular file (<reason>); not delivered.", true, "a FIFO, a device or a directory stands in the place of the game inbound file; it is refused at once and the data is kept as undelivered"},
  {"RRE", message_fate::goes_on, "Could not read '<path>' at offset <offset>: <reason>; the inbound file must be kept for another run.", true, "reading the inbound file failed (a disk error), which is no damage of the packets: the packets before it stay handled, the run ends with exit status 2 and the next run of the file goes on from that packet"},
  {"RGW", message_fate::goes_on, "Could not write to the game inbound file '<path>'.", true, "the record could not be written whole (a full disk); the data is not delivered"},
  {"UDL", message_fate::goes_on, "Kept in '<path>' for a later run.", true, "a packet that could not be delivered is kept, as it arrived, in the undelivered file UNDELIV<net>.PKT of the data directory; received again later it delivers what can be delivered by then", message_kind::kept},
  {"UDR", message_fate::goes_on, "The rest of the file, <length> bytes from offset <offset>, is kept in '<path>'.", true, "the damaged rest of an inbound file is kept in a file of its own, DAMAGED<net>-<inbound file's name>, in the data directory", message_kind::kept},
  {"UDF", message_fate::goes_on, "Could not keep <what> in '<path>'; the inbound file must be kept for another run.", true, "what could not be delivered could not be kept either (a full disk): the run ends with exit status 2, so that the host keeps the inbound file"},
  {"RNN", message_fate::goes_on, "Join request from node <node> refused: <reason>.", true, "a join request from node 0 or from this node itself; it is answered REQ_FAILED, nothing is listed and the game gets no notice"},
  {"RNR", message_fate::goes_on, "Join request of node <node> not recorded: it could not be added to the systems list, so it is answered as failed.", true, "a granted join request whose node could not be written to the systems list; the reply says REQ_FAILED and no notice goes to the game"},
  // Game tables
  {"GGM", message_fate::fatal, "Not enought memory.", true, "Games.xtr does not exist, or no memory could be had for it"},
  {"GGR", message_fate::goes_on, "No match for requested Game Type/ID.", true, "no record of Games.xtr names the packet's game"},
  {"ASF", message_fate::goes_on, "Unable to create G<type>.NET.", true, "a systems list cannot be opened for appending; the node is not added"},
  {"ASW", message_fate::goes_on, "Unable to write G<type>.NET.", true, "the node's line could not be written to the systems list"},
  // Appends, locks and signals
  {"CUT", message_fate::goes_on, "Cut back an unfinished entry of <found> of <length> bytes, left at offset <start> of '<path>' by a run that was killed.", true, "the end of a file held part of an entry that a killed run was writing; it is cut back before the next entry is appended, so that every later entry lands where it belongs"},
  {"LCK", message_fate::fatal_when_sending, "Could not lock '<path>' within 30 seconds.", true, "another program held the file locked for the whole wait; in send mode nothing is appended and the run ends, in receive mode the packet is kept as undelivered (or the run ends before the reply to a join request is appended)"},
  {"TRM", message_fate::goes_on, "Ended by signal <n>.", true, "SIGTERM, SIGINT, SIGHUP or SIGQUIT asked the run to end; it ends at the next point where no entry is half written and no packet half handled"},
};
// clang-format on

// The texts without a code that say what became of a packet in receive mode,
// for readers of the log (frame/log_reader.h). Each is checked against the
// place that logs it, as the codes are.
inline constexpr std::string_view RECEIVING_TEXT = "  Recieving ";  // then "<id>/<type>..."
inline constexpr std::string_view ADDING_NODE_TEXT = "Adding node @";
inline constexpr std::string_view JOIN_GRANTED_TEXT = "REQ accepted...";
inline constexpr std::string_view JOIN_ALREADY_LISTED_TEXT = "REQ Failed alreadyin...";
inline constexpr std::string_view JOIN_NOT_OPEN_TEXT = "REQ denied(Not REQable)...";
inline constexpr std::string_view JOIN_NOT_HOSTED_TEXT = "REQ denied(Not Hosted)...";
inline constexpr std::string_view REPLY_ACCEPTED_TEXT = "REQ sucessfull...";
inline constexpr std::string_view REPLY_REFUSED_TEXT = "REQ Failed...";
inline constexpr std::string_view REPLY_ALREADY_IN_TEXT = "Alreadyin..";
inline constexpr std::string_view ERROR_PREFIX_TEXT = "Tolvarix Error(";  // then "<code>): "
inline constexpr std::string_view ABORT_TEXT = "Aborted..";
inline constexpr std::string_view START_LINE_TEXT = "#Tolvarix: ";  // then "<version> hh:mm.ss"

// The entry of `code`, or nothing for a code the program does not log.
const coded_message* find_coded_message(std::string_view code);

}  // namespace tolvar
