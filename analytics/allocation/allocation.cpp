#include "analytics/allocation/allocation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "analytics/allocation/qp_builders.h"
#include "analytics/allocation/solve_summary.h"
#include "analytics/allocation/verdict.h"
#include "solvers/qp/front_end.h"
#include "toolkit/dense.h"
#include "toolkit/finite.h"
#include "toolkit/psd.h"
#include "toolkit/reductions.h"
#include "toolkit/scaling.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

namespace {

using toolkit::Carver;
using toolkit::size_product;
using toolkit::size_sum;
using toolkit::square;


// The lengths of a size query taking int dimensions, for 64-bit dimensions:
// saturated when a dimension does not fit.
template <class Query>
void int_query_lengths(Query query, std::int64_t n, std::int64_t meq, std::int64_t mineq,
                       std::int64_t& int_length, std::int64_t& real_length) {
  if (std::max({n, meq, mineq}) > INT32_MAX) {
    int_length = real_length = toolkit::kSizeSaturated;
    return;
  }
  query(static_cast<int>(n), static_cast<int>(meq), static_cast<int>(mineq), int_length,
        real_length);
}

// What qp_solve needs for a problem of n variables, meq equalities and mineq
// inequalities, as 64-bit lengths.
void qp_lengths(std::int64_t n, std::int64_t meq, std::int64_t mineq, std::int64_t& int_length,
                std::int64_t& real_length) {
  int_query_lengths(qp::qp_solve_workspace_size, n, meq, mineq, int_length, real_length);
}

// What qp_verdict needs for the same problem.
void verdict_lengths(std::int64_t n, std::int64_t meq, std::int64_t mineq, std::int64_t& int_length,
                     std::int64_t& real_length) {
  int_query_lengths(qp_verdict_workspace_size, n, meq, mineq, int_length, real_length);
}

// Real work of the positive-definiteness test, 2n^2 + 7n, saturating.
std::int64_t pd_work_length(std::int64_t n) {
  return size_sum(size_product(2, square(n)), size_product(7, n));
}

// Segments of the feasibility pre-check: the linear program in (x, t) and the
// solver's work, whose first entries afterwards hold the constraint values.
template <class R>
struct PrecheckSegments {
  R* point;
  R* H1;
  R* c1;
  R* A1;
  R* lower;
  R* upper;
  R* multipliers;
  R* solver;
};

template <class I, class R>
PrecheckSegments<R> precheck_layout(std::int64_t n, std::int64_t meq, std::int64_t mineq,
                                    Carver<I>& iw, Carver<R>& rw) {
  const std::int64_t N = size_sum(n, 1);
  const std::int64_t m = size_sum(meq, mineq);
  PrecheckSegments<R> s;
  s.point = rw.take(N);
  s.H1 = rw.take(square(N));
  s.c1 = rw.take(N);
  s.A1 = rw.take(size_product(N, m));
  s.lower = rw.take(N);
  s.upper = rw.take(N);
  s.multipliers = rw.take(size_sum(N, m));
  std::int64_t qi = 0, qr = 0;
  qp_lengths(N, meq, mineq, qi, qr);
  s.solver = rw.take(std::max(qr, m));
  iw.take(qi);
  return s;
}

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

// The symmetric matrix the solver works on, formed from the lower triangle of
// Q.
void symmetric_from_lower(int n, const double* Q, double* H) {
  for (int j = 1; j <= n; ++j) {
    for (int i = j; i <= n; ++i) {
      const double v = Q[toolkit::at(n, i, j)];
      H[toolkit::at(n, i, j)] = v;
      H[toolkit::at(n, j, i)] = v;
    }
  }
}

// info := kNotFinite when the lower triangle of Q, which is all the solver
// reads, holds a NaN or an infinity (LAPACK's eigen-solver must not see one),
// else kAllocNotPositiveDefinite when the smallest eigenvalue of its symmetric
// completion H is below the threshold, else 0. bwork: n; work: 2n^2 + 7n.
void covariance_check(int n, const double* Q, const double* H, int* bwork, double* work,
                      int& info) {
  toolkit::finite_check('L', n, n, Q, info);
  if (info != 0) return;
  toolkit::positive_definite_check(n, H, bwork, work, info);
  if (info != 0) info = kAllocNotPositiveDefinite;
}

// Scales the objective 1/2 x'Hx + c'x (H n x n, c of n entries or null) by a
// power of two when its largest coefficient lies outside [1/16, 16], so that
// it lands in [1, 2). The minimiser is the same and the scaling exact, and the
// solver's absolute tests of multipliers, directions and steps then mean the
// same at every scale of the data: with Q near 1e-4 a bound multiplier of the
// wrong sign passed for zero, and a near-singular Q gave steps long enough to
// overrun a bound. Objectives of ordinary size are left as they are.
void scale_objective(int n, double* H, double* c) {
  const std::int64_t nn = square(n);
  double largest = 0.0;
  for (std::int64_t k = 0; k < nn; ++k) largest = std::fmax(largest, std::fabs(H[k]));
  for (int i = 0; c != nullptr && i < n; ++i) largest = std::fmax(largest, std::fabs(c[i]));
  if (!(largest > 0.0) || !std::isfinite(largest)) return;
  const int shift = toolkit::power_of_two_shift(largest, 1);
  if (shift >= -3 && shift <= 4) return;  // largest in [1/16, 16)
  toolkit::scale_by_power_of_two(nn, shift, H);
  if (c != nullptr) toolkit::scale_by_power_of_two(n, shift, c);
}

// Units of the weights. Index tracking and mean-variance are homogeneous:
// the right sides, the bounds and the required return (index tracking: also
// s) scaled by t scale the optimum by t. Both models solve, snap and judge in
// units where the weights are of order one and scale the weights back, so the
// solver's absolute tests mean the same at every scale of the caller's, and a
// factor of a power of two changes no bit of the answer.
//
// The size S of the optimum is read from the whole problem:
// - F, the size the constraints force on the weights: the largest
//   |b_k| / max_i |a_ki| over the equalities and the inequalities with
//   b_k < 0 (the required return among them), lb_i > 0 and -ub_i > 0; the
//   weights' largest magnitude is at least F / n;
// - C, the largest cap: b_k / max_i |a_ki| over the inequalities with
//   b_k > 0, -lb_i for lb_i < 0 and ub_i for ub_i > 0 (finite ones);
// - G = min(M, E), the size the objective gives the weights where nothing
//   forces one: M = max|c| / max|H|, the unconstrained minimiser's, within
//   the largest extent of a box E = max_i max(|lb_i|, |ub_i|) (infinite when
//   some weight is unbounded).
// S = F, unless F is at rounding level beside the caps (F <= kSnapRounding C:
// a right side of 4e-16 left in the data beside a cap of 23) or 0; then
// S = max(F, G). Each is a largest entry, so no single entry at rounding level
// moves S, and each scales with the data. Returns the shift k that takes S
// into [1, 2) as S 2^k; 0 when S is 0 or not finite.
int units_shift(int n, int meq, int mineq, const double* A, const double* b, const double* lb,
                const double* ub, const double* floor_normal, double floor, const double* c,
                const double* H) {
  double forced = 0.0, cap = 0.0;
  auto row_size = [&](const double* a, double rhs, double& size) {
    double largest = 0.0;
    toolkit::vector_norm_inf(n, a, largest);
    if (largest > 0.0 && std::isfinite(rhs)) size = std::fmax(size, std::fabs(rhs) / largest);
  };
  for (int k = 0; k < meq + mineq; ++k) {
    const double* a = A + std::int64_t{k} * n;
    if (k < meq || b[k] < 0.0) row_size(a, b[k], forced);
    if (k >= meq && b[k] > 0.0) row_size(a, b[k], cap);
  }
  if (floor > 0.0) row_size(floor_normal, floor, forced);
  double extent = 0.0;
  for (int i = 0; i < n; ++i) {
    if (std::isfinite(lb[i])) {
      double& size = lb[i] > 0.0 ? forced : cap;
      size = std::fmax(size, std::fabs(lb[i]));
    }
    if (std::isfinite(ub[i])) {
      double& size = ub[i] < 0.0 ? forced : cap;
      size = std::fmax(size, std::fabs(ub[i]));
    }
    extent = std::fmax(extent, std::fmax(std::fabs(lb[i]), std::fabs(ub[i])));
  }
  double size = forced;
  if (forced <= kSnapRounding * cap && c != nullptr) {
    double largest_c = 0.0, largest_H = 0.0;
    toolkit::vector_norm_inf(n, c, largest_c);
    for (int j = 0; j < n; ++j) {
      double column = 0.0;
      toolkit::vector_norm_inf(n, H + std::int64_t{j} * n, column);
      largest_H = std::fmax(largest_H, column);
    }
    if (largest_H > 0.0) size = std::fmax(forced, std::fmin(largest_c / largest_H, extent));
  }
  return size > 0.0 && std::isfinite(size) ? toolkit::power_of_two_shift(size, 1) : 0;
}

// dst := src 2^shift for count entries; false when a finite entry comes out
// infinite other than towards `loose` (the infinity that binds nothing: +inf
// for an upper bound or an inequality's right side, -inf for a lower bound;
// 0 for none).
bool scale_into_units(std::int64_t count, const double* src, int shift, double loose, double* dst) {
  bool kept = true;
  for (std::int64_t i = 0; i < count; ++i) {
    dst[i] = std::ldexp(src[i], shift);
    if (std::isfinite(src[i]) && !std::isfinite(dst[i]) && dst[i] != loose) kept = false;
  }
  return kept;
}

// The caller's right sides, bounds and (index tracking) linear term in the
// units of units_shift, in segments of their own.
template <class R>
struct UnitSegments {
  R* b;
  R* lb;
  R* ub;
  R* s;
};

template <class R>
UnitSegments<R> units_layout(std::int64_t n, std::int64_t m, Carver<R>& rw) {
  UnitSegments<R> u;
  u.b = rw.take(m);
  u.lb = rw.take(n);
  u.ub = rw.take(n);
  u.s = rw.take(n);
  return u;
}

// The problem in the units 2^-shift: b, lb, ub and s (may be null) into u,
// and the scalars in place. False when that would overflow a value that
// binds (data near the largest double beside a small problem): the caller's
// units then stay.
bool to_units(int n, int meq, int mineq, const double* b, const double* lb, const double* ub,
              const double* s, std::initializer_list<double*> scalars, int shift,
              const UnitSegments<double>& u) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  bool kept = scale_into_units(meq, b, shift, 0.0, u.b) &&
              scale_into_units(mineq, b + meq, shift, kInf, u.b + meq) &&
              scale_into_units(n, lb, shift, -kInf, u.lb) &&
              scale_into_units(n, ub, shift, kInf, u.ub);
  if (s != nullptr) kept = kept && scale_into_units(n, s, shift, 0.0, u.s);
  for (double* v : scalars) {
    const double scaled = std::ldexp(*v, shift);
    kept = kept && (std::isfinite(scaled) || !std::isfinite(*v));
  }
  if (!kept) return false;
  for (double* v : scalars) *v = std::ldexp(*v, shift);
  return true;
}

