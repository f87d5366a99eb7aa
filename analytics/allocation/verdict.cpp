#include "analytics/allocation/verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "analytics/allocation/multiplier_fit.h"
#include "analytics/allocation/row_measure.h"
#include "toolkit/machine.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

using namespace verdict_fit;

namespace {

using toolkit::Carver;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Largest scaled violation; with states, marks the active rows (state 0) and
// bounds (kLower, kUpper, kFixed), the others -1 and kNoBound. Feasibility
// measures a row as every check of the models does (measure_row: its size
// max(1, |b|, sum |a_i x_i|), long double where the double sums overflow) and
// a bound against max(1, |bound|); activity, which lets a constraint carry a
// multiplier, is relative to the point's own scale X = max_j |x_j|: a row
// whose slack exceeds the tolerance times max(|b|, sum |a_i x_i|,
// X max_i |a_i|), or a bound farther than the tolerance times max(X, |bound|),
// is not active. Problems scaled by t thus keep their active sets (a weight of
// 5e-9 beside a budget of 1e-8 is clear of its bound 0).
double scaled_violation(const JudgedPoint& d, int* row_state, int* bound_state) {
  double worst = 0.0;
  double scale = 0.0;
  for (int i = 0; i < d.n; ++i) {
    if (!std::isfinite(d.x[i])) return kInf;
    scale = std::max(scale, std::fabs(d.x[i]));
  }
  for (int k = 0; k < d.m(); ++k) {
    if (row_state != nullptr) row_state[k] = -1;
    if (k >= d.meq && d.b[k] == kInf) continue;  // binds nothing
    const double* a = d.column(k);
    const RowMeasure row = measure_row(d.n, a, d.b[k], d.x, k < d.meq ? 0 : 1);
    worst = std::max(worst, row.excess);
    const double own = std::max(row.own_size, scale * max_abs(d.n, a));
    if (row_state != nullptr &&
        (k < d.meq || row.residual >= -kVerdictFeasibilityTolerance * own)) {
      row_state[k] = 0;
    }
  }
  for (int i = 0; i < d.n; ++i) {
    int state = kNoBound;
    if (d.lower_present(i)) {
      worst = std::max(worst, ratio(d.lb[i] - d.x[i], std::max(1.0, std::fabs(d.lb[i]))));
      const double own = std::max(scale, std::fabs(d.lb[i]));
      if (d.x[i] - d.lb[i] <= kVerdictFeasibilityTolerance * own) state |= kLower;
    }
    if (d.upper_present(i)) {
      worst = std::max(worst, ratio(d.x[i] - d.ub[i], std::max(1.0, std::fabs(d.ub[i]))));
      const double own = std::max(scale, std::fabs(d.ub[i]));
      if (d.ub[i] - d.x[i] <= kVerdictFeasibilityTolerance * own) state |= kUpper;
    }
    if (bound_state != nullptr) bound_state[i] = state;
  }
  return worst;
}

}  // namespace

void qp_verdict_workspace_size(int n, int meq, int mineq, std::int64_t& int_length,
                               std::int64_t& real_length) {
  toolkit::measure_layout([&](auto& iw, auto& rw) { verdict_layout(n, meq, mineq, iw, rw); },
                          int_length, real_length);
}

Verdict feasibility_verdict(int n, int meq, int mineq, const double* A, const double* b,
                            const double* lb, const double* ub, const double* x,
                            VerdictMeasures* measures) {
  // The caller's bounds as written: every finite one counts, also beyond the
  // magnitude the solver takes for an absent bound.
  const JudgedPoint d{
      n, meq, mineq, nullptr, nullptr, A, b, lb, ub, x, std::numeric_limits<double>::infinity()};
  const double worst = scaled_violation(d, nullptr, nullptr);
  if (measures != nullptr) *measures = {worst, 0.0};
  return worst <= kVerdictFeasibilityTolerance ? Verdict::kFeasible : Verdict::kInfeasible;
}

Verdict qp_verdict(int n, const double* H, const double* c, int meq, int mineq, const double* A,
                   const double* b, const double* lb, const double* ub, const double* x, int* iw,
                   double* rw, VerdictMeasures* measures) {
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  const auto s = verdict_layout(n, meq, mineq, ic, rc);
  const JudgedPoint d{
      n, meq, mineq, H, c, A, b, lb, ub, x, std::sqrt(toolkit::overflow_threshold())};
  VerdictMeasures m;
  m.infeasibility = scaled_violation(d, s.row_state, s.bound_state);
  if (!(m.infeasibility <= kVerdictFeasibilityTolerance)) {
    if (measures != nullptr) *measures = m;
    return Verdict::kInfeasible;
  }
  const FitMeasures fit = fit_multipliers(d, s);
  m.stationarity = fit.stationarity;
  m.complementarity = fit.complementarity;
  if (measures != nullptr) *measures = m;
  return m.stationarity <= kVerdictStationarityTolerance &&
                 m.complementarity <= kVerdictComplementarityTolerance
             ? Verdict::kOptimal
             : Verdict::kFeasible;
}

}  // namespace zva::analytics
