#include "analytics/allocation/qp_builders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "toolkit/blas_lapack.h"
#include "toolkit/dense.h"
#include "toolkit/machine.h"
#include "toolkit/reductions.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

namespace {

// Column k (1-based) of a column-major matrix with leading dimension ld.
double* column(double* A, int ld, std::int64_t k) { return A + (k - 1) * std::int64_t{ld}; }
const double* column(const double* A, int ld, std::int64_t k) {
  return A + (k - 1) * std::int64_t{ld};
}

// A' := [A | ...]: the caller's m columns first, b' := [b; ...] likewise.
void copy_caller_constraints(int n, int m, const double* A, const double* b, double* A_out,
                             double* b_out) {
  toolkit::matrix_copy(n, m, A, A_out);
  toolkit::vector_copy(m, b, b_out);
}

// Column k := alpha * x (n entries).
void set_scaled_column(int n, const double* x, double alpha, double* A, int k) {
  double* const col = column(A, n, k);
  for (int i = 0; i < n; ++i) col[i] = alpha * x[i];
}

// Column k := alpha * 1 (n entries).
void set_constant_column(int n, double alpha, double* A, int k) {
  toolkit::vector_fill(n, column(A, n, k), alpha);
}

// Column k of the (n + 1)-row homogenised matrix := (a; last).
void set_homogenised_column(int n, const double* a, double last, double* A, int k) {
  double* const col = column(A, n + 1, k);
  toolkit::vector_copy(n, a, col);
  col[n] = last;
}

// Column k of the (n + 1)-row homogenised matrix := (sign * e_j; last).
void set_bound_column(int n, int j, double sign, double last, double* A, int k) {
  double* const col = column(A, n + 1, k);
  toolkit::vector_fill(n, col, 0.0);
  col[j - 1] = sign;
  col[n] = last;
}

// A bound is present for the solver only within sqrt of the largest double; a
// NaN bound is absent as well.
bool lower_present(double lb, double limit) { return lb >= -limit; }
bool upper_present(double ub, double limit) { return ub <= limit; }

// Relation of two columns of unit length: 1 equal, -1 opposite, 0 neither.
int direction_relation(int n, const double* a, const double* c) {
  bool same = true;
  bool opposite = true;
  for (int i = 0; i < n && (same || opposite); ++i) {
    same = same && std::fabs(a[i] - c[i]) <= kParallelTolerance;
    opposite = opposite && std::fabs(a[i] + c[i]) <= kParallelTolerance;
  }
  return same ? 1 : (opposite ? -1 : 0);
}

// u and v agree within kParallelTolerance relative to the larger of 1, |u|, |v|.
bool nearly_equal(double u, double v) {
  // An infinite side equals only itself: inf <= tol * inf would make a row
  // a'x = inf (or <= -inf), which no point meets, a repeat of a finite one.
  if (!std::isfinite(u) || !std::isfinite(v)) return u == v;
  return std::fabs(u - v) <=
         kParallelTolerance * std::fmax(1.0, std::fmax(std::fabs(u), std::fabs(v)));
}

bool is_zero_column(int n, const double* a) {
  for (int i = 0; i < n; ++i) {
    if (a[i] != 0.0) return false;
  }
  return true;
}

// Largest value of a'x over lb <= x <= ub (+inf when a bound it needs is absent).
double largest_over_bounds(int n, const double* a, const double* lb, const double* ub,
                           double limit) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    if (a[i] > 0.0) {
      if (!upper_present(ub[i], limit)) return kInf;
      sum += a[i] * ub[i];
    } else if (a[i] < 0.0) {
      if (!lower_present(lb[i], limit)) return kInf;
      sum += a[i] * lb[i];
    }
  }
  return sum;
}

// Column and right-hand side `to` := those of `from` (0-based).
void move_constraint(int n, double* A, double* b, int from, int to) {
  if (from == to) return;
  toolkit::vector_copy(n, A + std::int64_t{from} * n, A + std::int64_t{to} * n);
  b[to] = b[from];
}

void swap_constraints(int n, double* A, double* b, int j, int k) {
  if (j == k) return;
  double* const aj = A + std::int64_t{j} * n;
  double* const ak = A + std::int64_t{k} * n;
  for (int i = 0; i < n; ++i) std::swap(aj[i], ak[i]);
  std::swap(b[j], b[k]);
}

}  // namespace