// info := kNotFinite when the data beside Q hold a NaN, or an infinity where
// no model can use one: in a row's coefficients or in the returns and linear
// terms (mu, r, s). A NaN answers no comparison: the solver would return NaN
// weights, or weights that ignore the row, and the solution check would pass
// them; an infinite return or coefficient states a portfolio of infinite
// return or row value, which the rows' and returns' own infinities (an absent
// bound, a row or target that binds nothing) do not. Those keep their meaning.
double value_of(double v) { return v; }
double value_of(const double* v) { return *v; }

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

// info := kNotFinite when a row of the caller's can be met by no point at
// all: an inequality a'x <= -inf, or an equality with an infinite right-hand
// side. The solver would carry the infinity into its steps and leave weights
// that are not numbers.
void unmeetable_row_check(int meq, int mineq, const double* b, int& info) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (int k = 0; k < meq + mineq; ++k) {
    if (b[k] == -kInf || (k < meq && b[k] == kInf)) {
      info = toolkit::kNotFinite;
      return;
    }
  }
}

// The required return: kNotFinite when it is no number (rb = +inf beside
// d = -inf: the data leave no finite problem, as a NaN does); kSolutionViolates
// when it is +inf (also where rb + d overflows): no portfolio reaches it,
// though weights whose return overflows to +inf would seem to.
void required_return_check(double floor, int& info) {
  if (std::isnan(floor)) info = toolkit::kNotFinite;
  if (floor == std::numeric_limits<double>::infinity()) info = kSolutionViolates;
}

// Weights that are no numbers never go out with a failure code other than
// kNotFinite (which says that x holds them): after any other failure they are
// replaced by zeros.
void finite_weights_on_failure(int n, double* x, int info) {
  if (info < 0 && info != toolkit::kNotFinite && !toolkit::all_finite(n, x)) {
    toolkit::vector_fill(n, x, 0.0);
  }
}

