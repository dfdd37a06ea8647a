#pragma once
// Figures beside their floors. These machines are noisy, so a figure is read as a ratio over a floor
// measured in the same run; a figure below a floor that does a part of its work measures nothing.
// run_beside_floors runs what the command line asked for (after benchmark::Initialize), prints every pair it
// ran with its ratio, and gives the bench's exit status: 1 when no benchmark ran, a benchmark reported an
// error (a check that its work was done failed), or a figure stood under its floor or over its limit, else 0.
#include "services/list_helpers.h"

#include <cstddef>
#include <string>
#include <vector>

namespace bench_support {
struct Floor {
  // Benchmark names as the library prints them up to the first option ("BM_x" or "BM_x/32").
  std::string figure;
  std::string floor;
  // The counter compared (the same in both); empty for the wall time per iteration, "cpu" for the
  // measuring thread's processor time per iteration (steadier on a loaded machine, where the work is all
  // on that thread).
  std::string counter;
  // When set, the most the figure may be over its floor (a target the bench is held to).
  double limit = 0;
  // The floor's counter, when it is not `counter`: a benchmark that times figure and floor by turns
  // carries both.
  std::string floor_counter;
  // Whether the floor does a part of the figure's own work, so that a figure under it measures nothing
  // (the bench fails). A floor that stands beside the figure for comparison only (the same texts painted
  // without the layout engine, say) may be above it.
  bool part_of_figure = true;
  // Whether a figure over `limit` fails the bench; false for a goal the program does not meet yet,
  // which is printed as over it without failing the run.
  bool over_limit_fails = true;
};

int run_beside_floors(const std::vector<Floor> &floors);

// The floor of an export that writes each page before it asks for the next: every page of the query asked
// for and decoded in turn, each dropped before the next (nothing gathered). Gives the records read.
std::size_t read_pages_dropped(const FetchPage &fetch_page, int page_size = 100);
}  // namespace bench_support
