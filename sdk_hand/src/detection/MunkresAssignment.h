// Rectangular linear assignment (Munkres' algorithm): pairs rows with
// columns, each at most once, min(rows, columns) pairs of least total cost.
#pragma once

#include <vector>

namespace vizov {
namespace detection {

class MunkresAssignment {
 public:
  // assignment receives one entry per row: its column, or -1. Returns the
  // sum of the given costs at the assigned positions. The column count is
  // the first row's length; longer rows are read only that far. An empty
  // matrix, a row shorter than the first or a value that is not finite
  // gives every row -1 and cost 0.
  double Solve(const std::vector<std::vector<double>>& costs, std::vector<int>* assignment);
};

}  // namespace detection
}  // namespace vizov
