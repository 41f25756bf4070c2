#pragma once
/* The test codec (test_codec.c): one small program, built for every system
 * the tests run on, that a test places under the name of a codec
 * (GEN5.EXE), of tolvar or of any program it needs started, beside a text
 * of commands that says what that copy does. The same test then runs the
 * same way everywhere, with no shell.
 *
 * The commands' file is the copy's path with its extension replaced by
 * TEST_CODEC_COMMANDS_EXTENSION (GEN5.EXE reads GEN5.TXT, stand-in reads
 * stand-in.TXT). One command a line, a word and what follows its first
 * space (two names are parted by a space, so they hold none); FILE is the first argument (the work
 * file) where it is left out, and BYTES may hold \\ \n \r \t \0 and \xHH. The commands work on one
 * text in memory, empty at the start:
 *
 *   expect-argument NAME   exit 9 unless the one argument is NAME
 *   text BYTES             the text is BYTES (nothing: empty)
 *   add BYTES              BYTES added to the text
 *   add-times N BYTES      BYTES added N times
 *   add-file [FILE]        the file's bytes added (nothing when it is missing)
 *   add-argument           the first argument added
 *   add-argument-name      its last name (after the last / or \) added
 *   add-arguments          every argument, one space between them
 *   upper-case, lower-case the text's ASCII letters changed
 *   count                  the text is its length in decimal
 *   write [FILE]           the file is made or emptied and holds the text
 *   append [FILE]          the text appended to the file
 *   touch FILE             the file made, when it is missing
 *   remove [FILE]          the file removed
 *   make-folder [FILE]     a folder made
 *   rename FROM TO         the file FROM named TO, replacing a file there
 *   link FROM TO           the file FROM given the second name TO
 *   remember-time [FILE]   the file's time of last change remembered
 *   restore-time [FILE]    the file's time of last change set back to it
 *   sleep MILLISECONDS
 *   exit N                 ends now with status N
 *   exit-with-text         ends with the status the text says, or as killed
 *                          when it says "kill"
 *   start FILE             starts another copy of this program, not waited
 *                          for, that follows the commands of FILE with the
 *                          same first argument
 *   kill                   ends as a killed program ends
 *                          (support/test_program.h)
 */

#define TEST_CODEC_COMMANDS_EXTENSION ".TXT"
/* How "start" hands the copy its commands: PROGRAM --commands FILE ARGUMENT. */
#define TEST_CODEC_COMMANDS_OPTION "--commands"

#ifdef __cplusplus
#include <string>
#include <string_view>

namespace tolvar::testing {

// Places a copy of the built test codec at `path` and `commands` beside it.
// Throws std::runtime_error when it cannot.
void place_test_program(const std::string& path, std::string_view commands);

// The commands of a codec: the check that it was given exactly the one
// argument P1.XXX (exit status 9 otherwise, so that a wrong command line
// shows as data the codec left as it was), then `commands`.
std::string codec(std::string_view commands);

// A codec that upper-cases the work file's ASCII letters.
extern const std::string UPPER_CASE_CODEC;

// A codec that rewrites the file `target` in place with the bytes of the
// file `replacement` and sets its time of last change back to what it was:
// the same file, changed where neither its size nor its time shows it.
std::string rewriting_codec(std::string_view target, std::string_view replacement);

}  // namespace tolvar::testing
#endif
