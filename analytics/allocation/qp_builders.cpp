/*
 * Each public builder writes one constraint column per row into a column-major output matrix, with
 * its right side in b_out, and sets meq_out and mineq_out to match; the file-local helpers fill
 * single columns addressed by 1-based index. Index tracking and mean-variance copy the caller's
 * columns and append one return row. The cash variants add constant columns that bound sum x. The
 * Sharpe and homogenised builders use n + 1 rows for (y, kappa), and the deviation builders double
 * the variables to (x, t).
 */
#include "analytics/allocation/qp_builders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "analytics/allocation/row_conditioning.h"
#include "toolkit/blas_lapack.h"
#include "toolkit/dense.h"
#include "toolkit/machine.h"
#include "toolkit/reductions.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

namespace {

// Column k (1-based) of a column-major matrix with leading dimension ld.
double* column(double* A, int ld, std::int64_t k) { return A + (k - 1) * std::int64_t{ld}; }
// The offset is taken in 64 bits so that (k - 1) * ld cannot overflow int for large matrices; k =
// 1 gives A itself.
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
  // The leading dimension is n + 1, so column k starts at (k - 1)(n + 1), and col[n] holds the
  // kappa coefficient.
  double* const col = column(A, n + 1, k);
  toolkit::vector_copy(n, a, col);
  col[n] = last;
}

// Column k of the (n + 1)-row homogenised matrix := (sign * e_j; last).
void set_bound_column(int n, int j, double sign, double last, double* A, int k) {
  double* const col = column(A, n + 1, k);
  toolkit::vector_fill(n, col, 0.0);
  // j is 1-based, so variable j sits at index j - 1.
  col[j - 1] = sign;
  col[n] = last;
}

}  // namespace

void build_it_problem(int n, double rb, const double* r, const double* s, double d, int meq,
                      int mineq, const double* A, const double* b, int& meq_out, int& mineq_out,
                      double* A_out, double* b_out, double* c) {
  const int m = meq + mineq;
  meq_out = meq;
  mineq_out = mineq + 1;
  // With c = -s, minimising c'x is maximising s'x.
  for (int i = 0; i < n; ++i) c[i] = -s[i];
  copy_caller_constraints(n, m, A, b, A_out, b_out);
  // Column m + 1 is -r with right side -(d + rb), so -r'x <= -(d + rb), that is r'x >= d + rb;
  // with m = 3 it is column 4 and b_out[3].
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

void build_mv_problem_alt(int n, const double* mu, double target, int meq, int mineq,
                          const double* A, const double* b, int& meq_out, int& mineq_out,
                          double* A_out, double* b_out, double* c) {
  build_mv_problem(n, mu, target, meq, mineq, A, b, meq_out, mineq_out, A_out, b_out, c);
}

void build_sharpe_problem(int n, const double* mu, double rf, int meq, int mineq, const double* A,
                          const double* b, const double* lb, const double* ub, int& meq_out,
                          int& mineq_out, double* A_out, double* b_out) {
  // Bounds beyond this limit count as absent and get no column.
  const double limit = std::sqrt(toolkit::overflow_threshold());
  int k = 0;
  // k counts the columns written; it is incremented before each use, so column k's right side is
  // b_out[k - 1].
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
    // A skipped row does not advance k, so every later column moves one place left.
    if (row > meq && b[row - 1] == std::numeric_limits<double>::infinity()) continue;
    set_homogenised_column(n, column(A, n, row), -b[row - 1], A_out, ++k);
    b_out[k - 1] = 0.0;
  }
  for (int j = 1; j <= n; ++j) {
    if (!lower_present(lb[j - 1], limit)) continue;
    // (-e_j; lb_j) <= 0 means lb_j kappa <= y_j.
    set_bound_column(n, j, -1.0, lb[j - 1], A_out, ++k);
    b_out[k - 1] = 0.0;
  }
  for (int j = 1; j <= n; ++j) {
    if (!upper_present(ub[j - 1], limit)) continue;
    set_bound_column(n, j, 1.0, -ub[j - 1], A_out, ++k);
    b_out[k - 1] = 0.0;
  }
  // Two leading equalities plus the caller's; the rest of k are inequalities. For example, n = 2,
  // meq = 1, one finite inequality and two present lower bounds give k = 6, meq_out = 3, mineq_out
  // = 3.
  meq_out = 2 + meq;
  mineq_out = k - meq_out;
}

