// Maximum Sharpe ratio by the homogenised problem in (y, kappa).
#include <cmath>
#include <cstdint>
#include <limits>

#include "analytics/allocation/allocation.h"
#include "analytics/allocation/model_frame.h"
#include "toolkit/dense.h"

namespace zva::analytics {

namespace {

using namespace frame;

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
  int_query_lengths(alloc_mv_core_workspace_size, n, size_sum(meq, 1), mineq, fi, fr);
  qp_lengths(N, size_sum(meq, 2), size_sum(mineq, size_product(2, n)), qi, qr);
  verdict_lengths(N, size_sum(meq, 2), size_sum(mineq, size_product(2, n)), vi, vr);
  s.solver = rw.take(std::max({pd_work_length(n), fr, qr, size_product(2, size_sum(m, 1)), vr,
                               dependence_work_length(N, h)}));
  iw.take(std::max({n, fi, qi, vi, h}));
  return s;
}

}  // namespace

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
  double room_unit = 1.0;        // of the shifted weights y' (scaling.h)
  bool kappa_above_one = false;  // the return row's right side is the largest excess
};

// The budget beside the caller's rows and the long-only bounds, in segments of
// their own: [1 | A], [1; b] and max(lb, 0). The feasibility step solves on
// them, and the weights are settled and judged against them. False when
// max(lb, 0) > ub for some weight: no long-only portfolio exists.
bool build_budget_rows(const SharpeModel& m) {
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
  return long_only_room;
}

// Feasibility step: some long-only budget portfolio within the caller's rows
// and bounds (build_budget_rows) earns more than rf + kReturnMargin (the
// homogenised problem has y >= 0, so a short position cannot count here), and
// the point found shows at least half that margin once its weights are held to
// those bounds, not only within the solver's tolerance: a point that bends the
// bounds by 1e-11 can earn the margin where no portfolio earns above rf.
// Otherwise no portfolio the model can return beats rf: false, whatever the
// bounds below zero allow. x receives the step's point.
bool long_only_excess(const SharpeModel& m, double* x) {
  const auto& s = m.s;
  const int n = m.n;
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
  m.room_unit = room_unit(n, m.lb);
  if (m.room_unit != 1.0) {
    toolkit::vector_fill(n, s.units, m.room_unit);
    scale_shifted_weights(n, m.meq_h + m.mineq_h, s.units, s.H, s.A);
  }
  asset_units(n, m.lb, m.ub, m.room_unit, s.units);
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
    x[j] = sharpe_weight(s.y[j], kappa, m.room_unit, m.lb[j], m.ub[j]);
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
      n, sharpe_rules(m.room_unit == 1.0), s.budget_lb, m.ub, nullptr, true, budget_rows, RowSet{},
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
          const bool own = w[i] == sharpe_weight(s.y[i], kappa, m.room_unit, m.lb[i], m.ub[i]);
          z[i] = own ? s.y[i] / s.units[i]
                     : homogenised_weight(w[i], kappa, m.room_unit * s.units[i], m.lb[i], m.ub[i]);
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
  sum.scale.objective_shift = scale_objective(n, s.Qs, nullptr);
  if (!build_budget_rows(m) || !long_only_excess(m, x) || !build_homogenised(m)) {
    info = kSolutionViolates;
    return;
  }
  solve_away_from_the_apex(m, sum);
  if (needs_rescale(m, sum.solver)) {
    sum.scale.kappa_rescale = m.s.y[n];
    rescale_homogenised(n, m.meq_h + m.mineq_h, m.s.y[n], m.s.b, m.s.lower);
    solve_homogenised(m, sum.solver);
    sum.path = SolvePath::kRescaled;
  }
  sum.scale.room_unit = m.room_unit;
  sharpe_weights(m, x, sum);
  info = export_code(sum, sharpe_rules(m.room_unit == 1.0));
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

void alloc_sharpe_ratio_workspace_size(int n, int meq, int mineq, std::int64_t& iw,
                                       std::int64_t& rw) {
  toolkit::measure_layout([&](auto& i, auto& r) { sharpe_layout(n, meq, mineq, i, r); }, iw, rw);
}

}  // namespace zva::analytics
