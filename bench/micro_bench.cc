// Micro-benchmarks of the code that runs once per packet or once per line:
// header encoding and decoding, the number rule, line splitting over a large
// registry, a game's lookup in it, and the check of an entry. Run by hand
// (never by ctest): build-*/bench/tolvar-micro-bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench/game_names.h"
#include "frame/append.h"
#include "frame/lines.h"
#include "frame/numbers.h"
#include "games/game_registry.h"
#include "packets/packet_format.h"

namespace {

using namespace tolvar;
using bench::numbered;

net_header sample_net_header() {
  net_header header;
  header.to_node = 10;
  header.from_node = 210;
  header.message_type = GAME_MESSAGE_TYPE;
  header.minor_type = 1;
  header.sent_time = 1700000000u;
  header.body_length = GAME_HEADER_SIZE + 256;
  return header;
}

game_header sample_game_header() {
  game_header game;
  set_field_string(game.game_id, "G000042");
  set_field_string(game.game_type, "T000042");
  return game;
}

void encode_headers(benchmark::State& state) {
  net_header header = sample_net_header();
  game_header game = sample_game_header();
  for (auto _ : state) {
    std::string out;
    out.reserve(NET_HEADER_SIZE + GAME_HEADER_SIZE);
    put_net_header(out, header);
    put_game_header(out, game);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(encode_headers);

void decode_headers(benchmark::State& state) {
  std::string bytes;
  put_net_header(bytes, sample_net_header());
  put_game_header(bytes, sample_game_header());
  std::string_view view = bytes;
  for (auto _ : state) {
    net_header header = get_net_header(view);
    game_header game = get_game_header(view.substr(NET_HEADER_SIZE));
    benchmark::DoNotOptimize(header);
    benchmark::DoNotOptimize(game);
  }
}
BENCHMARK(decode_headers);

// A whole packet of the given text size, laid out and taken apart again.
void lay_out_and_take_packet(benchmark::State& state) {
  std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  net_header header = sample_net_header();
  header.body_length = static_cast<std::uint32_t>(GAME_HEADER_SIZE + text.size());
  game_header game = sample_game_header();
  for (auto _ : state) {
    std::string bytes = lay_out_packet(header, {}, game, text);
    taken_packet taken = take_packet(bytes, 0, packet_layout::inbound);
    benchmark::DoNotOptimize(taken.next);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(lay_out_and_take_packet)->Arg(32)->Arg(512)->Arg(10240);

void read_numbers(benchmark::State& state) {
  const std::vector<std::string> samples = {"10", "  -1", "+65535", "12abc", "", "4294967306"};
  for (auto _ : state) {
    for (const std::string& sample : samples) benchmark::DoNotOptimize(read_number(sample));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples.size()));
}
BENCHMARK(read_numbers);

// A registry in the shape the benchmark node uses: four lines per game.
std::string registry_text(std::int64_t games) {
  std::string text = ";Games of the benchmark node\r\n";
  for (std::uint32_t game = 1; game <= games; ++game) {
    text += lay_out_registry_record(numbered('G', game), numbered('T', game), "11",
                                    "/tmp/node/games/" + numbered('G', game) + ".IN");
  }
  return text;
}

// Every line of the registry, the first two of each record upper-cased, as a
// lookup that finds its game last does.
void split_registry_lines(benchmark::State& state) {
  std::string text = registry_text(state.range(0));
  for (auto _ : state) {
    std::string line;
    std::size_t at = 0;
    std::size_t count = 0;
    while (at < text.size()) {
      at = next_line(text, line, at, (count % 4 < 2) ? line_case::upper : line_case::as_read);
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * 4);
}
BENCHMARK(split_registry_lines)->Arg(100)->Arg(1000)->Arg(10000);

// A lookup of games drawn evenly from the registry, by a scan of its text
// and through its index, which the program makes of bytes that serve a
// second lookup; and the making of the index once.
std::vector<std::pair<std::string, std::string>> registry_games(std::int64_t games) {
  std::vector<std::pair<std::string, std::string>> names;
  for (std::uint32_t game = 1; game <= games; ++game) {
    names.emplace_back(numbered('G', game), numbered('T', game));
  }
  return names;
}

void lookup_by_scan(benchmark::State& state) {
  const std::string text = registry_text(state.range(0));
  const auto games = registry_games(state.range(0));
  std::size_t game = 0;
  for (auto _ : state) {
    game = (game + 1) % games.size();
    benchmark::DoNotOptimize(find_registry_record(text, games[game].first, games[game].second));
  }
}
BENCHMARK(lookup_by_scan)->Arg(100)->Arg(1000)->Arg(10000);

void lookup_by_index(benchmark::State& state) {
  const std::string text = registry_text(state.range(0));
  const registry_index index(text);
  const auto games = registry_games(state.range(0));
  std::size_t game = 0;
  for (auto _ : state) {
    game = (game + 1) % games.size();
    benchmark::DoNotOptimize(index.find(games[game].first, games[game].second));
  }
}
BENCHMARK(lookup_by_index)->Arg(100)->Arg(1000)->Arg(10000);

void make_index(benchmark::State& state) {
  const std::string text = registry_text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(registry_index(text).games());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(make_index)->Arg(100)->Arg(1000)->Arg(10000);

// The check of an entry that the progress notes for every record, and that
// the append note takes of every page of a long one; beside it the check of
// older builds, which this one still reads.
std::string entry_bytes(std::int64_t length) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('!' + i * 7 % 89);
  return bytes;
}

void check_entry(benchmark::State& state) {
  const std::string bytes = entry_bytes(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(entry_check(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(check_entry)->Arg(277)->Arg(4096)->Arg(32767);

void check_entry_as_older_builds(benchmark::State& state) {
  const std::string bytes = entry_bytes(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(older_entry_check(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(check_entry_as_older_builds)->Arg(277)->Arg(4096)->Arg(32767);

}  // namespace

BENCHMARK_MAIN();
