// The weights put onto their bounds after a solve, before they are judged.
#pragma once

#include <cstdint>

#include "analytics/allocation/row_measure.h"

namespace zva::analytics {

// Reals of work that snap_to_bounds needs for the two row sets.
std::int64_t snap_work_length(const RowSet& first, const RowSet& second);

// Puts every weight that lies beyond one of its bounds onto it, so that the
// weights kept and judged are inside their box exactly: a weight locked at 0
// that the solver left at 1e-16, beside an expected return of 1e200, would
// otherwise meet a required return that no portfolio in the box reaches. Does
// nothing when x holds a NaN or an infinity.
void clamp_to_bounds(int n, const double* lower, const double* upper, double* x);

// Puts a weight onto its lower or upper bound (the nearer one) where the
// solver's final working set holds that bound (held: -1 lower, +1 upper, 0
// neither for each weight, as qp::qp_solve hands them out; null for none) and
// the weight lies within kSolutionTolerance of it, or where it lies within
// kSnapRounding of it; both distances relative to the larger of the largest
// weight and the bound, so that weights scale with the problem. An optimal
// weight closer to its bound than that (1e-9 of the largest weight, say) goes
// onto the bound where the working set holds it. A weight within kSolutionTolerance of a
// bound that the solver left free goes onto it only where that brings a row
// that did not hold back within its tolerance (the solver meets a row with a
// large coefficient at unit length, to a rounding of the weight). With
// never_negative every weight below 0 goes to 0. A move is kept only when it breaks no row of
// `first` or `second` that held before it (as rows_hold measures them): a row with a large
// coefficient turns a move of 1e-12 into a large residual. Raising a negative
// weight to 0 is always kept. Does nothing when x holds a NaN or an infinity.
void snap_to_bounds(int n, const double* lower, const double* upper, const int* held,
                    bool never_negative, const RowSet& first, const RowSet& second, double* work,
                    double* x);

}  // namespace zva::analytics
