/*
 * Finds the cheapest row-to-column pairing by reducing the cost matrix until enough of its zeros
 * can be starred, no two in one row or column. Solve checks the input and hands a working copy to
 * MunkresRun, which stars what it can at once and then repeats prime, adjust and augment; every
 * augmentation adds one star. Covers steer the search: a covered column holds a star, a covered
 * row holds a star and a prime. The total is summed from the caller's costs, since the working
 * copy changes along the way.
 */
#include "detection/MunkresAssignment.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

#include "utils/log.h"

namespace vizov {
namespace detection {

namespace {

// Working state of one solve; matrices are held column after column
// (element (r, c) at r + n * c), scans go in increasing index order.
class MunkresRun {
 public:
  MunkresRun(const std::vector<std::vector<double>>& costs, size_t n, size_t m)
      : n_(n), m_(m), min_dim_(n < m ? n : m), work_(n * m), star_(n * m, 0), prime_(n * m, 0),
        scratch_(n * m, 0), row_cov_(n, 0), col_cov_(m, 0) {
    for (size_t r = 0; r < n; ++r)
      for (size_t c = 0; c < m; ++c) work_[r + n * c] = costs[r][c];
  }

  // Trace for costs {1,2},{1,4}: the row minima leave {0,1},{0,3} and a star at (0,0). Column 1
  // has no zero, so Adjust takes off 1, (0,1) is primed, row 0 is covered and column 0 opened. The
  // next sweep finds (1,0) with no star in its row, and Augment moves row 0 to column 1: cost 2 +
  // 1 = 3 instead of 1 + 4 = 5.
  void Solve() {
    InitialStars();
    for (;;) {
      if (CoveredColumns() == min_dim_) return;
      size_t r0 = 0, c0 = 0;
      // Priming with adjustments until an uncovered zero has no star in
      // its row.
      for (;;) {
        const int primed = PrimeSweep(&r0, &c0);
        if (primed == 2) break;
        // A sweep passes the columns once, so a column it opens behind itself needs another sweep.
        // This ends, because a sweep that returns 1 has covered at least one more row.
        if (primed == 1) continue;
        if (!Adjust()) return;  // nothing uncovered is left: keep the stars
      }
      Augment(r0, c0);
    }
  }

  int ColumnOfRow(size_t r) const {
    for (size_t c = 0; c < m_; ++c)
      if (star_[r + n_ * c]) return static_cast<int>(c);
    return -1;
  }

 private:
  static bool IsZero(double v) { return std::fabs(v) < DBL_EPSILON; }
  double& At(size_t r, size_t c) { return work_[r + n_ * c]; }

  void InitialStars() {
    // The smaller side is the one reduced: each of its lines gets a pair, so taking a constant
    // from a line shifts all full pairings equally. Lines of the longer side can stay unpaired,
    // and there the same step would favour some pairings.
    if (n_ <= m_) {
      for (size_t r = 0; r < n_; ++r) {
        double lo = At(r, 0);
        for (size_t c = 1; c < m_; ++c) lo = At(r, c) < lo ? At(r, c) : lo;
        for (size_t c = 0; c < m_; ++c) At(r, c) -= lo;
      }
      for (size_t r = 0; r < n_; ++r)
        for (size_t c = 0; c < m_; ++c)
          if (IsZero(At(r, c)) && !col_cov_[c]) {
            star_[r + n_ * c] = 1;
            col_cov_[c] = 1;
            break;
          }
    } else {
      for (size_t c = 0; c < m_; ++c) {
        double lo = At(0, c);
        for (size_t r = 1; r < n_; ++r) lo = At(r, c) < lo ? At(r, c) : lo;
        for (size_t r = 0; r < n_; ++r) At(r, c) -= lo;
      }
      for (size_t c = 0; c < m_; ++c)
        for (size_t r = 0; r < n_; ++r)
          if (IsZero(At(r, c)) && !row_cov_[r]) {
            star_[r + n_ * c] = 1;
            col_cov_[c] = 1;
            row_cov_[r] = 1;
            break;
          }
      // The row marks served here to keep one star per row. In the search a covered row means a
      // primed one, so they must be cleared first.
      for (size_t r = 0; r < n_; ++r) row_cov_[r] = 0;
    }
  }

  size_t CoveredColumns() const {
    size_t count = 0;
    for (size_t c = 0; c < m_; ++c) count += col_cov_[c] ? 1 : 0;
    return count;
  }