void build_it_problem(int n, double rb, const double* r, const double* s, double d, int meq,
                      int mineq, const double* A, const double* b, int& meq_out, int& mineq_out,
                      double* A_out, double* b_out, double* c) {
  const int m = meq + mineq;
  meq_out = meq;
  mineq_out = mineq + 1;
  for (int i = 0; i < n; ++i) c[i] = -s[i];
  copy_caller_constraints(n, m, A, b, A_out, b_out);
  set_scaled_column(n, r, -1.0, A_out, m + 1);
  b_out[m] = -(d + rb);
}

void build_mv_problem(int n, const double* mu, double target, int meq, int mineq, const double* A,
                      const double* b, int& meq_out, int& mineq_out, double* A_out, double* b_out,
                      double* c) {
  const int m = meq + mineq;
  meq_out = meq;
  mineq_out = mineq + 1;
  toolkit::vector_fill(n, c, 0.0);
  copy_caller_constraints(n, m, A, b, A_out, b_out);
  set_scaled_column(n, mu, -1.0, A_out, m + 1);
  b_out[m] = -target;
}

void condition_constraints(int n, int& meq, int& mineq, double* A, double* b, const double* lb,
                           const double* ub) {
  const double limit = std::sqrt(toolkit::overflow_threshold());
  const int m = meq + mineq;
  auto col = [&](int k) { return A + std::int64_t{k} * n; };
  for (int k = 0; k < m; ++k) {
    const double length = blas::dnrm2(n, col(k), 1);
    if (length > 0.0 && std::isfinite(length)) {
      for (int i = 0; i < n; ++i) col(k)[i] /= length;
      b[k] /= length;
    }
  }
  // Equalities, kept in [0, e).
  int e = 0;
  for (int k = 0; k < meq; ++k) {
    bool repeats = is_zero_column(n, col(k)) && b[k] == 0.0;
    for (int j = 0; j < e && !repeats; ++j) {
      const int rel = direction_relation(n, col(j), col(k));
      repeats = rel != 0 && nearly_equal(b[j], rel * b[k]);
    }
    if (!repeats) move_constraint(n, A, b, k, e++);
  }
  // Inequalities, kept in [e, w); an inequality turned equality swaps places
  // with the first kept inequality and the equality block grows by one.
  int w = e;
  for (int k = meq; k < m; ++k) {
    bool drop = largest_over_bounds(n, col(k), lb, ub, limit) <= b[k];
    bool zero = is_zero_column(n, col(k));
    for (int j = 0; j < e && !drop && !zero; ++j) {
      const int rel = direction_relation(n, col(j), col(k));
      if (rel == 0) continue;
      // Along equality j: a_k'x = rel b_j everywhere on it.
      if (rel * b[j] <= b[k] || nearly_equal(rel * b[j], b[k])) drop = true;
      break;
    }
    for (int j = e; j < w && !drop && !zero; ++j) {
      const int rel = direction_relation(n, col(j), col(k));
      if (rel == 1) {
        b[j] = std::fmin(b[j], b[k]);
        drop = true;
      } else if (rel == -1 && nearly_equal(b[j], -b[k])) {
        b[j] = 0.5 * (b[j] - b[k]);
        swap_constraints(n, A, b, j, e++);
        drop = true;
      }
    }
    if (!drop) move_constraint(n, A, b, k, w++);
  }
  meq = e;
  mineq = w - e;
}

std::int64_t dependence_work_length(std::int64_t n, std::int64_t meq) {
  using toolkit::size_product;
  using toolkit::size_sum;
  return size_sum(size_sum(size_product(n, meq), std::min(n, meq)),
                  size_sum(size_product(3, meq), 1));
}

