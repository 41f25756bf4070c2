#pragma once
// Codec programs as shell scripts, for the few tests that need what only a
// shell does (support/test_codec.h is the codec of every other): named like
// GEN5.EXE, that first check they were given exactly the one argument
// "P1.XXX" and exit with status 9 otherwise, so that a wrong command line
// shows as data the codec left as it was.

#include <string>
#include <string_view>

namespace tolvar::testing {

// A script that runs `body` (which sees the work file as "$1") after the
// check.
std::string codec_script(std::string_view body);

// A codec that leaves the work file as it is and rewrites `target` (a path
// from the current directory) in place with the bytes of `replacement`,
// then sets its modification time back to what it was: for a file changed
// during a run, between two packets, that only its change time tells.
std::string rewriting_codec(std::string_view target, std::string_view replacement);

}  // namespace tolvar::testing