// The tail of the three models after a solve that ended on s.solver, with its
// weights in x: x held to its box [lower, upper] exactly, snapped to its
// bounds where the rules say so (snap_to_bounds; the solver's final working
// set `held` counts after a success or a limit) and, where the solver's code
// leaves weights to judge, judged by judge(x, s), which fills s.checks,
// s.verdict and s.measures. The weights returned are the weights judged.
template <class Judge>
void settle_weights(int n, const ModelRules& rules, const double* lower, const double* upper,
                    const int* held, bool never_negative, const RowSet& first,
                    const RowSet& second, double* work, double* x, SolveSummary& s, Judge judge) {
  clamp_to_bounds(n, lower, upper, x);
  if (rules.snap) {
    snap_to_bounds(n, lower, upper, s.solver == 0 || solver_limit(s.solver) ? held : nullptr,
                   never_negative, first, second, work, x);
  }
  s.judged = !(s.solver == qp::kQpInfeasible && !rules.judge_without_feasible_point) &&
             !(s.solver < 0 && !solver_failure(s.solver));
  if (s.judged) judge(static_cast<const double*>(x), s);
}

// Excess return over rf per unit invested, (mu - rf)'w / sum w, of the weights
// w = x held to [lo, ub]; not above zero when nothing is held.
double held_excess(int n, const double* mu, double rf, const double* lo, const double* ub,
                   const double* x) {
  double excess = 0.0, held = 0.0;
  for (int j = 0; j < n; ++j) {
    const double w = std::fmin(std::fmax(x[j], lo[j]), ub[j]);
    excess += (mu[j] - rf) * w;
    held += w;
  }
  return held > 0.0 ? excess / held : 0.0;
}

// A positive floor lb_j of the maximum Sharpe model is the row y_j >= lb_j
// kappa of the homogenised problem. Beside the bound y_j >= 0 it meets only at
// kappa = 0, the apex of the cone where every homogenised row holds with
// equality and the solver could cycle; beside a bound near it (lb_j / 2) it
// lies, at a small lb_j, within the solver's tolerances of that bound for
// every kappa near the optimum, so that the solver hit its limit with the
// bound in place of the floor (a floor of 1.4e-12 held at half its size) and
// a pair of large opposite multipliers on a bound and a row could add any
// force along kappa to the fit of the Kuhn-Tucker conditions (a weight locked
// at 7e-13, accepted at a point that was not optimal). So the floor is no row:
// the homogenised problem is taken in (y', kappa) with y = y' + kappa c,
// c_j = lb_j on floored weights (locked ones, lb_j = ub_j, included) and 0
// elsewhere. Each row's kappa entry gains a'c, H gains Qc and c'Qc in the row
// and column of kappa, and y'_j >= 0 is the floor, a bound (y'_j = 0 for a
// locked weight, whose rows then bind nothing and are left out). N = n + 1;
// H and the columns of A have leading dimension N.
bool floored_weight(double lb) { return lb > 0.0 && std::isfinite(lb); }
bool locked_weight(double lb, double ub) { return lb == ub && floored_weight(lb); }

void fold_floors(int n, const double* lb, const double* ub, const double* Q, int columns, double* H,
                 double* A, double* lower, double* upper) {
  const int N = n + 1;
  double cqc = 0.0;
  for (int i = 1; i <= n; ++i) {
    double qc = 0.0;
    for (int j = 1; j <= n; ++j) {
      if (floored_weight(lb[j - 1])) qc += Q[toolkit::at(n, i, j)] * lb[j - 1];
    }
    H[toolkit::at(N, i, N)] = H[toolkit::at(N, N, i)] = qc;
    if (floored_weight(lb[i - 1])) {
      cqc += lb[i - 1] * qc;
      lower[i - 1] = 0.0;
      if (locked_weight(lb[i - 1], ub[i - 1])) upper[i - 1] = 0.0;
    }
  }
  H[toolkit::at(N, N, N)] = cqc;
  for (int k = 0; k < columns; ++k) {
    double* const a = A + std::int64_t{k} * N;
    for (int j = 0; j < n; ++j) {
      if (floored_weight(lb[j])) a[n] += a[j] * lb[j];
    }
  }
}

// The weight of the homogenised point (y', kappa), y' in units of `unit`
// (room_unit): unit y'_j / kappa + c_j, and exactly lb_j for a locked one.
double sharpe_weight(double y, double kappa, double unit, double lb, double ub) {
  if (locked_weight(lb, ub)) return lb;
  const double w = unit * y / kappa;
  return floored_weight(lb) ? w + lb : w;
}

// Its inverse, y'_j of the weight w at kappa.
double homogenised_weight(double w, double kappa, double unit, double lb, double ub) {
  if (locked_weight(lb, ub)) return 0.0;
  return (floored_weight(lb) ? w - lb : w) * kappa / unit;
}

// The unit of a room below 1/16: a power of two near it; 1 for ordinary room.
double unit_of_room(double room) {
  if (!(room > 0.0 && room < kSmallRoom)) return 1.0;
  return std::ldexp(1.0, -toolkit::power_of_two_shift(room, 1));
}

// The floors (locks included) leave the room 1 - sum c of the budget to the
// shifted weights: sum y' = (1 - sum c) kappa. Floors that leave almost
// nothing (1 - 1e-8 in all) would put y' at 1e-8 beside kappa near 1, within
// the solver's absolute tolerances and the verdict's activity test of zero.
// Returns the unit of that room (unit_of_room).
double room_unit(int n, const double* lb) {
  double floors = 0.0;
  for (int j = 0; j < n; ++j) {
    if (floored_weight(lb[j])) floors += lb[j];
  }
  return unit_of_room(1.0 - floors);
}

// The verdict judges each shifted weight in units of its own room, the
// smaller of the budget's room and its box's ub_j - c_j: a cap of 1e-9 on an
// asset would otherwise leave y'_j within the activity test of its bound 0
// as well as on its cap, and the multipliers fitted to that pair of nearly
// opposite constraints break complementarity at the optimum. units receives
// each weight's unit over the room's unit `solved` (a power of two, at most 1).
void asset_units(int n, const double* lb, const double* ub, double solved, double* units) {
  double floors = 0.0;
  for (int j = 0; j < n; ++j) {
    if (floored_weight(lb[j])) floors += lb[j];
  }
  for (int j = 0; j < n; ++j) {
    double own = 1.0 - floors;
    if (std::isfinite(ub[j])) own = std::fmin(own, ub[j] - (floored_weight(lb[j]) ? lb[j] : 0.0));
    units[j] = std::fmin(unit_of_room(own) / solved, 1.0);
  }
}

