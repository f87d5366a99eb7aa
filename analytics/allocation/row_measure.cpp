#include "analytics/allocation/row_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "analytics/allocation/qp_builders.h"
#include "toolkit/dense.h"

namespace zva::analytics {

namespace {

// Long double holds every product of two doubles and their sums over any row
// the models take (its exponent range is at least twice double's), so the
// sums of a row whose double sums overflowed come out finite there.
static_assert(std::numeric_limits<long double>::max_exponent >=
                      2 * std::numeric_limits<double>::max_exponent + 32 &&
                  std::numeric_limits<long double>::min_exponent <=
                      2 * std::numeric_limits<double>::min_exponent -
                          2 * std::numeric_limits<double>::digits,
              "long double must hold every product of two doubles");

template <class Real>
RowMeasure measure_from(Real value, Real terms, Real b, int sense, double least_size = 1.0) {
  Real r = value - b;
  if (sense == 0) r = std::fabs(r);
  if (sense < 0) r = -r;
  const Real own = std::fmax(std::fabs(b), terms);
  RowMeasure m{static_cast<double>(r), static_cast<double>(own), 0.0};
  if (std::isnan(r)) {
    m.excess = std::numeric_limits<double>::infinity();
  } else if (r > 0) {
    // A size that is not finite (an infinite b) measures nothing: 1 instead.
    const Real size = std::fmax(Real(least_size), own);
    m.excess = static_cast<double>(std::isfinite(size) ? r / size : r);
  }
  return m;
}

template <class Real>
void sums(int n, const double* a, const double* x, Real& value, Real& terms) {
  value = terms = 0;
  for (int i = 0; i < n; ++i) {
    const Real t = static_cast<Real>(a[i]) * x[i];
    value += t;
    terms += std::fabs(t);
  }
}

}  // namespace

RowMeasure measure_row(double value, double terms, double b, int sense) {
  return measure_from(value, terms, b, sense);
}

RowMeasure measure_row(int n, const double* a, double b, const double* x, int sense,
                       double least_size) {
  double value = 0.0, terms = 0.0;
  sums(n, a, x, value, terms);
  if (std::isfinite(value) && std::isfinite(terms)) {
    return measure_from(value, terms, b, sense, least_size);
  }
  return measure_row_wide(n, a, b, x, sense, least_size);
}

RowMeasure measure_row_wide(int n, const double* a, long double b, const double* x, int sense,
                            double least_size) {
  long double value = 0.0L, terms = 0.0L;
  sums(n, a, x, value, terms);
  return measure_from(value, terms, b, sense, least_size);
}

void check_qp_solution(int n, const double* x, int meq, int mineq, const double* A, const double* b,
                       const double* lb, const double* ub, double* work, int& info,
                       RowTolerance rows) {
  constexpr double kPlus = kSolutionTolerance;
  const int m = meq + mineq;
  info = 0;
  toolkit::transpose_times_vector(n, m, A, x, work);
  // A value that is not finite from finite weights is an overflow of some
  // product a_i x_i, which can hide a violation: such a row is measured
  // again in long double. A NaN weight still never fails a comparison.
  bool x_finite = true;
  for (int i = 0; i < n && x_finite; ++i) x_finite = std::isfinite(x[i]);
  // Violation r of row k (0-based) beyond its tolerance; the row is measured
  // in full only when it fails the absolute test.
  auto exceeds = [&](int k, double r) {
    const double* a = A + std::int64_t{k} * n;
    if (x_finite && !std::isfinite(work[k])) {
      return measure_row_wide(n, a, b[k], x, k < meq ? 0 : 1).excess > kPlus;
    }
    if (!(r > kPlus)) return false;
    return rows == RowTolerance::kAbsolute ||
           measure_row(n, a, b[k], x, k < meq ? 0 : 1).excess > kPlus;
  };
  for (int k = 0; k < meq; ++k) {
    const double r = work[k] - b[k];
    if (exceeds(k, r) || exceeds(k, -r)) {
      info = kSolutionViolates;
      return;
    }
  }
  for (int k = meq; k < m; ++k) {
    if (exceeds(k, work[k] - b[k])) {
      info = kSolutionViolates;
      return;
    }
  }
  for (int i = 0; i < n; ++i) {
    if (lb[i] > x[i] + kPlus || x[i] - kPlus > ub[i]) {
      info = kSolutionViolates;
      return;
    }
  }
}

bool row_met(const RowSet& rows, int k, double value, double terms) {
  return measure_row(value, terms, rows.b[k], row_sense(rows, k)).excess <= kSolutionTolerance;
}

void row_sums(int n, const double* a, const double* x, double& value, double& terms) {
  sums(n, a, x, value, terms);
}

bool rows_hold(int n, const double* x, const RowSet& rows) {
  for (int k = 0; k < row_count(rows); ++k) {
    const RowMeasure m = measure_row(n, row_normal(rows, n, k), rows.b[k], x, row_sense(rows, k));
    if (!(m.excess <= kSolutionTolerance)) return false;
  }
  return true;
}

void confirm_limited_solution(int n, const double* x, int meq, int mineq, const double* A,
                              const double* b, const double* lb, const double* ub, double* work,
                              int& info) {
  if (info <= 0) return;
  int check = 0;
  check_qp_solution(n, x, meq, mineq, A, b, lb, ub, work, check);
  if (check != 0) info = kSolutionViolates;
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
double rounding_size(int n, const double* a, const double* lb, const double* ub, const double* x,
                     double scale) {
  double largest = 0.0;
  for (int i = 0; i < n; ++i) {
    if (a[i] != 0.0 && x[i] != lb[i] && x[i] != ub[i]) {
      largest = std::fmax(largest, std::fabs(a[i]));
    }
  }
  return scale * largest;
}

// Every row and the required return in the caller's units, where the caller
// posed them: the answer holds at every row's own scale.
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
    const double least = rounding_size(n, a, lb, ub, x, scale);
    keep(k, measure_row(n, a, b[k], x, k < meq ? 0 : 1, least).excess);
  }
  const double least = rounding_size(n, returns, lb, ub, x, scale);
  keep(meq + mineq, measure_row_wide(n, returns, required, x, -1, least).excess);
}

}  // namespace zva::analytics
