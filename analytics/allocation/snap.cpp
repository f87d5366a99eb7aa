#include "analytics/allocation/snap.h"

#include <cmath>
#include <cstdint>

#include "toolkit/reductions.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

std::int64_t snap_work_length(const RowSet& first, const RowSet& second) {
  return toolkit::size_product(2, std::int64_t{row_count(first)} + row_count(second));
}

void clamp_to_bounds(int n, const double* lower, const double* upper, double* x) {
  if (!toolkit::all_finite(n, x)) return;
  for (int i = 0; i < n; ++i) x[i] = std::fmin(std::fmax(x[i], lower[i]), upper[i]);
}

void snap_to_bounds(int n, const double* lower, const double* upper, const int* held,
                    bool never_negative, const RowSet& first, const RowSet& second, double* work,
                    double* x) {
  if (!toolkit::all_finite(n, x)) return;
  const RowSet* const sets[2] = {&first, &second};
  const int total = row_count(first) + row_count(second);
  // value[r] and terms[r] of row r, the rows of `second` after those of `first`.
  double* const value = work;
  double* const terms = work + total;
  for (int r = 0, set = 0; set < 2; ++set) {
    for (int k = 0; k < row_count(*sets[set]); ++k, ++r) {
      row_sums(n, row_normal(*sets[set], n, k), x, value[r], terms[r]);
    }
  }
  // The scale of the weights, which the solver's rounding follows: the
  // problem scaled by t gives weights t times as large, rounded alike.
  double scale = 0.0;
  for (int i = 0; i < n; ++i) scale = std::fmax(scale, std::fabs(x[i]));
  // How x[i] may go onto `bound`: firmly where it lies a rounding away or the
  // solver holds it there (within the tolerance, at the weights' scale); to
  // mend a row only where it lies within the tolerance otherwise.
  enum Move { kStay, kMend, kFirm };
  auto move_onto = [&](double bound, bool held_there, double distance) {
    if (!std::isfinite(bound)) return kStay;
    const double size = std::fmax(scale, std::fabs(bound));
    if (distance <= kSnapRounding * size) return kFirm;
    if (distance > kSolutionTolerance * size) return kStay;
    return held_there ? kFirm : kMend;
  };
  for (int i = 0; i < n; ++i) {
    const int mark = held != nullptr ? held[i] : 0;
    const double below = std::fabs(x[i] - lower[i]);
    const double above = std::fabs(upper[i] - x[i]);
    const Move to_lower = move_onto(lower[i], mark < 0, below);
    const Move to_upper = move_onto(upper[i], mark > 0, above);
    double target = x[i];
    Move how = kStay;
    if (to_lower != kStay && (to_upper == kStay || below <= above)) {
      target = lower[i];
      how = to_lower;
    } else if (to_upper != kStay) {
      target = upper[i];
      how = to_upper;
    }
    const bool forced = never_negative && x[i] < 0.0;
    if (forced) target = std::fmax(target, 0.0);
    if (target == x[i]) continue;
    const double delta = target - x[i];
    const double grow = std::fabs(target) - std::fabs(x[i]);
    // Try the move on every row: any row that holds and breaks vetoes it; a
    // free weight moves only when a row that does not hold comes to hold (the
    // solver met a row with a large coefficient at unit length, where the
    // weight's distance from its bound was its rounding).
    bool breaks = false, mends = false;
    for (int r = 0, set = 0; set < 2 && !breaks && !forced; ++set) {
      for (int k = 0; k < row_count(*sets[set]) && !breaks; ++k, ++r) {
        const double a = row_normal(*sets[set], n, k)[i];
        if (a == 0.0) continue;
        const bool before = row_met(*sets[set], k, value[r], terms[r]);
        const bool after = row_met(*sets[set], k, value[r] + a * delta,
                                   std::fmax(0.0, terms[r] + std::fabs(a) * grow));
        breaks = before && !after;
        mends = mends || (!before && after);
      }
    }
    if (!forced && (breaks || (how == kMend && !mends))) continue;
    for (int r = 0, set = 0; set < 2; ++set) {
      for (int k = 0; k < row_count(*sets[set]); ++k, ++r) {
        const double a = row_normal(*sets[set], n, k)[i];
        value[r] += a * delta;
        terms[r] = std::fmax(0.0, terms[r] + std::fabs(a) * grow);
      }
    }
    x[i] = target;
  }
}

}  // namespace zva::analytics
