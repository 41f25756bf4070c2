#pragma once
// Bytes that a remote node chose (a packet's game ID and type, excerpts of
// its text) are shown in the log, on the console and in every tool's output
// only through shown_remote: each control byte (0 to 31, and 127) and the
// backslash become "\x" and two upper-case hex digits ("\x0D" for CR,
// "\x5C" for the backslash itself), every other byte stays as it is. So no
// shown field can end a line, begin one that reads as the program's own,
// move a terminal's cursor or cut a line at a NUL, and a well-formed ID or
// type (printable, without a backslash) keeps its bytes exactly. Escaping
// the backslash too keeps the form unambiguous: "\x0D" on a line always
// stands for the byte 13, never for the four characters.

#include <string>
#include <string_view>

namespace tolvar {

// Whether `c` is shown escaped.
inline bool shown_escaped(unsigned char c) { return c < 32 || c == 127 || c == '\\'; }

// `bytes` as they are shown (above).
std::string shown_remote(std::string_view bytes);

}  // namespace tolvar