// H (N x N) and the columns of A (leading dimension N) with each y'_j in
// units[j] (exact: powers of two).
void scale_shifted_weights(int n, int columns, const double* units, double* H, double* A) {
  const int N = n + 1;
  for (int j = 1; j <= N; ++j) {
    for (int i = 1; i <= N; ++i) {
      if (i <= n) H[toolkit::at(N, i, j)] *= units[i - 1];
      if (j <= n) H[toolkit::at(N, i, j)] *= units[j - 1];
    }
  }
  for (int k = 0; k < columns; ++k) {
    for (int j = 0; j < n; ++j) A[std::int64_t{k} * N + j] *= units[j];
  }
}

// The checks' code of weights that passed them so far (code, 0 or a
// positive limit): weights holding a NaN or an infinity are no portfolio, and
// are never reported with a success or a warning.
int finite_check(int n, const double* x, int code) {
  return code >= 0 && !toolkit::all_finite(n, x) ? toolkit::kNotFinite : code;
}

// The size of the portfolio the solve rounds at: the largest weight, but for
// weights held exactly on a bound that forces their size (x_i = lb_i > 0 or
// x_i = ub_i < 0), which are the caller's data rather than the solve's result
// (a portfolio whose forced weights lie many orders of magnitude above the
// others is refused, not solved at their rounding).
double rounding_scale(int n, const double* lb, const double* ub, const double* x) {
  double scale = 0.0;
  for (int i = 0; i < n; ++i) {
    const bool forced = (x[i] == lb[i] && lb[i] > 0.0) || (x[i] == ub[i] && ub[i] < 0.0);
    if (!forced) scale = std::fmax(scale, std::fabs(x[i]));
  }
  return scale;
}

// The rounding the solve can carry into a row: its weights are known to the
// size X of the portfolio (rounding_scale), so a row's size is at least X
// times its largest coefficient on a weight the solve left off its bounds (a
// weight on a bound was put there exactly and carries none). A row of size
// zero (x_j = 0, x_i - 170 x_j <= 0) thus holds when the weights meet it to
// the rounding of the portfolio.
double rounding_floor(int n, const double* a, const double* lb, const double* ub,
                      const double* x, double scale) {
  double largest = 0.0;
  for (int i = 0; i < n; ++i) {
    if (a[i] != 0.0 && x[i] != lb[i] && x[i] != ub[i]) {
      largest = std::fmax(largest, std::fabs(a[i]));
    }
  }
  return scale * largest;
}

// The worst row at the weights x, back in the caller's units: every row and
// the required return (returns'x >= required, last) measured against its size
// max(|b_k|, sum_i |a_ki x_i|, the rounding the solve carries into the row),
// which holds the answer at every row's own scale, where the caller posed it.
// s.worst_row and s.worst_ratio receive the row with the largest excess.
void worst_row_at_own_scale(int n, int meq, int mineq, const double* A, const double* b,
                            const double* lb, const double* ub, const double* returns,
                            long double required, const double* x, SolveSummary& s) {
  const double scale = rounding_scale(n, lb, ub, x);
  s.worst_row = -1;
  s.worst_ratio = 0.0;
  auto keep = [&](int k, double excess) {
    if (!(excess <= s.worst_ratio)) {
      s.worst_row = k;
      s.worst_ratio = excess;
    }
  };
  for (int k = 0; k < meq + mineq; ++k) {
    const double* a = A + std::int64_t{k} * n;
    const double least = rounding_floor(n, a, lb, ub, x, scale);
    keep(k, measure_row(n, a, b[k], x, k < meq ? 0 : 1, least).excess);
  }
  const double least = rounding_floor(n, returns, lb, ub, x, scale);
  keep(meq + mineq, measure_row_wide(n, returns, required, x, -1, least).excess);
}

// Conditions the rows of a built problem (condition_constraints) and drops its
// dependent equalities, with work and iwork as drop_dependent_equalities takes
// them; false when the equalities contradict each other.
bool prepare_rows(int n, int& meq, int& mineq, double* A, double* b, const double* lb,
                  const double* ub, double* work, int* iwork) {
  condition_constraints(n, meq, mineq, A, b, lb, ub);
  return drop_dependent_equalities(n, meq, mineq, A, b, work, iwork);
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

// Maximum Sharpe ratio, N = n + 1 and h = 2 + meq + mineq + 2n columns at most.
template <class R>
struct SharpeSegments {
  R* Qs;     // the solver's covariance, n x n
  R* H;      // quadratic term of the homogenised problem, N x N
  R* c;      // zeros, N
  R* A;      // homogenised constraints, N x h
  R* b;      // their right-hand sides, h
  R* lower;  // simple bounds of (y, kappa), N each
  R* upper;
  R* multipliers;  // N + h, written by the solver
  R* y;            // solution (y, kappa), N
  R* budget_A;     // the feasibility step's [1 | A], n x (1 + meq + mineq)
  R* budget_b;     // and [1; b]
  R* budget_lb;    // its lower bounds max(lb, 0)
  R* units;        // the unit of each shifted weight y'_j (asset_units)
  R* solver;       // covariance check, feasibility step, the homogenised solve, its verdict
};

void mv_core_lengths(std::int64_t n, std::int64_t meq, std::int64_t mineq, std::int64_t& int_length,
                     std::int64_t& real_length) {
  toolkit::measure_layout([&](auto& iw, auto& rw) { problem_layout(n, meq, mineq, true, iw, rw); },
                          int_length, real_length);
}

template <class I, class R>
SharpeSegments<R> sharpe_layout(std::int64_t n, std::int64_t meq, std::int64_t mineq, Carver<I>& iw,
                                Carver<R>& rw) {
  const std::int64_t N = size_sum(n, 1);
  const std::int64_t m = size_sum(meq, mineq);
  const std::int64_t h = size_sum(size_sum(2, m), size_product(2, n));
  SharpeSegments<R> s;
  s.Qs = rw.take(square(n));
  s.H = rw.take(square(N));
  s.c = rw.take(N);
  s.A = rw.take(size_product(N, h));
  s.b = rw.take(h);
  s.lower = rw.take(N);
  s.upper = rw.take(N);
  s.multipliers = rw.take(size_sum(N, h));
  s.y = rw.take(N);
  s.budget_A = rw.take(size_product(n, size_sum(m, 1)));
  s.budget_b = rw.take(size_sum(m, 1));
  s.budget_lb = rw.take(n);
  s.units = rw.take(n);
  std::int64_t fi = 0, fr = 0, qi = 0, qr = 0, vi = 0, vr = 0;
  mv_core_lengths(n, size_sum(meq, 1), mineq, fi, fr);
  qp_lengths(N, size_sum(meq, 2), size_sum(mineq, size_product(2, n)), qi, qr);
  verdict_lengths(N, size_sum(meq, 2), size_sum(mineq, size_product(2, n)), vi, vr);
  s.solver = rw.take(std::max({pd_work_length(n), fr, qr, size_product(2, size_sum(m, 1)), vr,
                               dependence_work_length(N, h)}));
  iw.take(std::max({n, fi, qi, vi, h}));
  return s;
}

}  // namespace

