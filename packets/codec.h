#pragma once
// The codec programs: an encoder GEN<key>.EXE and a decoder GDE<key>.EXE for
// each encode key, outside this system. A codec pass writes the data to the
// work file P1.XXX in the current directory, runs the program on it, and
// reads the work file back as the result, in place of the data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// One whole pass through the work file: make P1.XXX afresh with `data`, run
// the codec program of `key` from the current directory, by that exact name
// (no search path), with the single argument "P1.XXX", wait for it to end (its
// exit status is not looked at), read the work file back and delete it, all
// under an exclusive lock on the current directory, so that runs sharing the
// directory take turns. The result ends at its first NUL byte and is read no
// further than LONGEST_CODEC_RESULT + 1 bytes; a work file that cannot be
// read back gives an empty result (the failure is logged). Nothing when the
// directory stays locked by another run (or its codec) for the whole lock
// limit: then nothing has been written. A work file that cannot be written
// whole ends the run with "DEW" before the codec runs; a program that cannot
// be started ends it with "DEF".
std::optional<std::string> codec_pass(std::string_view data, std::uint16_t key,
                                      codec_direction direction);

}  // namespace tolvar
