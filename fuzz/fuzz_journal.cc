// The journal's reader over arbitrary bytes, as tolvar-log meets a journal
// that a full disk cut or a person edited: it must never crash, a line it
// reads must lay out again as a line it reads the same, and the runs it
// makes must hold every entry once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/journal_reader.h"
#include "fuzz/scratch_node.h"

namespace {

using namespace tolvar;
using namespace tolvar::fuzz;

bool same_fields(const journal_entry& a, const journal_entry& b) {
  if (a.fields.size() != b.fields.size()) return false;
  for (std::size_t i = 0; i < a.fields.size(); ++i) {
    const auto& [name_a, value_a] = a.fields[i];
    const auto& [name_b, value_b] = b.fields[i];
    if (name_a != name_b || value_a.type != value_b.type || value_a.text != value_b.text ||
        value_a.number != value_b.number) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t unreadable = 0;
  std::vector<journal_entry> entries = read_journal_entries(text, &unreadable);
  for (const journal_entry& entry : entries) {
    std::string laid_out = journal_entry_json(entry);
    std::optional<journal_entry> again = parse_journal_line(laid_out);
    if (!again || !same_fields(entry, *again)) {
      violated("an entry laid out again does not read back the same", laid_out);
    }
  }
  std::size_t in_runs = 0;
  for (const journal_run& run : journal_runs(entries)) {
    in_runs += run.events.size();
    if (run.end < run.start) violated("a run ends before it starts");
  }
  if (in_runs != entries.size()) violated("the runs do not hold every entry once");
  return 0;
}