void build_phase1_problem(int n, const double* lb, const double* ub, int meq, int mineq,
                          const double* A, int ldN, double* lb1, double* ub1, double* A1,
                          double* H1, double* c1, int& info) {
  const int m = meq + mineq;
  // ldN serves as both row count and leading dimension; with H1 = 0 the program is linear.
  toolkit::matrix_fill(ldN, ldN, H1, 0.0);
  toolkit::vector_fill(ldN, c1, 0.0);
  c1[ldN - 1] = 1.0;
  toolkit::matrix_fill(ldN, m, A1, 0.0);
  // The caller's n x m block goes into the top n rows, and row N stays zero, so t enters no
  // constraint; info comes from this copy.
  toolkit::matrix_copy_block(n, m, n, m, A, 1, 1, ldN, m, A1, 1, 1, info);
  toolkit::vector_copy(n, lb, lb1);
  lb1[ldN - 1] = -1.0;
  toolkit::vector_copy(n, ub, ub1);
  ub1[ldN - 1] = kLargeBound;
  // Only a negative code from the block copy is mapped to kPhase1SetupFailed.
  if (info < 0) info = kPhase1SetupFailed;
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
  // A narrow range fixes cash at lo: with lo = 0.1 the leading equality is sum x = 0.9, placed
  // before the caller's equalities, so the caller's block starts at column 2 and b_out + 1, and
  // the return row is last at m + 2.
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
  // Otherwise sum x <= 1 - lo and -sum x <= hi - 1; for example, lo = 0.05 and hi = 0.2 give sum x
  // in [0.8, 0.95].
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
  // c = mu - q, then negated in place, giving c = q - mu.
  toolkit::vector_add_scalar(n, mu, -q, c);
  toolkit::vector_scale_copy(n, c, -1.0, c);
  // There is no return row here, so fixed cash leaves mineq unchanged.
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
  // build_it_problem has already filled m + 1 columns, so the cash columns go at m + 2 and m + 3,
  // with right sides at b_out[m + 1] and b_out[m + 2].
  const int m = meq + mineq;
  mineq_out += 2;
  set_constant_column(n, 1.0, A_out, m + 2);
  // Each side of the cash range is loosened by kSolutionTolerance.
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
  // Zeroing first leaves the t rows of the caller's columns, and all unset entries of the new
  // ones, at zero.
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
  // Q's n-long columns go into the top of the first n columns of the 2n-row matrix; the x-t cross
  // terms stay zero.
  for (int j = 1; j <= n; ++j) toolkit::vector_copy(n, column(Q, n, j), column(H_out, rows, j));
  const double p2 = p * p;
  for (int i = 1; i <= n; ++i) {
    // p^2 v_i^2 is the quadratic weight of t_i.
    H_out[toolkit::at(rows, n + i, n + i)] = p2 * (v[i - 1] * v[i - 1]);
  }
}

void build_homogenised_problem(int n, const double* mu, int meq, int mineq, const double* A,
                               const double* b, const double* lb, const double* ub, int& meq_out,
                               int& mineq_out, double* A_out, double* b_out) {
  // h counts the columns: the caller's equalities, the mu row, 2n bound columns and the caller's
  // inequalities.
  const int h = meq + 1 + 2 * n + mineq;
  meq_out = meq + 1;
  mineq_out = mineq + 2 * n;
  // Only b_out[meq], the mu row, is set to 1 afterwards.
  toolkit::vector_fill(h, b_out, 0.0);
  int k = 0;
  for (int row = 1; row <= meq; ++row) {
    set_homogenised_column(n, column(A, n, row), -b[row - 1], A_out, ++k);
  }
  // (mu; 0) = 1 is equality meq + 1, the normalisation mu'y = 1.
  set_homogenised_column(n, mu, 0.0, A_out, ++k);
  b_out[k - 1] = 1.0;
  // Unlike build_sharpe_problem, every j gets both bound columns with no presence test, so the
  // count stays fixed at h.
  for (int j = 1; j <= n; ++j) set_bound_column(n, j, -1.0, lb[j - 1], A_out, ++k);
  for (int j = 1; j <= n; ++j) set_bound_column(n, j, 1.0, -ub[j - 1], A_out, ++k);
  for (int row = meq + 1; row <= meq + mineq; ++row) {
    set_homogenised_column(n, column(A, n, row), -b[row - 1], A_out, ++k);
  }
}

}  // namespace zva::analytics