void qp_feasibility_precheck_workspace_size(int n, int meq, int mineq, std::int64_t& int_length,
                                            std::int64_t& real_length) {
  toolkit::measure_layout([&](auto& iw, auto& rw) { precheck_layout(n, meq, mineq, iw, rw); },
                          int_length, real_length);
}

void qp_feasibility_precheck(int n, const double* lb, const double* ub, int meq, int mineq,
                             const double* A, const double* b, int* iw, double* rw, double* x,
                             int& info) {
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  const auto s = precheck_layout(n, meq, mineq, ic, rc);
  const int N = n + 1;
  const int m = meq + mineq;
  build_phase1_problem(n, lb, ub, meq, mineq, A, N, s.lower, s.upper, s.A1, s.H1, s.c1, info);
  if (info < 0) return;
  auto attempt = [&](bool light) {
    info = 0;
    if (light) {
      qp::qp_solve_light_start(N, s.H1, s.c1, meq, mineq, s.A1, b, s.lower, s.upper, iw, s.solver,
                               s.multipliers, s.point, info);
    } else {
      qp::qp_solve(N, s.H1, s.c1, meq, mineq, s.A1, b, s.lower, s.upper, iw, s.solver,
                   s.multipliers, s.point, info);
    }
    toolkit::vector_copy(n, s.point, x);
    if (info != 0) return;
    // Largest one-sided excess over every row, equalities included.
    toolkit::transpose_times_vector(n, m, A, x, s.solver);
    double excess = 0.0;
    for (int k = 0; k < m; ++k) excess = std::max(excess, s.solver[k] - b[k]);
    if (excess > kSolutionTolerance) {
      info = kPhase1PointViolates;
      return;
    }
    check_qp_solution(n, x, meq, mineq, A, b, lb, ub, s.solver, info);
  };
  // The vertex start may put the point at a vertex so far away (a row far off
  // with free variables) that rounding alone breaks the tolerance; the light
  // start from x = 0 then has its turn. (A failure of the solve itself has
  // already had it inside qp_solve.)
  attempt(false);
  if (info == kPhase1PointViolates || info == kSolutionViolates) attempt(true);
}

void alloc_it_workspace_size(int n, int meq, int mineq, std::int64_t& iw, std::int64_t& rw) {
  toolkit::measure_layout([&](auto& i, auto& r) { quadratic_layout(n, meq, mineq, false, i, r); },
                          iw, rw);
}

void alloc_mv_workspace_size(int n, int meq, int mineq, std::int64_t& iw, std::int64_t& rw) {
  toolkit::measure_layout([&](auto& i, auto& r) { quadratic_layout(n, meq, mineq, true, i, r); },
                          iw, rw);
}

void alloc_mv_core_workspace_size(int n, int meq, int mineq, std::int64_t& iw, std::int64_t& rw) {
  mv_core_lengths(n, meq, mineq, iw, rw);
}

void alloc_sharpe_ratio_workspace_size(int n, int meq, int mineq, std::int64_t& iw,
                                       std::int64_t& rw) {
  toolkit::measure_layout([&](auto& i, auto& r) { sharpe_layout(n, meq, mineq, i, r); }, iw, rw);
}

namespace {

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
  sum.weights_shift = shift;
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

// Index tracking on the data in the weights' units (b, lb, ub, s, rb and d),
// H and the segments formed by it_solve.
void it_in_units(int n, const QuadraticSegments<double>& seg, const double* r, const double* s,
                 double rb, int meq, int mineq, const double* A, const double* b, const double* lb,
                 const double* ub, double d, int* iw, double* x, SolveSummary& sum) {
  const ProblemSegments<int, double>& p = seg.problem;
  int meq_p = 0, mineq_p = 0;
  build_it_problem(n, rb, r, s, d, meq, mineq, A, b, meq_p, mineq_p, p.A, p.b, p.c);
  if (!prepare_rows(n, meq_p, mineq_p, p.A, p.b, lb, ub, p.solver, iw)) {
    sum.refused = kSolutionViolates;
    return;
  }
  scale_objective(n, seg.H, p.c);
  qp::qp_solve(n, seg.H, p.c, meq_p, mineq_p, p.A, p.b, lb, ub, iw, p.solver, p.multipliers, x,
               sum.solver, p.held);
  if (sum.solver < 0 && !solver_failure(sum.solver)) return;
  // A solver limit still gives weights; they stand when they pass both checks
  // and the verdict: 0 when it shows them optimal, the limit's warning when
  // only feasible. After a solver failure only weights shown optimal stand,
  // and a solver that found no feasible point (1001) leaves weights that
  // stand on the verdict alone.
  const double floor = rb + d;
  settle_weights(
      n, kIndexTrackingRules, lb, ub, p.held, false, RowSet{meq, mineq, A, b},
      RowSet{0, 1, r, &floor, -1.0}, p.solver, x, sum, [&](const double* w, SolveSummary& j) {
        // The caller's rows and the return floor, each to the
        // tolerance times its size: the weights may be large (free
        // assets), and the verdict holds the rows to 1e-8 of their
        // size as well.
        int code = 0;
        check_qp_solution(n, w, meq, mineq, A, b, lb, ub, p.solver, code, RowTolerance::kScaled);
        // The floor r'x >= rb + d, with rb + d and r'x in long
        // double: a large rb and d that cancel would otherwise
        // swallow r'x (rb = 1e308, d = -1e308), and a product that
        // overflows would hide the return.
        if (measure_row_wide(n, r, static_cast<long double>(rb) + d, w, -1).excess >
            kSolutionTolerance) {
          code = kSolutionViolates;
        }
        j.checks = finite_check(n, w, code);
        if (j.checks == 0) {
          j.verdict = qp_verdict(n, seg.H, p.c, meq_p, mineq_p, p.A, p.b, lb, ub, w, iw, p.solver,
                                 &j.measures);
        }
      });
}

void it_solve(int n, const double* Q, const double* r, const double* s, double rb, int meq,
              int mineq, const double* A, const double* b, const double* lb, const double* ub,
              double d, int* iw, double* rw, double* x, int& info, SolveSummary& sum) {
  quadratic_model(n, Q, r, s, meq, mineq, A, b, lb, ub, rb + d, static_cast<long double>(rb) + d,
                  {&rb, &d}, false, kIndexTrackingRules, iw, rw, x, info, sum,
                  [&](const QuadraticSegments<double>& seg, const UnitSegments<double>& u) {
                    it_in_units(n, seg, r, u.s, rb, meq, mineq, A, u.b, u.lb, u.ub, d, iw, x, sum);
                  });
}

}  // namespace

