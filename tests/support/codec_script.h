#pragma once
// Codec programs for tests and fuzz targets: shell scripts, named like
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

// A codec that upper-cases the work file's ASCII letters.
extern const std::string UPPER_CASE_CODEC;

}  // namespace tolvar::testing
