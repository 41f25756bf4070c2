#include "frame/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/node_dir.h"

namespace tolvar {
namespace {

// A place in the program's sources that logs a code.
struct coded_call {
  std::string where;
  std::string code;
  std::vector<std::string> pieces;  // the string literals of its text, in order
  std::uint16_t flags = 0;
};

std::vector<std::string> core_sources() {
  std::vector<std::string> paths;
  for (const char* folder : {"frame", "packets", "games", "send", "receive", "app"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(TOLVAR_SOURCE_DIR) + "/" + folder)) {
      if (entry.path().extension() == ".cc") paths.push_back(entry.path().string());
    }
  }
  return paths;
}

// The string literal that begins at `at` (its opening quote), unescaped;
// `at` is left after its closing quote.
std::string take_literal(const std::string& source, std::size_t& at) {
  std::string value;
  for (++at; at < source.size() && source[at] != '"'; ++at) {
    if (source[at] != '\\') {
      value += source[at];
      continue;
    }
    char escaped = source[++at];
    value += escaped == 'r' ? '\r' : escaped == 'n' ? '\n' : escaped;
  }
  ++at;
  return value;
}

// The arguments of the call whose '(' is at `open`, split at the commas
// outside any parentheses and literal.
std::vector<std::string> call_arguments(const std::string& source, std::size_t open) {
  std::vector<std::string> arguments(1);
  int depth = 0;
  for (std::size_t at = open + 1; at < source.size();) {
    char c = source[at];
    if (c == '"') {
      std::size_t start = at;
      take_literal(source, at);
      arguments.back() += source.substr(start, at - start);
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) break;
    if (c == ',' && depth == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += c;
    }
    ++at;
  }
  return arguments;
}

// The string literals of an expression outside any parentheses: a literal
// passed to a helper that makes the text is not a piece of the text.
std::vector<std::string> literals_in(const std::string& expression) {
  std::vector<std::string> literals;
  int depth = 0;
  for (std::size_t at = 0; at < expression.size();) {
    char c = expression[at];
    if (c == '"') {
      std::string literal = take_literal(expression, at);
      if (depth == 0) literals.push_back(literal);
      continue;
    }
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    ++at;
  }
  return literals;
}

std::vector<coded_call> coded_calls() {
  std::vector<coded_call> calls;
  for (const std::string& path : core_sources()) {
    std::string source = testing::read_file(path);
    for (const std::string function : {"log_event(", "log_fatal("}) {
      for (std::size_t at = source.find(function); at != std::string::npos;
           at = source.find(function, at + 1)) {
        std::vector<std::string> arguments = call_arguments(source, at + function.size() - 1);
        std::vector<std::string> code = literals_in(arguments[0]);
        if (code.size() != 1 || code[0].empty()) continue;
        coded_call call;
        call.where = path + " (" + code[0] + ")";
        call.code = code[0];
        call.pieces = literals_in(arguments.size() > 1 ? arguments[1] : "");
        if (function == "log_fatal(") {
          call.flags = MESSAGE_FATAL;
        } else {
          const std::string& flags = arguments.size() > 2 ? arguments[2] : "";
          if (flags.find("LOG_ABORT") != std::string::npos) call.flags |= LOG_ABORT;
          if (flags.find("LOG_ERROR") != std::string::npos) call.flags |= LOG_ERROR;
          if (flags.find("LOG_ECHO") != std::string::npos) call.flags |= LOG_ECHO;
        }
        calls.push_back(call);
      }
    }
  }
  return calls;
}

TEST(CodedMessages, EveryCodeTheProgramLogsIsInTheTableWithItsFlagsAndText) {
  std::vector<coded_call> calls = coded_calls();
  ASSERT_GT(calls.size(), 20u);
  std::set<std::string> logged;
  for (const coded_call& call : calls) {
    SCOPED_TRACE(call.where);
    logged.insert(call.code);
    const coded_message* entry = find_coded_message(call.code);
    ASSERT_NE(entry, nullptr) << "add a line for " << call.code << " to frame/messages.h";
    EXPECT_TRUE(entry->logged_with(call.flags)) << "flags " << call.flags;
    // A text made elsewhere (a helper's message) has no literal here.
    if (call.pieces.empty()) continue;
    std::string last = call.pieces.back();
    bool ends_line = last.size() >= 2 && last.compare(last.size() - 2, 2, "\r\n") == 0;
    EXPECT_EQ(entry->ends_line, ends_line);
    // Each literal piece of the text stands in the table's text, in order.
    std::size_t at = 0;
    for (std::string piece : call.pieces) {
      if (piece.size() >= 2 && piece.compare(piece.size() - 2, 2, "\r\n") == 0) {
        piece.resize(piece.size() - 2);
      }
      std::size_t found = entry->text.find(piece, at);
      EXPECT_NE(found, std::string_view::npos)
          << "\"" << piece << "\" in \"" << entry->text << "\"";
      if (found != std::string_view::npos) at = found + piece.size();
    }
  }
  for (const coded_message& entry : CODED_MESSAGES) {
    EXPECT_EQ(logged.count(std::string(entry.code)), 1u)
        << entry.code << " is in the table, but nothing logs it";
    EXPECT_EQ(find_coded_message(entry.code), &entry) << entry.code << " is in the table twice";
  }
}

TEST(CodedMessages, TheTextsThatReadersOfTheLogLookForAreTheOnesLogged) {
  std::string sources;
  for (const std::string& path : core_sources()) sources += testing::read_file(path);
  const std::map<std::string, std::string_view> texts = {
      {"RECEIVING_TEXT", RECEIVING_TEXT},
      {"ADDING_NODE_TEXT", ADDING_NODE_TEXT},
      {"JOIN_GRANTED_TEXT", JOIN_GRANTED_TEXT},
      {"JOIN_ALREADY_LISTED_TEXT", JOIN_ALREADY_LISTED_TEXT},
      {"JOIN_NOT_OPEN_TEXT", JOIN_NOT_OPEN_TEXT},
      {"JOIN_NOT_HOSTED_TEXT", JOIN_NOT_HOSTED_TEXT},
      {"REPLY_ACCEPTED_TEXT", REPLY_ACCEPTED_TEXT},
      {"REPLY_REFUSED_TEXT", REPLY_REFUSED_TEXT},
      {"REPLY_ALREADY_IN_TEXT", REPLY_ALREADY_IN_TEXT},
      {"ERROR_PREFIX_TEXT", ERROR_PREFIX_TEXT},
      {"ABORT_TEXT", ABORT_TEXT},
      {"START_LINE_TEXT", START_LINE_TEXT},
  };
  for (const auto& [name, text] : texts) {
    bool used = sources.find("\"" + std::string(text)) != std::string::npos ||
                sources.find(name) != std::string::npos;
    EXPECT_TRUE(used) << name << " \"" << text << "\" is logged nowhere";
  }
}

// The manual page's table of codes as this table gives it.
std::string manual_table() {
  auto troff = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      if (c == '<') {
        out += "\\fI";
      } else if (c == '>') {
        out += "\\fP";
      } else if (c == '\\') {
        out += "\\e";
      } else {
        out += c;
      }
    }
    return out;
  };
  std::string table;
  for (bool fatal : {true, false}) {
    std::map<std::string_view, const coded_message*> sorted;
    for (const coded_message& entry : CODED_MESSAGES) {
      if (entry.fatal() == fatal) sorted[entry.code] = &entry;
    }
    table += fatal ? ".PP\nFatal:\n" : ".PP\nNot fatal:\n";
    bool first = true;
    for (const auto& [code, entry] : sorted) {
      table += first ? ".TP 6\n" : ".TP\n";
      first = false;
      std::string line = troff(entry->text) + " \\(em " + troff(entry->meaning) + ".\n";
      // A line that begins with a quote or a dot would be taken as a request.
      if (line[0] == '\'' || line[0] == '.') line = "\\&" + line;
      table += ".B " + std::string(code) + "\n" + line;
    }
  }
  return table;
}

TEST(CodedMessages, TheManualPageListsEveryCodeAsTheTableHasIt) {
  std::string page = testing::read_file(std::string(TOLVAR_SOURCE_DIR) + "/docs/tolvar.1");
  const std::string begin = ".\\\" codes: begin\n", end = ".\\\" codes: end\n";
  std::size_t from = page.find(begin), to = page.find(end);
  ASSERT_NE(from, std::string::npos) << "docs/tolvar.1 lacks the line " << begin;
  ASSERT_NE(to, std::string::npos) << "docs/tolvar.1 lacks the line " << end;
  from += begin.size();
  std::string expected = manual_table();
  if (page.substr(from, to - from) != expected) {
    std::string wanted = ::testing::TempDir() + "tolvar-codes.1";
    testing::write_file(wanted, expected);
    ADD_FAILURE() << "docs/tolvar.1's table of codes differs from frame/messages.h; put the lines"
                     " of "
                  << wanted << " between its two marker lines";
  }
}

}  // namespace
}  // namespace tolvar
