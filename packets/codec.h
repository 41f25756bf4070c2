#pragma once
// The codec programs: an encoder GEN<key>.EXE and a decoder GDE<key>.EXE for
// each encode key, outside this system. A codec pass writes the data to the
// work file P1.XXX in the current directory, runs the program on it, and
// reads the work file back as the result, in place of the data.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvar {

inline constexpr const char* WORK_FILE_NAME = "P1.XXX";

enum class codec_direction { encode, decode };

// "GEN<key>.EXE" for encoding, "GDE<key>.EXE" for decoding, the key written
// as a signed 16-bit decimal (65535 gives GEN-1.EXE).
std::string codec_program_name(std::uint16_t key, codec_direction direction);

// One whole pass through the work file: write `data` to P1.XXX, run the codec
// program of `key` from the current directory, by that exact name (no search
// path), with the single argument "P1.XXX", wait for it to end (its exit
// status is not looked at), read the work file back and delete it, all under
// an exclusive lock on the current directory, so that runs sharing the
// directory take turns. The result ends at its first NUL byte; a work file
// that cannot be read back gives an empty result (the failure is logged). A
// work file that cannot be written whole ends the run with "DEW" before the
// codec runs; a program that cannot be started ends it with "DEF".
std::string codec_pass(std::string_view data, std::uint16_t key, codec_direction direction);

}  // namespace tolvar