bool drop_dependent_equalities(int n, int& meq, int mineq, double* A, double* b, double* work,
                               int* iwork) {
  const std::int64_t count = std::int64_t{n} * meq;
  if (meq == 0 || !toolkit::all_finite(count, A) || !toolkit::all_finite(meq, b)) {
    return true;
  }
  // W := A_eq = Q R P' with |R_11| >= |R_22| >= ...; the columns pivoted after
  // the rank r are combinations of the first r.
  double* const W = work;
  double* const tau = W + count;
  double* const scratch = tau + std::min(n, meq);
  const int lwork = 3 * meq + 1;
  toolkit::matrix_copy(n, meq, A, W);
  std::fill(iwork, iwork + meq, 0);
  int info = 0;
  lapack::dgeqp3(n, meq, W, n, iwork, tau, scratch, lwork, info);
  if (info != 0) return true;
  auto R = [&](int i, int j) { return W[i + std::int64_t{j} * n]; };
  const double tolerance = kEqualityRankTolerance * std::max(n, meq) * std::fabs(R(0, 0));
  int rank = 0;
  while (rank < std::min(n, meq) && std::fabs(R(rank, rank)) > tolerance) ++rank;
  if (rank == meq) return true;
  // A dependent column a_j = sum_i c_i a_(p_i) over the first r pivots, with
  // R_11 c = R_12 e_j; its right-hand side must agree with sum_i c_i b_(p_i)
  // to the solution tolerance of their size, or no point meets the rows.
  double* const c = scratch;
  for (int p = rank; p < meq; ++p) {
    for (int i = rank - 1; i >= 0; --i) {
      double t = R(i, p);
      for (int l = i + 1; l < rank; ++l) t -= R(i, l) * c[l];
      c[i] = t / R(i, i);
    }
    double predicted = 0.0, size = std::fabs(b[iwork[p] - 1]);
    for (int i = 0; i < rank; ++i) {
      predicted += c[i] * b[iwork[i] - 1];
      size += std::fabs(c[i] * b[iwork[i] - 1]);
    }
    if (!(std::fabs(b[iwork[p] - 1] - predicted) <= kSolutionTolerance * std::fmax(1.0, size))) {
      return false;
    }
  }
  // Keep the independent columns in their order, then the inequalities.
  std::sort(iwork + rank, iwork + meq);
  int e = 0;
  int next = rank;
  for (int k = 0; k < meq; ++k) {
    if (next < meq && iwork[next] - 1 == k) {
      ++next;
      continue;
    }
    move_constraint(n, A, b, k, e++);
  }
  for (int k = meq; k < meq + mineq; ++k) move_constraint(n, A, b, k, e + (k - meq));
  meq = e;
  return true;
}

void build_mv_problem_alt(int n, const double* mu, double target, int meq, int mineq,
                          const double* A, const double* b, int& meq_out, int& mineq_out,
                          double* A_out, double* b_out, double* c) {
  build_mv_problem(n, mu, target, meq, mineq, A, b, meq_out, mineq_out, A_out, b_out, c);
}

void build_sharpe_problem(int n, const double* mu, double rf, int meq, int mineq, const double* A,
                          const double* b, const double* lb, const double* ub, int& meq_out,
                          int& mineq_out, double* A_out, double* b_out) {
  const double limit = std::sqrt(toolkit::overflow_threshold());
  int k = 0;
  double* const budget = column(A_out, n + 1, ++k);
  toolkit::vector_fill(n, budget, 1.0);
  budget[n] = -1.0;
  b_out[k - 1] = 0.0;
  set_homogenised_column(n, mu, -rf, A_out, ++k);
  b_out[k - 1] = 1.0;
  // The caller's rows, equalities and then inequalities, a'y - b kappa (= or <=) 0.
  // An inequality with b = +inf binds nothing: homogenised it would put an
  // infinity into the row of kappa.
  for (int row = 1; row <= meq + mineq; ++row) {
    if (row > meq && b[row - 1] == std::numeric_limits<double>::infinity()) continue;
    set_homogenised_column(n, column(A, n, row), -b[row - 1], A_out, ++k);
    b_out[k - 1] = 0.0;
  }
  for (int j = 1; j <= n; ++j) {
    if (!lower_present(lb[j - 1], limit)) continue;
    set_bound_column(n, j, -1.0, lb[j - 1], A_out, ++k);
    b_out[k - 1] = 0.0;
  }
  for (int j = 1; j <= n; ++j) {
    if (!upper_present(ub[j - 1], limit)) continue;
    set_bound_column(n, j, 1.0, -ub[j - 1], A_out, ++k);
    b_out[k - 1] = 0.0;
  }
  meq_out = 2 + meq;
  mineq_out = k - meq_out;
}

