#pragma once
// The codec programs: an encoder GEN<key>.EXE and a decoder GDE<key>.EXE for
// each encode key, outside this system. A codec pass writes the data to the
// work file P1.XXX in the current directory, runs the program on it, and
// reads the work file back as the result, in place of the data.
//
// A codec's result is used only when the codec succeeded: it exited with
// status 0, no signal ended it, and it left a work file that is read back
// whole, not empty unless the data was. Anything else is a failure, told by
// the pass's result, and the caller keeps (receive mode) or refuses (send
// mode) the packet: a codec's failure never passes for its output.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/messages.h"
#include "packets/packet_format.h"

namespace tolvar {

inline constexpr const char* WORK_FILE_NAME = "P1.XXX";
// The longest result a codec can give that a packet can carry: a body of at
// most LONGEST_BODY bytes holds the game header and the text.
inline constexpr std::size_t LONGEST_CODEC_RESULT = LONGEST_BODY - GAME_HEADER_SIZE;

enum class codec_direction { encode, decode };

// "GEN<key>.EXE" for encoding, "GDE<key>.EXE" for decoding, the key written
// as a signed 16-bit decimal (65535 gives GEN-1.EXE).
std::string codec_program_name(std::uint16_t key, codec_direction direction);

// Whether `name` is the name of a codec program: "GEN" or "GDE", a key, ".EXE".
bool names_codec_program(std::string_view name);

enum class codec_outcome {
  succeeded,
  lock_timed_out,        // the directory stayed locked for the whole limit; nothing was written
  not_started,           // no program of that name, or it cannot be run ("DEF")
  exited,                // it exited with a status other than 0
  signalled,             // a signal ended it
  work_file_missing,     // it left no work file
  work_file_unreadable,  // the work file could not be read back whole
  work_file_emptied,     // it left an empty result for data that was not empty
};

struct codec_result {
  codec_outcome outcome = codec_outcome::succeeded;
  std::string text;     // the result, when the codec succeeded
  std::string program;  // "GDE5.EXE"
  int number = 0;       // the exit status or the signal
  std::string reason;   // why it could not be started, or why the work file could not be read

  bool succeeded() const { return outcome == codec_outcome::succeeded; }
};

// How the codec failed, for the fill-in of "CDF" after the program's name:
// "exited with status 1", "was ended by signal 9", "left no work file
// P1.XXX".
std::string codec_failure(const codec_result& result);

// The same for standard error: whose result is not used, and why.
failure_detail codec_failure_detail(const codec_result& result);

// Whether a codec that failed ends the run: an encoder's text must never go
// out as encoded, while a decoder's failure leaves only its packet undelivered.
enum class codec_failure_is { fatal, not_fatal };

// Logs why the pass failed: "LCK" for the directory's lock that was not
// had, "DEF" for a program that could not be started, "CDF" for one that
// ran and failed; a fatal one ends the run. A pass that succeeded logs
// nothing.
void log_codec_failure(const codec_result& result, codec_failure_is fatal_or_not);

// One whole pass through the work file: make P1.XXX afresh with `data`, run
// the codec program of `key` from the current directory, by that exact name
// (no search path), with the single argument "P1.XXX", wait for it to end,
// read the work file back and delete it, all under an exclusive lock on the
// current directory, so that runs sharing the directory take turns. The
// result ends at its first NUL byte and is read no further than
// LONGEST_CODEC_RESULT + 1 bytes. The work file is removed on every way out.
// A work file that cannot be written whole ends the run with "DEW" before the
// codec runs; a termination signal during the codec's run ends the run
// (frame/termination.h) without waiting for the codec, which keeps the
// directory's lock for as long as it lives.
codec_result codec_pass(std::string_view data, std::uint16_t key, codec_direction direction);

// Removes a work file that a run killed part way, or one that ended before
// this program removed its work file on every way out, left behind, when the
// directory's lock can be had at once: a codec of another run that is still
// at work holds it, and its work file stays. Every run calls it first.
void remove_stale_work_file();

}  // namespace tolvar