void alloc_it_solve(int n, const double* Q, const double* r, const double* s, double rb, int meq,
                    int mineq, const double* A, const double* b, const double* lb, const double* ub,
                    double d, int* iw, double* rw, double* x, int& info, SolveSummary& summary) {
  summary = SolveSummary{};
  it_solve(n, Q, r, s, rb, meq, mineq, A, b, lb, ub, d, iw, rw, x, info, summary);
  finite_weights_on_failure(n, x, info);
}

void alloc_it_solve(int n, const double* Q, const double* r, const double* s, double rb, int meq,
                    int mineq, const double* A, const double* b, const double* lb, const double* ub,
                    double d, int* iw, double* rw, double* x, int& info) {
  SolveSummary summary;
  alloc_it_solve(n, Q, r, s, rb, meq, mineq, A, b, lb, ub, d, iw, rw, x, info, summary);
}

namespace {

// The mean-variance solve; meq_p and mineq_p receive the counts of the
// conditioned problem left in the workspace.
void mv_core(int n, double* H, const double* mu, double target, int meq, int mineq, const double* A,
             const double* b, const double* lb, const double* ub, int* iw, double* rw, double* x,
             int& meq_p, int& mineq_p, int& info) {
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  const auto p = problem_layout(n, meq, mineq, true, ic, rc);
  info = 0;
  build_mv_problem(n, mu, target, meq, mineq, A, b, meq_p, mineq_p, p.A, p.b, p.c);
  if (!prepare_rows(n, meq_p, mineq_p, p.A, p.b, lb, ub, p.solver, iw)) {
    info = kSolutionViolates;
    return;
  }
  if (n > 1) {
    qp_feasibility_precheck(n, lb, ub, meq_p, mineq_p, p.A, p.b, iw, p.solver, x, info);
    if (info != 0) {
      info = kSolutionViolates;
      return;
    }
  }
  qp::qp_solve(n, H, p.c, meq_p, mineq_p, p.A, p.b, lb, ub, iw, p.solver, p.multipliers, x, info,
               p.held);
}

}  // namespace

void alloc_mv_core(int n, double* H, const double* mu, double target, int meq, int mineq,
                   const double* A, const double* b, const double* lb, const double* ub, int* iw,
                   double* rw, double* x, int& info) {
  int meq_p = 0, mineq_p = 0;
  mv_core(n, H, mu, target, meq, mineq, A, b, lb, ub, iw, rw, x, meq_p, mineq_p, info);
}

namespace {

// Mean-variance on the data in the weights' units (b, lb, ub and target), H
// and the segments formed by mv_solve.
void mv_in_units(int n, const QuadraticSegments<double>& seg, const double* mu, int meq, int mineq,
                 const double* A, const double* b, const double* lb, const double* ub,
                 double target, int* iw, double* x, SolveSummary& sum) {
  scale_objective(n, seg.H, nullptr);
  int meq_p = 0, mineq_p = 0;
  mv_core(n, seg.H, mu, target, meq, mineq, A, b, lb, ub, iw, seg.after_H, x, meq_p, mineq_p,
          sum.solver);
  // mv_core refuses with kSolutionViolates before any solve (rows that
  // contradict each other, the pre-check), a code the solver never gives.
  if (sum.solver == kSolutionViolates) sum.refused = kSolutionViolates;
  // The caller's rows and the return floor, as the caller wrote them.
  const RowSet caller{meq, mineq, A, b};
  const RowSet floor{0, 1, mu, &target, -1.0};
  const ProblemSegments<int, double>& p = seg.problem;
  settle_weights(
      n, kMeanVarianceRules, lb, ub, p.held, false, caller, floor, p.solver, x, sum,
      [&](const double* w, SolveSummary& j) {
        // After a solver limit the weights stand only when they
        // satisfy the problem that was posed, the return row
        // included.
        int code = solver_limit(j.solver) ? j.solver : 0;
        confirm_limited_solution(n, w, meq_p, mineq_p, p.A, p.b, lb, ub, p.solver, code);
        code = finite_check(n, w, code);
        j.checks = code < 0 ? code : 0;
        if (code < 0) return;
        // The posed problem is the built one, as conditioned (unit
        // rows, redundant rows dropped: the same feasible set); the
        // solver's work is free for the verdict. The caller's own
        // rows as well, so that a row the conditioning left out can
        // never be broken under a success; and each of them, and the
        // floor, to the tolerance of its size as the caller wrote it
        // (the conditioned rows are measured at unit length, where a
        // large coefficient hides a residual).
        j.verdict = qp_verdict(n, seg.H, p.c, meq_p, mineq_p, p.A, p.b, lb, ub, w, iw, p.solver,
                               &j.measures);
        if (feasibility_verdict(n, meq, mineq, A, b, lb, ub, w) == Verdict::kInfeasible ||
            !rows_hold(n, w, caller) || !rows_hold(n, w, floor)) {
          j.verdict = Verdict::kInfeasible;
        }
      });
}

void mv_solve(int n, const double* Q, const double* mu, int meq, int mineq, const double* A,
              const double* b, const double* lb, const double* ub, double target, int* iw,
              double* rw, double* x, int& info, SolveSummary& sum) {
  quadratic_model(n, Q, mu, nullptr, meq, mineq, A, b, lb, ub, target, target, {&target}, true,
                  kMeanVarianceRules, iw, rw, x, info, sum,
                  [&](const QuadraticSegments<double>& seg, const UnitSegments<double>& u) {
                    mv_in_units(n, seg, mu, meq, mineq, A, u.b, u.lb, u.ub, target, iw, x, sum);
                  });
}

}  // namespace

void alloc_mv_solve(int n, const double* Q, const double* mu, int meq, int mineq, const double* A,
                    const double* b, const double* lb, const double* ub, double target, int* iw,
                    double* rw, double* x, int& info, SolveSummary& summary) {
  summary = SolveSummary{};
  mv_solve(n, Q, mu, meq, mineq, A, b, lb, ub, target, iw, rw, x, info, summary);
  finite_weights_on_failure(n, x, info);
}

void alloc_mv_solve(int n, const double* Q, const double* mu, int meq, int mineq, const double* A,
                    const double* b, const double* lb, const double* ub, double target, int* iw,
                    double* rw, double* x, int& info) {
  SolveSummary summary;
  alloc_mv_solve(n, Q, mu, meq, mineq, A, b, lb, ub, target, iw, rw, x, info, summary);
}

