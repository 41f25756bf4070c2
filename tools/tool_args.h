#pragma once
// The command line of every tool that comes with the program, read by the
// habits of the programs sysops already use:
//
//   -h, --help     the tool's help on standard output, exit status 0
//   --version      "<tool> (Tolvar) v1.00" on standard output, exit status 0
//   --             ends the options: every argument after it is an operand
//   --NAME VALUE   an option's value, also written --NAME=VALUE
//
// Results go to standard output, errors and warnings to standard error. An
// unknown option is named as unknown; a usage mistake is exit status 2, a
// failure 1.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolvar::tools {

inline constexpr int EXIT_FAILURE_FOUND = 1;
inline constexpr int EXIT_USAGE = 2;

// A mistake in how the tool was called: shown with a pointer to --help, exit
// status 2.
struct usage_error {
  std::string message;
};

// A failure of what the tool was asked to do: its text is shown after the
// tool's name, exit status 1.
class tool_failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class option_value { none, required };

struct option_form {
  std::string name;  // with its dashes: "--json", "-n"
  option_value value = option_value::none;
};

// The options and operands of a command line, in the order given.
class parsed_arguments {
 public:
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;

  bool has(const std::string& name) const;
  // The value of the last occurrence of an option.
  std::optional<std::string> value(const std::string& name) const;
};

// Reads `args` by `forms`. An argument that begins with '-' (other than "-"
// alone) and is not in `forms` is a usage_error naming it as unknown, as is an
// option without its value. Options and operands may be mixed; after "--"
// every argument is an operand.
parsed_arguments parse_arguments(const std::vector<std::string>& args,
                                 const std::vector<option_form>& forms);

// Where an option's value must be a whole decimal number from `lowest` to
// `highest`; a usage_error otherwise, saying what `what` must be.
unsigned long number_option(const std::string& text, unsigned long lowest, unsigned long highest,
                            const std::string& what);

// The whole of a tool's main: answers -h, --help and --version when they
// come before any "--", else runs `body` with the arguments (without the
// tool's name), turning a usage_error into its message and exit status 2 and
// a tool_failure (or any other std::exception) into its message and exit
// status 1, each on standard error.
int run_tool(const std::string& tool, const std::string& help, int argc, char** argv,
             const std::function<int(const std::vector<std::string>&)>& body);

// What --version prints.
std::string version_line(const std::string& tool);

}  // namespace tolvar::tools
