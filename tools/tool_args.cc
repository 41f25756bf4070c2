/*
 * Reads a tool's command line and wraps its main. run_tool answers help and version itself and
 * hands the other command lines to the tool's body; parse_arguments and number_option report
 * mistakes by throwing usage_error, which run_tool turns into a message and exit status when they
 * are called from that body.
 */
#include "tools/tool_args.h"

#include <iostream>

#include "frame/console.h"
#include "frame/decimal.h"
#include "frame/version.h"

namespace tolvar::tools {
namespace {

const option_form* form_named(const std::vector<option_form>& forms, const std::string& name) {
  for (const option_form& form : forms) {
    if (form.name == name) return &form;
  }
  return nullptr;
}

bool looks_like_option(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

bool parsed_arguments::has(const std::string& name) const { return value(name).has_value(); }

std::optional<std::string> parsed_arguments::value(const std::string& name) const {
  std::optional<std::string> found;
  // Later matches overwrite earlier ones. An option that takes no value is stored with an empty
  // string, which still counts as found, so has() works for it.
  for (const auto& [option, given] : options) {
    if (option == name) found = given;
  }
  return found;
}

parsed_arguments parse_arguments(const std::vector<std::string>& args,
                                 const std::vector<option_form>& forms) {
  parsed_arguments parsed;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& arg = args[at];
    if (arg == "--") {
      parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<long>(at) + 1,
                             args.end());
      break;
    }
    if (!looks_like_option(arg)) {
      parsed.operands.push_back(arg);
      continue;
    }
    // Only arguments with two dashes are split, and at the first '=': "--out=a=b" gives "--out"
    // and "a=b", while "-n=5" is looked up whole. With npos, substr keeps the entire argument as
    // the name.
    std::size_t equals = arg.compare(0, 2, "--") == 0 ? arg.find('=') : std::string::npos;
    std::string name = arg.substr(0, equals);
    const option_form* form = form_named(forms, name);
    if (form == nullptr) throw usage_error{"unknown option " + name};
    if (form->value == option_value::none) {
      if (equals != std::string::npos) throw usage_error{name + " takes no value"};
      parsed.options.emplace_back(name, "");
    } else if (equals != std::string::npos) {
      parsed.options.emplace_back(name, arg.substr(equals + 1));
    } else {
      if (at + 1 >= args.size()) throw usage_error{name + " needs a value"};
      // The next argument is taken whatever it looks like, even "--", and stepping `at` keeps the
      // loop from reading it again.
      parsed.options.emplace_back(name, args[++at]);
    }
  }
  return parsed;
}

unsigned long number_option(const std::string& text, unsigned long lowest, unsigned long highest,
                            const std::string& what) {
  std::optional<unsigned long> value = parse_decimal<unsigned long>(text);
  if (!value || *value < lowest || *value > highest) {
    throw usage_error{"not " + what + " from " + std::to_string(lowest) + " to " +
                      std::to_string(highest) + ": '" + text + "'"};
  }
  return *value;
}

std::string version_line(const std::string& tool) {
  return tool + " (Tolvar) " + std::string(VERSION);
}

int run_tool(const std::string& tool, const std::string& help, int argc, char** argv,
             const std::function<int(const std::vector<std::string>&)>& body) {
  make_standard_streams_binary();
  std::vector<std::string> args(argv + 1, argv + argc);
  // This scan knows nothing of option forms, so a "--help" standing where an option's value would
  // be is answered too.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      std::cout << help;
      return 0;
    }
    if (arg == "--version") {
      std::cout << version_line(tool) << "\n";
      return 0;
    }
  }
  try {
    return body(args);
  } catch (const usage_error& mistake) {
    // usage_error is no std::exception, hence its own handler. Flushing first keeps results
    // already written ahead of the message when both streams go to one place.
    std::cout.flush();
    std::cerr << tool << ": " << mistake.message << "\n"
              << "Try '" << tool << " --help'.\n";
    return EXIT_USAGE;
  } catch (const std::exception& failure) {
    std::cout.flush();
    std::cerr << tool << ": " << failure.what() << "\n";
    return EXIT_FAILURE_FOUND;
  }
}

}  // namespace tolvar::tools