namespace {

// The maximum Sharpe model's data and workspace, shared by its steps.
struct SharpeModel {
  int n, meq, mineq;
  const double* mu;
  const double* A;
  const double* b;
  const double* lb;
  const double* ub;
  double rf;
  int* iw;
  SharpeSegments<double> s;
  int meq_h = 0;  // rows of the homogenised problem, as conditioned
  int mineq_h = 0;
  double unit = 1.0;             // of the shifted weights y' (room_unit)
  bool kappa_above_one = false;  // the return row's right side is the largest excess
};

// Feasibility step: some long-only budget portfolio within the caller's rows
// and bounds earns more than rf + kReturnMargin (the homogenised problem has
// y >= 0, so a short position cannot count here), and the point found shows
// at least half that margin once its weights are held to those bounds, not
// only within the solver's tolerance: a point that bends the bounds by 1e-11
// can earn the margin where no portfolio earns above rf. Otherwise no
// portfolio the model can return beats rf: false, whatever the bounds below
// zero allow. Fills [1 | A], [1; b] and max(lb, 0), which have segments of
// their own; x receives the step's point.
bool long_only_excess(const SharpeModel& m, double* x) {
  const auto& s = m.s;
  const int n = m.n;
  const int rows = m.meq + m.mineq;
  toolkit::vector_fill(n, s.budget_A, 1.0);
  toolkit::matrix_copy(n, rows, m.A, s.budget_A + n);
  s.budget_b[0] = 1.0;
  toolkit::vector_copy(rows, m.b, s.budget_b + 1);
  bool long_only_room = true;
  for (int j = 0; j < n; ++j) {
    s.budget_lb[j] = std::fmax(m.lb[j], 0.0);
    long_only_room = long_only_room && s.budget_lb[j] <= m.ub[j];
  }
  if (!long_only_room) return false;
  int info = 0;
  alloc_mv_core(n, s.Qs, m.mu, m.rf + kReturnMargin, m.meq + 1, m.mineq, s.budget_A, s.budget_b,
                s.budget_lb, m.ub, m.iw, s.solver, x, info);
  return info >= 0 && held_excess(n, m.mu, m.rf, s.budget_lb, m.ub, x) > 0.5 * kReturnMargin;
}

// The homogenised problem in z = (y, kappa), its rows conditioned; false when
// its equalities contradict each other.
bool build_homogenised(SharpeModel& m) {
  const auto& s = m.s;
  const int n = m.n;
  const int N = n + 1;
  // H = [Q 0; 0 0], scattered through the index list 1..n, written now that
  // the feasibility step is done with iw.
  toolkit::matrix_fill(N, N, s.H, 0.0);
  for (int i = 0; i < n; ++i) m.iw[i] = i + 1;
  int info = 0;
  toolkit::submatrix_scatter(n, s.Qs, N, m.iw, s.H, info);
  toolkit::vector_fill(N, s.c, 0.0);
  build_sharpe_problem(n, m.mu, m.rf, m.meq, m.mineq, m.A, m.b, m.lb, m.ub, m.meq_h, m.mineq_h, s.A,
                       s.b);
  // Beside sum y = kappa the return row reads (mu - rf)'y = 1, so kappa is 1
  // over the optimal excess return and y grows with it: with excess returns
  // of 1e-4 y reaches 1e4 and the solver's absolute tolerances no longer fit.
  // The right side max_j (mu_j - rf) instead keeps kappa at least 1 (y >= 0
  // bounds the excess by that largest one); x = y / kappa is the same.
  double largest_excess = 0.0;
  for (int j = 0; j < n; ++j) largest_excess = std::max(largest_excess, m.mu[j] - m.rf);
  m.kappa_above_one = largest_excess > 0.0 && std::isfinite(largest_excess);
  if (m.kappa_above_one) s.b[1] = largest_excess;
  toolkit::vector_fill(N, s.lower, 0.0);
  toolkit::vector_fill(n, s.upper, kLargeBound);
  s.upper[n] = static_cast<double>(n) * kLargeBound;
  // An asset held at zero (ub = 0; y >= 0) is held so by its bound: its row
  // y_j - 0 kappa <= 0 then binds nothing and leaves the conditioning, where
  // beside the bound y_j >= 0 it made a degenerate pair on which the solver
  // could report the problem infeasible. Floors become bounds (fold_floors).
  for (int j = 0; j < n; ++j) {
    if (m.ub[j] == 0.0) s.upper[j] = 0.0;
  }
  fold_floors(n, m.lb, m.ub, s.Qs, m.meq_h + m.mineq_h, s.H, s.A, s.lower, s.upper);
  m.unit = room_unit(n, m.lb);
  if (m.unit != 1.0) {
    toolkit::vector_fill(n, s.units, m.unit);
    scale_shifted_weights(n, m.meq_h + m.mineq_h, s.units, s.H, s.A);
  }
  asset_units(n, m.lb, m.ub, m.unit, s.units);
  return prepare_rows(N, m.meq_h, m.mineq_h, s.A, s.b, s.lower, s.upper, s.solver, m.iw);
}

// One solve of the homogenised problem as it stands; info: the solver's code.
void solve_homogenised(const SharpeModel& m, int& info) {
  const auto& s = m.s;
  info = 0;
  qp::qp_solve(m.n + 1, s.H, s.c, m.meq_h, m.mineq_h, s.A, s.b, s.lower, s.upper, m.iw, s.solver,
               s.multipliers, s.y, info);
}

// The solve, repeated with kappa >= 1/2 where it needs to be. The origin z = 0
// is a vertex of the bounds at which every homogenised row holds with
// equality, the caller's rows a'y <= b kappa included, and the solver can
// cycle there without leaving it. With the return row's right side at the
// largest excess kappa >= 1 is implied, so kappa >= 1/2 cuts that vertex off
// and leaves the problem as it is; the solve is repeated so when the first
// one failed, ended at kappa = 0, or its search for a feasible point reached
// its limit (seen with two locked weights beside floors, where it stopped at
// kappa = 1/2 on the meeting of the floors' rows and bounds).
void solve_away_from_the_apex(SharpeModel& m, SolveSummary& sum) {
  int& info = sum.solver;
  solve_homogenised(m, info);
  if (m.kappa_above_one && (solver_failure(info) || info == qp::kQpPhase1Limit ||
                            !(std::fabs(m.s.y[m.n]) >= kKappaMin))) {
    m.s.lower[m.n] = 0.5;
    solve_homogenised(m, info);
    sum.path = SolvePath::kAwayFromApex;
  }
}

// kappa is the largest excess over the optimum's excess. Far above 1 (an
// optimum earning 1e-10 above rf beside an asset earning 0.1 more gives 1e9)
// y is as large, and the rounding of the rows at that size breaks the
// tolerances the verdict holds them to: true when the solve that gave info
// should be made again on the problem rescaled (rescale_homogenised).
bool needs_rescale(const SharpeModel& m, int info) {
  const double kappa = m.s.y[m.n];
  return m.kappa_above_one && info == 0 && std::isfinite(kappa) && kappa > kRescaleAbove;
}

// The right side (the only nonzero one) and the bounds divided by kappa,
// which leaves x = y / kappa as it is and puts the new kappa near 1.
void rescale_homogenised(SharpeModel& m) {
  const auto& s = m.s;
  const double f = 1.0 / s.y[m.n];
  for (int k = 0; k < m.meq_h + m.mineq_h; ++k) s.b[k] *= f;
  for (int j = 0; j <= m.n; ++j) s.lower[j] *= f;
}

// The weights of the homogenised solve that gave `solved` (the solver's code),
// snapped to the bounds and judged: x receives them, info the model's code.
void sharpe_weights(const SharpeModel& m, double* x, SolveSummary& sum) {
  const auto& s = m.s;
  const int n = m.n;
  if (sum.solver == qp::kQpInfeasible) return;
  const double kappa = s.y[n];
  sum.kappa_usable = std::isfinite(kappa) && std::fabs(kappa) >= kKappaMin;
  if (!sum.kappa_usable) return;
  // The weights are never below 0 (y >= 0): one that its rounding put there
  // is raised to 0 before anything is kept or judged, whatever row that
  // breaks (such a row then fails the verdict).
  for (int j = 0; j < n; ++j) {
    x[j] = sharpe_weight(s.y[j], kappa, m.unit, m.lb[j], m.ub[j]);
    if (x[j] < 0.0) x[j] = 0.0;
  }
  // Held to their box and snapped against the budget and the caller's rows
  // as written; lower bounds below 0 count as 0. Where the floors leave
  // almost nothing (room_unit), the weights are not snapped: a move by a
  // rounding of the weights is a large part of the room, and the weights
  // the solver holds on a floor lie on it already. The multipliers' segment
  // is free now for the point judged.
  double* const z = s.multipliers;
  const RowSet budget_rows{m.meq + 1, m.mineq, s.budget_A, s.budget_b};
  settle_weights(
      n, sharpe_rules(m.unit == 1.0), s.budget_lb, m.ub, nullptr, true, budget_rows, RowSet{},
      s.solver, x, sum, [&](const double* w, SolveSummary& j) {
        // After a solver limit the weights stand only when they satisfy the
        // budget, the caller's rows and the bounds.
        int code = solver_limit(j.solver) ? j.solver : 0;
        confirm_limited_solution(n, w, m.meq + 1, m.mineq, s.budget_A, s.budget_b, m.lb, m.ub,
                                 s.solver, code);
        code = finite_check(n, w, code);
        j.checks = code < 0 ? code : 0;
        if (code < 0) return;
        // Judged on the homogenised problem at the point of w, (w kappa,
        // kappa) less the floors' part kappa c, and w on the budget, the
        // caller's rows and the bounds. A weight that is the solver's own
        // keeps the solver's y'_j: formed again from w near a floor it would
        // carry the rounding of w (some 1e-16) into y', whose unit may be the
        // room of 1e-12 that the floors leave.
        for (int i = 0; i < n; ++i) {
          const bool own = w[i] == sharpe_weight(s.y[i], kappa, m.unit, m.lb[i], m.ub[i]);
          z[i] = own ? s.y[i] / s.units[i]
                     : homogenised_weight(w[i], kappa, m.unit * s.units[i], m.lb[i], m.ub[i]);
        }
        z[n] = kappa;
        scale_shifted_weights(n, m.meq_h + m.mineq_h, s.units, s.H, s.A);
        for (int i = 0; i < n; ++i) s.upper[i] /= s.units[i];
        j.verdict = qp_verdict(n + 1, s.H, s.c, m.meq_h, m.mineq_h, s.A, s.b, s.lower, s.upper, z,
                               m.iw, s.solver, &j.measures);
        if (feasibility_verdict(n, m.meq + 1, m.mineq, s.budget_A, s.budget_b, m.lb, m.ub, w) ==
                Verdict::kInfeasible ||
            !rows_hold(n, w, budget_rows)) {
          j.verdict = Verdict::kInfeasible;
        }
      });
}

void sharpe_ratio_solve(int n, const double* Q, const double* mu, int meq, int mineq,
                        const double* A, const double* b, const double* lb, const double* ub,
                        double rf, int* iw, double* rw, double* x, int& info, SolveSummary& sum) {
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  SharpeModel m{n, meq, mineq, mu, A, b, lb, ub, rf, iw, sharpe_layout(n, meq, mineq, ic, rc)};
  const auto& s = m.s;
  info = 0;
  toolkit::vector_fill(n, x, 0.0);
  symmetric_from_lower(n, Q, s.Qs);
  covariance_check(n, Q, s.Qs, iw, s.solver, info);
  if (info != 0) return;
  unusable_data_check(n, meq, mineq, A, b, lb, ub, {mu}, {rf}, info);
  if (info != 0) return;
  // rf = -inf leaves every excess return infinite: no finite problem.
  if (rf == -std::numeric_limits<double>::infinity()) {
    info = toolkit::kNotFinite;
    return;
  }
  unmeetable_row_check(meq, mineq, b, info);
  if (info != 0) return;
  scale_objective(n, s.Qs, nullptr);
  if (!long_only_excess(m, x) || !build_homogenised(m)) {
    info = kSolutionViolates;
    return;
  }
  solve_away_from_the_apex(m, sum);
  if (needs_rescale(m, sum.solver)) {
    rescale_homogenised(m);
    solve_homogenised(m, sum.solver);
    sum.path = SolvePath::kRescaled;
  }
  sharpe_weights(m, x, sum);
  info = export_code(sum, sharpe_rules(m.unit == 1.0));
}

}  // namespace

void alloc_sharpe_ratio_solve(int n, const double* Q, const double* mu, int meq, int mineq,
                              const double* A, const double* b, const double* lb, const double* ub,
                              double rf, int* iw, double* rw, double* x, int& info,
                              SolveSummary& summary) {
  summary = SolveSummary{};
  sharpe_ratio_solve(n, Q, mu, meq, mineq, A, b, lb, ub, rf, iw, rw, x, info, summary);
  finite_weights_on_failure(n, x, info);
}

void alloc_sharpe_ratio_solve(int n, const double* Q, const double* mu, int meq, int mineq,
                              const double* A, const double* b, const double* lb, const double* ub,
                              double rf, int* iw, double* rw, double* x, int& info) {
  SolveSummary summary;
  alloc_sharpe_ratio_solve(n, Q, mu, meq, mineq, A, b, lb, ub, rf, iw, rw, x, info, summary);
}

}  // namespace zva::analytics
