#pragma once
// What the code under test writes to standard output or standard error in
// this process, caught byte for byte. GoogleTest's own capture reads the
// bytes back as text, which on Windows turns every "\r\n" into "\n": the
// line ends of the console are the very bytes the tests compare.

#include <string>

namespace tolvar::testing {

enum class standard_stream { output = 1, errors = 2 };

// From now until captured() is called, what this process writes to
// `stream` goes to a file instead. One capture per stream at a time; throws
// std::runtime_error when it cannot begin.
void capture(standard_stream stream);

// Ends the capture of `stream`: the stream goes where it went before, and
// every byte written to it meanwhile comes back.
std::string captured(standard_stream stream);

}  // namespace tolvar::testing
