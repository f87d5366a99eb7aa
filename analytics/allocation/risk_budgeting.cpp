#include "analytics/allocation/risk_budgeting.h"

#include <cmath>

#include "toolkit/dense.h"
#include "toolkit/products.h"
#include "toolkit/psd.h"
#include "toolkit/reductions.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

namespace {

// Above this Newton decrement the step is damped by 1 / (1 + decrement).
constexpr double kDampingThreshold = 0.3628676905397654;
// A step shorter than this (Euclidean) ends the iteration.
constexpr double kStepTolerance = 1e-6;
constexpr int kMaxIterations = 100;
// Halvings of one step before it is given up as unable to stay inside y > 0.
constexpr int kMaxHalvings = 60;

struct Segments {
  double* trial;
  double* value;
  double* gradient;
  double* hessian;
  double* inverse_work;
  double* inverse;
  double* step;
  double* budgets;  // the budgets scaled to sum 1
  int* check_work;
  int* pivots;
};

template <class I, class R>
Segments layout(int n, toolkit::Carver<I>& iw, toolkit::Carver<R>& rw) {
  Segments s{};
  s.trial = rw.take(n);
  s.value = rw.take(1);
  s.gradient = rw.take(n);
  s.hessian = rw.take(toolkit::square(n));
  s.inverse_work = rw.take(n);
  s.inverse = rw.take(toolkit::square(n));
  s.step = rw.take(n);
  s.budgets = rw.take(n);
  s.check_work = iw.take(n);
  s.pivots = iw.take(n);
  return s;
}

// Sigma_ij / sqrt(Sigma_ii Sigma_jj), 1-based.
double correlation(int n, const double* Sigma, int i, int j) {
  return Sigma[toolkit::at(n, i, j)] /
         std::sqrt(Sigma[toolkit::at(n, i, i)] * Sigma[toolkit::at(n, j, j)]);
}

bool all_positive(int n, const double* y) {
  for (int i = 0; i < n; ++i) {
    if (!(y[i] > 0.0)) return false;  // a NaN fails too
  }
  return true;
}

}  // namespace

void risk_budgeting_workspace_size(int n, std::int64_t& liw, std::int64_t& lrw) {
  liw = 0;
  lrw = 0;
  if (n < 1) return;
  std::int64_t segments = 0;
  toolkit::measure_layout([n](auto& iw, auto& rw) { layout(n, iw, rw); }, liw, segments);
  // Before the iteration the whole real workspace is the work of the
  // positive-definiteness test; the model asks for that and one cell more.
  const std::int64_t check = toolkit::size_sum(toolkit::positive_definite_check_work_size(n), 1);
  lrw = segments < check ? check : segments;
}

void risk_budgeting_evaluate(int n, const double* Sigma, const double* b, const double* x,
                             double& F, double* g, double* H) {
  F = 0.0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      F += ((x[i - 1] * 0.5) * Sigma[toolkit::at(n, i, j)]) /
           std::sqrt(Sigma[toolkit::at(n, i, i)] * Sigma[toolkit::at(n, j, j)]) * x[j - 1];
    }
    F -= b[i - 1] * std::log(x[i - 1]);
  }
  for (int i = 1; i <= n; ++i) {
    double gi = -(b[i - 1] / x[i - 1]);
    for (int j = 1; j <= n; ++j) gi += correlation(n, Sigma, i, j) * x[j - 1];
    g[i - 1] = gi;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) H[toolkit::at(n, i, j)] = correlation(n, Sigma, i, j);
  }
  for (int i = 1; i <= n; ++i) H[toolkit::at(n, i, i)] += b[i - 1] / (x[i - 1] * x[i - 1]);
}

void risk_budgeting_solve(int n, const double* Sigma, const double* budgets, int mode, int* iw,
                          double* rw, double* x, int& info) {
  info = 0;
  if (n < 1) {
    info = kRiskBudgetingBadOrder;
    return;
  }
  for (int i = 0; i < n; ++i) {
    if (!(budgets[i] > 0.0) || !std::isfinite(budgets[i])) {
      info = kRiskBudgetingBadBudget;
      return;
    }
  }
  if (mode != 1) {
    info = kRiskBudgetingBadMode;
    return;
  }
  int check = 0;
  toolkit::positive_definite_check(n, Sigma, iw, rw, check);
  if (check != 0) {
    info = kRiskBudgetingNotPositiveDefinite;
    return;
  }

  toolkit::Carver<int> int_carver(iw);
  toolkit::Carver<double> real_carver(rw);
  const Segments s = layout(n, int_carver, real_carver);

  // Scaling the budgets to sum 1 scales y by a constant and leaves the weights
  // alone; it keeps the absolute step tolerance meaningful for any scale.
  double total = 0.0;
  toolkit::vector_sum(n, budgets, total);
  if (!std::isfinite(total)) {
    info = kRiskBudgetingBadBudget;  // the budgets overflow when summed
    return;
  }
  toolkit::vector_scale_copy(n, budgets, 1.0 / total, s.budgets);

  const double start = static_cast<double>(1.0f / static_cast<float>(n));
  toolkit::vector_fill(n, x, start);

  bool converged = false;
  for (int k = 1; k <= kMaxIterations; ++k) {
    risk_budgeting_evaluate(n, Sigma, s.budgets, x, *s.value, s.gradient, s.hessian);
    int singular = 0;
    toolkit::general_inverse(n, s.hessian, s.pivots, s.inverse_work, s.inverse, singular);
    if (singular != 0) break;
    toolkit::matrix_times_vector(n, n, s.inverse, s.gradient, s.step);
    double decrement = 0.0;
    for (int i = 0; i < n; ++i) decrement += s.step[i] * s.gradient[i];
    decrement = std::sqrt(decrement);
    double factor = decrement > kDampingThreshold ? 1.0 / (1.0 + decrement) : 1.0;
    // The barrier is only a barrier inside y > 0: halve the step until the
    // trial point stays there, so that the iteration cannot settle on a root
    // with mixed signs.
    int halvings = 0;
    for (;;) {
      for (int i = 0; i < n; ++i) s.trial[i] = x[i] - s.step[i] * factor;
      if (all_positive(n, s.trial) || halvings == kMaxHalvings) break;
      factor *= 0.5;
      ++halvings;
    }
    if (!all_positive(n, s.trial)) break;
    double distance = 0.0;
    toolkit::vector_distance_l2(n, s.trial, x, distance);
    if (distance < kStepTolerance) {
      converged = k < kMaxIterations;
      break;
    }
    toolkit::vector_copy(n, s.trial, x);
  }
  if (!converged) {
    // The last iterate, on the scale of the budgets as given.
    toolkit::vector_scale(n, x, std::sqrt(total));
    info = kRiskBudgetingNoConvergence;
    return;
  }

  for (int i = 1; i <= n; ++i) x[i - 1] /= std::sqrt(Sigma[toolkit::at(n, i, i)]);
  double sum = 0.0;
  toolkit::vector_sum(n, x, sum);
  toolkit::vector_scale(n, x, 1.0 / sum);
}

}  // namespace zva::analytics