void build_phase1_problem(int n, const double* lb, const double* ub, int meq, int mineq,
                          const double* A, int ldN, double* lb1, double* ub1, double* A1,
                          double* H1, double* c1, int& info) {
  const int m = meq + mineq;
  toolkit::matrix_fill(ldN, ldN, H1, 0.0);
  toolkit::vector_fill(ldN, c1, 0.0);
  c1[ldN - 1] = 1.0;
  toolkit::matrix_fill(ldN, m, A1, 0.0);
  toolkit::matrix_copy_block(n, m, n, m, A, 1, 1, ldN, m, A1, 1, 1, info);
  toolkit::vector_copy(n, lb, lb1);
  lb1[ldN - 1] = -1.0;
  toolkit::vector_copy(n, ub, ub1);
  ub1[ldN - 1] = kLargeBound;
  if (info < 0) info = kPhase1SetupFailed;
}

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
RowMeasure measure_from(Real value, Real terms, Real b, int sense, double floor = 1.0) {
  Real r = value - b;
  if (sense == 0) r = std::fabs(r);
  if (sense < 0) r = -r;
  const Real own = std::fmax(std::fabs(b), terms);
  RowMeasure m{static_cast<double>(r), static_cast<double>(own), 0.0};
  if (std::isnan(r)) {
    m.excess = std::numeric_limits<double>::infinity();
  } else if (r > 0) {
    // A size that is not finite (an infinite b) measures nothing: 1 instead.
    const Real size = std::fmax(Real(floor), own);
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

RowMeasure measure_row(int n, const double* a, double b, const double* x, int sense, double floor) {
  double value = 0.0, terms = 0.0;
  sums(n, a, x, value, terms);
  if (std::isfinite(value) && std::isfinite(terms)) {
    return measure_from(value, terms, b, sense, floor);
  }
  return measure_row_wide(n, a, b, x, sense, floor);
}

RowMeasure measure_row_wide(int n, const double* a, long double b, const double* x, int sense,
                            double floor) {
  long double value = 0.0L, terms = 0.0L;
  sums(n, a, x, value, terms);
  return measure_from(value, terms, b, sense, floor);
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

namespace {

// The sense of row k of `rows` as measure_row takes it: 0 an equality, 1 at
// most, -1 at least (an inequality of sign -1).
int sense_of(const RowSet& rows, int k) { return k < rows.meq ? 0 : rows.sign > 0 ? 1 : -1; }

// Row k of `rows` at the value a'x and terms sum_i |a_i x_i|: holds within
// kSolutionTolerance of its size (an inequality with b = +inf at most, or
// -inf at least, binds nothing: its residual is -inf).
bool row_met(const RowSet& rows, int k, double value, double terms) {
  return measure_row(value, terms, rows.b[k], sense_of(rows, k)).excess <= kSolutionTolerance;
}

int row_count(const RowSet& rows) { return rows.meq + rows.mineq; }

const double* row_normal(const RowSet& rows, int n, int k) { return rows.A + std::int64_t{k} * n; }

}  // namespace

bool rows_hold(int n, const double* x, const RowSet& rows) {
  for (int k = 0; k < row_count(rows); ++k) {
    const RowMeasure m = measure_row(n, row_normal(rows, n, k), rows.b[k], x, sense_of(rows, k));
    if (!(m.excess <= kSolutionTolerance)) return false;
  }
  return true;
}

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
      sums(n, row_normal(*sets[set], n, k), x, value[r], terms[r]);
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

void confirm_limited_solution(int n, const double* x, int meq, int mineq, const double* A,
                              const double* b, const double* lb, const double* ub, double* work,
                              int& info) {
  if (info <= 0) return;
  int check = 0;
  check_qp_solution(n, x, meq, mineq, A, b, lb, ub, work, check);
  if (check != 0) info = kSolutionViolates;
}

void build_mv_cash_problem(int n, const double* mu, double l, double r, int meq, int mineq,
                           const double* A, const double* b, double lo, double hi, int& meq_out,
                           int& mineq_out, double* A_out, double* b_out, double* c) {
  const int m = meq + mineq;
  toolkit::vector_fill(n, c, 0.0);
  // Column l - mu with right side l - r: mu'x + l (1 - sum x) >= r.
  auto return_column = [&](int k) {
    double* const col = column(A_out, n, k);
    for (int i = 0; i < n; ++i) col[i] = l - mu[i];
    b_out[k - 1] = l - r;
  };
  if (std::fabs(hi - lo) < kFixedCashWidth) {
    meq_out = meq + 1;
    mineq_out = mineq + 1;
    set_constant_column(n, 1.0, A_out, 1);
    b_out[0] = 1.0 - lo;
    copy_caller_constraints(n, m, A, b, column(A_out, n, 2), b_out + 1);
    return_column(m + 2);
    return;
  }
  meq_out = meq;
  mineq_out = mineq + 3;
  copy_caller_constraints(n, m, A, b, A_out, b_out);
  return_column(m + 1);
  set_constant_column(n, 1.0, A_out, m + 2);
  b_out[m + 1] = 1.0 - lo;
  set_constant_column(n, -1.0, A_out, m + 3);
  b_out[m + 2] = hi - 1.0;
}

void build_utility_cash_problem(int n, const double* mu, double q, int meq, int mineq,
                                const double* A, const double* b, double lo, double hi,
                                int& meq_out, int& mineq_out, double* A_out, double* b_out,
                                double* c) {
  const int m = meq + mineq;
  toolkit::vector_add_scalar(n, mu, -q, c);
  toolkit::vector_scale_copy(n, c, -1.0, c);
  if (std::fabs(hi - lo) < kFixedCashWidth) {
    meq_out = meq + 1;
    mineq_out = mineq;
    set_constant_column(n, 1.0, A_out, 1);
    b_out[0] = 1.0 - lo;
    copy_caller_constraints(n, m, A, b, column(A_out, n, 2), b_out + 1);
    return;
  }
  meq_out = meq;
  mineq_out = mineq + 2;
  copy_caller_constraints(n, m, A, b, A_out, b_out);
  set_constant_column(n, 1.0, A_out, m + 1);
  b_out[m] = 1.0 - lo;
  set_constant_column(n, -1.0, A_out, m + 2);
  b_out[m + 1] = hi - 1.0;
}

void build_it_cash_problem(int n, double rb, const double* r, const double* s, double d, int meq,
                           int mineq, const double* A, const double* b, double lo, double hi,
                           int& meq_out, int& mineq_out, double* A_out, double* b_out, double* c) {
  // The index-tracking problem ((-d) - rb equals -(d + rb): rounding is
  // symmetric), then the cash range.
  build_it_problem(n, rb, r, s, d, meq, mineq, A, b, meq_out, mineq_out, A_out, b_out, c);
  const int m = meq + mineq;
  mineq_out += 2;
  set_constant_column(n, 1.0, A_out, m + 2);
  b_out[m + 1] = (1.0 - lo) + kSolutionTolerance;
  set_constant_column(n, -1.0, A_out, m + 3);
  b_out[m + 2] = (hi - 1.0) + kSolutionTolerance;
}

void build_deviation_constraints(int n, int meq, int mineq, const double* A, const double* b,
                                 const double* w0, int& meq_out, int& mineq_out, double* A_out,
                                 double* b_out, int& info) {
  const int m = meq + mineq;
  const int rows = 2 * n;
  info = 0;
  meq_out = meq;
  mineq_out = mineq + 2 * n;
  toolkit::matrix_fill(rows, m + 2 * n, A_out, 0.0);
  for (int k = 1; k <= m; ++k) toolkit::vector_copy(n, column(A, n, k), column(A_out, rows, k));
  toolkit::vector_copy(m, b, b_out);
  for (int i = 1; i <= n; ++i) {
    // x_i - t_i <= w0_i
    double* const up = column(A_out, rows, m + i);
    up[i - 1] = 1.0;
    up[n + i - 1] = -1.0;
    b_out[m + i - 1] = w0[i - 1];
    // -x_i - t_i <= -w0_i
    double* const down = column(A_out, rows, m + n + i);
    down[i - 1] = -1.0;
    down[n + i - 1] = -1.0;
    b_out[m + n + i - 1] = -w0[i - 1];
  }
}

void build_deviation_hessian(int n, const double* Q, double p, const double* v, double* H_out,
                             int& info) {
  const int rows = 2 * n;
  info = 0;
  toolkit::matrix_fill(rows, rows, H_out, 0.0);
  for (int j = 1; j <= n; ++j) toolkit::vector_copy(n, column(Q, n, j), column(H_out, rows, j));
  const double p2 = p * p;
  for (int i = 1; i <= n; ++i) {
    H_out[toolkit::at(rows, n + i, n + i)] = p2 * (v[i - 1] * v[i - 1]);
  }
}

void build_homogenised_problem(int n, const double* mu, int meq, int mineq, const double* A,
                               const double* b, const double* lb, const double* ub, int& meq_out,
                               int& mineq_out, double* A_out, double* b_out) {
  const int h = meq + 1 + 2 * n + mineq;
  meq_out = meq + 1;
  mineq_out = mineq + 2 * n;
  toolkit::vector_fill(h, b_out, 0.0);
  int k = 0;
  for (int row = 1; row <= meq; ++row) {
    set_homogenised_column(n, column(A, n, row), -b[row - 1], A_out, ++k);
  }
  set_homogenised_column(n, mu, 0.0, A_out, ++k);
  b_out[k - 1] = 1.0;
  for (int j = 1; j <= n; ++j) set_bound_column(n, j, -1.0, lb[j - 1], A_out, ++k);
  for (int j = 1; j <= n; ++j) set_bound_column(n, j, 1.0, -ub[j - 1], A_out, ++k);
  for (int row = meq + 1; row <= meq + mineq; ++row) {
    set_homogenised_column(n, column(A, n, row), -b[row - 1], A_out, ++k);
  }
}

}  // namespace zva::analytics
