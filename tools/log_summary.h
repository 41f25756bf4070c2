#pragma once
// What tolvar-log tells of a node's runs: the counts of each run of
// NETDAT0.LOG, or summed over several, in words or as JSON.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "frame/log_reader.h"

namespace tolvar::tools {

struct run_counts {
  std::size_t runs = 0;
  std::size_t first_line = 0;
  std::size_t last_line = 0;
  std::size_t fatal_runs = 0;
  std::size_t packets_received = 0;
  std::map<std::string, std::size_t> received_by_game;
  std::size_t game_data_delivered = 0;
  std::size_t game_data_not_delivered = 0;
  std::size_t joins_granted = 0;
  std::size_t joins_refused = 0;
  std::size_t joins_already_listed = 0;
  std::size_t replies_accepted = 0;
  std::size_t replies_refused = 0;
  std::size_t replies_already_in = 0;
  std::size_t kept_undelivered = 0;
  std::size_t received_before = 0;            // files received before, passed over ("RAR")
  std::map<std::string, std::size_t> errors;  // by code

  std::size_t error_count() const;
};

// What a code means, from the message table; a code the table lacks says so.
std::string meaning_of_code(const std::string& code);

// Adds what `run` did to `counts`.
void count_run(const logged_run& run, run_counts& counts);

enum class log_format { text, json };

struct log_choice {
  std::string name;  // the log as the user named it
  log_format format = log_format::text;
  bool errors_only = false;
  bool summed = false;  // one sum over the chosen runs instead of each run
};

// The report of the chosen runs.
std::string describe_runs(const std::vector<logged_run>& runs, const log_choice& choice);

}  // namespace tolvar::tools
