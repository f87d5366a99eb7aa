// What the three allocation models share: the workspace segments of the
// quadratic problems, the checks of the data before any solve, the tail that
// settles and judges the weights, and the frame of index tracking and
// mean-variance (the data checked, scaled into the weights' units, solved,
// scaled back and judged at every row's own size).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "analytics/allocation/precheck.h"
#include "analytics/allocation/qp_builders.h"
#include "analytics/allocation/row_conditioning.h"
#include "analytics/allocation/row_measure.h"
#include "analytics/allocation/scaling.h"
#include "analytics/allocation/snap.h"
#include "analytics/allocation/solve_summary.h"
#include "analytics/allocation/workspace_lengths.h"
#include "solvers/qp/front_end.h"
#include "toolkit/finite.h"
#include "toolkit/reductions.h"
#include "toolkit/scaling.h"
#include "toolkit/workspace.h"

namespace zva::analytics::frame {

using toolkit::Carver;
using toolkit::size_product;
using toolkit::size_sum;
using toolkit::square;

// Segments of the mean-variance solve (also the index-tracking problem, which
// has the same shape): linear term, multipliers, right-hand sides and matrix of
// the built problem (the caller's rows and one return row), then the solver's
// work, which first serves the feasibility pre-check and afterwards holds the
// constraint values of the solution check and the verdict's scratch (which
// never needs more than the solver's own work, so the segment's length is that
// of the solver or the pre-check).
template <class I, class R>
struct ProblemSegments {
  R* c;
  R* multipliers;
  R* b;
  R* A;
  R* solver;
  I* held;  // the bounds the solver's final working set holds
};

template <class I, class R>
ProblemSegments<I, R> problem_layout(std::int64_t n, std::int64_t meq, std::int64_t mineq,
                                     bool precheck, Carver<I>& iw, Carver<R>& rw) {
  const std::int64_t m1 = size_sum(size_sum(meq, mineq), 1);
  ProblemSegments<I, R> s;
  s.c = rw.take(n);
  s.multipliers = rw.take(size_sum(n, m1));
  s.b = rw.take(m1);
  s.A = rw.take(size_product(n, m1));
  std::int64_t qi = 0, qr = 0, pi = 0, pr = 0, vi = 0, vr = 0;
  qp_lengths(n, meq, size_sum(mineq, 1), qi, qr);
  if (precheck) {
    int_query_lengths(qp_feasibility_precheck_workspace_size, n, meq, size_sum(mineq, 1), pi, pr);
  }
  verdict_lengths(n, meq, size_sum(mineq, 1), vi, vr);
  // The snap to the bounds keeps a value and a size for each caller's row and
  // the return row.
  s.solver = rw.take(std::max({qr, pr, size_product(2, m1), vr, dependence_work_length(n, m1)}));
  // The solver, the pre-check and the verdict take iw from its start; the
  // working set comes after them.
  iw.take(std::max({qi, pi, vi, m1}));
  s.held = iw.take(n);
  return s;
}

// Index tracking and mean-variance: the solver's matrix, the data in the
// weights' units, then the problem; the covariance check uses everything
// after the units before the problem is built.
template <class R>
struct QuadraticSegments {
  R* H;
  UnitSegments<R> units;  // the caller's data in the weights' units
  R* after_H;             // the problem's segments, or the covariance check's work
  ProblemSegments<int, R> problem;
};

template <class I, class R>
QuadraticSegments<R> quadratic_layout(std::int64_t n, std::int64_t meq, std::int64_t mineq,
                                      bool precheck, Carver<I>& iw, Carver<R>& rw) {
  QuadraticSegments<R> s;
  s.H = rw.take(square(n));
  s.units = units_layout(n, size_sum(meq, mineq), rw);
  const std::int64_t start = rw.used();
  s.after_H = rw.take(0);
  s.problem = problem_layout(n, meq, mineq, precheck, iw, rw);
  // The covariance check's work overlaps the problem's segments.
  rw.take(pd_work_length(n) - (rw.used() - start));
  iw.take(n - iw.used());
  return s;
}

// The symmetric matrix the solver works on, formed from the lower triangle of
// Q.
void symmetric_from_lower(int n, const double* Q, double* H);

// info := kNotFinite when the lower triangle of Q, which is all the solver
// reads, holds a NaN or an infinity (LAPACK's eigen-solver must not see one),
// else kAllocNotPositiveDefinite when the smallest eigenvalue of its symmetric
// completion H is below the threshold, else 0. bwork: n; work: 2n^2 + 7n.
void covariance_check(int n, const double* Q, const double* H, int* bwork, double* work, int& info);

// info := kNotFinite when a row of the caller's can be met by no point at
// all: an inequality a'x <= -inf, or an equality with an infinite right-hand
// side. The solver would carry the infinity into its steps and leave weights
// that are not numbers.
void unmeetable_row_check(int meq, int mineq, const double* b, int& info);

// The required return: kNotFinite when it is no number (rb = +inf beside
// d = -inf: the data leave no finite problem, as a NaN does); kSolutionViolates
// when it is +inf (also where rb + d overflows): no portfolio reaches it,
// though weights whose return overflows to +inf would seem to.
void required_return_check(double required, int& info);

// Weights that are no numbers never go out with a failure code other than
// kNotFinite (which says that x holds them): after any other failure they are
// replaced by zeros.
void finite_weights_on_failure(int n, double* x, int info);

// The checks' code of weights that passed them so far (code, 0 or a
// positive limit): weights holding a NaN or an infinity are no portfolio, and
// are never reported with a success or a warning.
int finite_check(int n, const double* x, int code);

// info := kNotFinite when the data beside Q hold a NaN, or an infinity where
// no model can use one: in a row's coefficients or in the returns and linear
// terms (mu, r, s). A NaN answers no comparison: the solver would return NaN
// weights, or weights that ignore the row, and the solution check would pass
// them; an infinite return or coefficient states a portfolio of infinite
// return or row value, which the rows' and returns' own infinities (an absent
// bound, a row or target that binds nothing) do not. Those keep their meaning.
inline double value_of(double v) { return v; }
inline double value_of(const double* v) { return *v; }

template <class Scalar>
void unusable_data_check(int n, int meq, int mineq, const double* A, const double* b,
                         const double* lb, const double* ub,
                         std::initializer_list<const double*> vectors,
                         std::initializer_list<Scalar> scalars, int& info) {
  const std::int64_t m = std::int64_t{meq} + mineq;
  auto holds_nan = [](std::int64_t count, const double* x) {
    return std::any_of(x, x + count, [](double v) { return std::isnan(v); });
  };
  bool unusable = !toolkit::all_finite(size_product(n, m), A) || holds_nan(m, b) ||
                  holds_nan(n, lb) || holds_nan(n, ub);
  for (const double* v : vectors) unusable = unusable || !toolkit::all_finite(n, v);
  for (const Scalar v : scalars) unusable = unusable || std::isnan(value_of(v));
  if (unusable) info = toolkit::kNotFinite;
}

// The tail of the three models after a solve that ended on s.solver, with its
// weights in x: x held to its box [lower, upper] exactly, snapped to its
// bounds where the rules say so (snap_to_bounds; the solver's final working
// set `held` counts after a success or a limit) and, where the solver's code
// leaves weights to judge, judged by judge(x, s), which fills s.checks,
// s.verdict and s.measures. The weights returned are the weights judged.
template <class Judge>
void settle_weights(int n, const ModelRules& rules, const double* lower, const double* upper,
                    const int* held, bool never_negative, const RowSet& first, const RowSet& second,
                    double* work, double* x, SolveSummary& s, Judge judge) {
  clamp_to_bounds(n, lower, upper, x);
  if (rules.snap) {
    snap_to_bounds(n, lower, upper, s.solver == 0 || solver_limit(s.solver) ? held : nullptr,
                   never_negative, first, second, work, x);
  }
  s.judged = !(s.solver == qp::kQpInfeasible && !rules.judge_without_feasible_point) &&
             !(s.solver < 0 && !solver_failure(s.solver));
  if (s.judged) judge(static_cast<const double*>(x), s);
}

// The frame of index tracking and mean-variance: the covariance and the data
// checked, then solve(segments, units) on the data in the weights' units
// (units_shift; the scalars, such as the required return, scaled in place),
// which fills the summary; the weights scaled back, and where they stand so
// far, held to the caller's bounds and measured at every row's own size
// (worst_row_at_own_scale); info := export_code of the summary.
// returns: r or mu; s: the linear term or null; required: the required
// return, also in long double as `wide` (rb + d without rounding).
template <class Solve>
void quadratic_model(int n, const double* Q, const double* returns, const double* s, int meq,
                     int mineq, const double* A, const double* b, const double* lb,
                     const double* ub, double required, long double wide,
                     std::initializer_list<double*> scalars, bool precheck, const ModelRules& rules,
                     int* iw, double* rw, double* x, int& info, SolveSummary& sum, Solve solve) {
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  const auto seg = quadratic_layout(n, meq, mineq, precheck, ic, rc);
  info = 0;
  symmetric_from_lower(n, Q, seg.H);
  covariance_check(n, Q, seg.H, iw, seg.after_H, info);
  if (info != 0) return;
  unusable_data_check(n, meq, mineq, A, b, lb, ub, {returns, s != nullptr ? s : returns}, scalars,
                      info);
  if (info != 0) return;
  unmeetable_row_check(meq, mineq, b, info);
  if (info != 0) return;
  required_return_check(required, info);
  if (info != 0) return;
  int shift = units_shift(n, meq, mineq, A, b, lb, ub, returns, required, s, seg.H);
  if (!to_units(n, meq, mineq, b, lb, ub, s, scalars, shift, seg.units)) {
    shift = 0;
    to_units(n, meq, mineq, b, lb, ub, s, {}, shift, seg.units);
  }
  sum.scale.weights_shift = shift;
  solve(seg, seg.units);
  toolkit::scale_by_power_of_two(n, -shift, x);
  sum.finite = toolkit::all_finite(n, x);
  if (export_code(sum, rules) >= 0) {
    // A bound that the units took into the subnormal range came back rounded
    // (7.77e-14 beside a weight of 1e307 as 7.769e-14): the weights are held
    // to the caller's bounds exactly, a move far below the unit's rounding.
    clamp_to_bounds(n, lb, ub, x);
    worst_row_at_own_scale(n, meq, mineq, A, b, lb, ub, returns, wide, x, sum);
  }
  info = export_code(sum, rules);
}

}  // namespace zva::analytics::frame