  // 2: an uncovered zero without a star in its row, at (*r0, *c0);
  // 1: the sweep primed at least one zero; 0: it primed nothing.
  int PrimeSweep(size_t* r0, size_t* c0) {
    int primed = 0;
    for (size_t c = 0; c < m_; ++c) {
      if (col_cov_[c]) continue;
      for (size_t r = 0; r < n_; ++r) {
        if (row_cov_[r] || !IsZero(At(r, c))) continue;
        prime_[r + n_ * c] = 1;
        size_t star_col = m_;
        for (size_t k = 0; k < m_; ++k)
          if (star_[r + n_ * k]) {
            star_col = k;
            break;
          }
        if (star_col == m_) {
          *r0 = r;
          *c0 = c;
          return 2;
        }
        row_cov_[r] = 1;
        // Opening the star's column lets the search look for another row to take that column over,
        // should this row move to its prime.
        col_cov_[star_col] = 0;
        primed = 1;
        break;
      }
    }
    return primed;
  }

  void Augment(size_t r0, size_t c0) {
    // Lookups below read the old stars in star_ while changes go to scratch_, so a star set on
    // this path is not mistaken for one to remove.
    scratch_ = star_;
    scratch_[r0 + n_ * c0] = 1;
    size_t c = c0;
    for (;;) {
      size_t r = n_;
      for (size_t k = 0; k < n_; ++k)
        if (star_[k + n_ * c]) {
          r = k;
          break;
        }
      if (r == n_) break;
      scratch_[r + n_ * c] = 0;
      size_t next = m_;
      for (size_t k = 0; k < m_; ++k)
        if (prime_[r + n_ * k]) {
          next = k;
          break;
        }
      if (next == m_) break;  // cannot happen: a covered star row was primed
      scratch_[r + n_ * next] = 1;
      c = next;
    }
    star_.swap(scratch_);
    for (auto& p : prime_) p = 0;
    for (size_t r = 0; r < n_; ++r) row_cov_[r] = 0;
    for (size_t k = 0; k < m_; ++k) {
      col_cov_[k] = 0;
      for (size_t r = 0; r < n_; ++r)
        if (star_[r + n_ * k]) {
          col_cov_[k] = 1;
          break;
        }
    }
  }

  // False when no uncovered element remains (the loop could not progress).
  bool Adjust() {
    double h = DBL_MAX;
    bool any = false;
    for (size_t r = 0; r < n_; ++r) {
      if (row_cov_[r]) continue;
      for (size_t c = 0; c < m_; ++c) {
        if (col_cov_[c]) continue;
        any = true;
        if (At(r, c) < h) h = At(r, c);
      }
    }
    if (!any || !std::isfinite(h)) return false;
    // Net effect with h = 2: uncovered elements drop by 2, elements covered twice rise by 2, those
    // covered once end where they were. The smallest uncovered element becomes 0, which gives the
    // next sweep something to prime, and stars and primes stay on zeros because they are covered
    // once.
    for (size_t r = 0; r < n_; ++r)
      if (row_cov_[r])
        for (size_t c = 0; c < m_; ++c) At(r, c) += h;
    for (size_t c = 0; c < m_; ++c)
      if (!col_cov_[c])
        for (size_t r = 0; r < n_; ++r) At(r, c) -= h;
    return true;
  }

  size_t n_, m_, min_dim_;
  std::vector<double> work_;
  std::vector<char> star_, prime_, scratch_;
  std::vector<char> row_cov_, col_cov_;
};

}  // namespace

double MunkresAssignment::Solve(const std::vector<std::vector<double>>& costs,
                                std::vector<int>* assignment) {
  if (assignment == nullptr) return 0.0;
  const size_t n = costs.size();
  assignment->assign(n, -1);
  if (n == 0 || costs[0].empty()) return 0.0;
  const size_t m = costs[0].size();
  for (const auto& row : costs) {
    if (row.size() < m) {
      DZ_LOGE("MunkresAssignment: row shorter than the first (%zu < %zu)", row.size(), m);
      return 0.0;
    }
    for (size_t c = 0; c < m; ++c)
      if (!std::isfinite(row[c])) {
        DZ_LOGE("MunkresAssignment: cost matrix holds a value that is not finite");
        return 0.0;
      }
  }
  MunkresRun run(costs, n, m);
  run.Solve();
  double total = 0.0;
  for (size_t r = 0; r < n; ++r) {
    const int c = run.ColumnOfRow(r);
    (*assignment)[r] = c;
    if (c >= 0) total += costs[r][static_cast<size_t>(c)];
  }
  return total;
}

}  // namespace detection
}  // namespace vizov
