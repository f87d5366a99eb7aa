#include "analytics/allocation/row_conditioning.h"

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

bool prepare_rows(int n, int& meq, int& mineq, double* A, double* b, const double* lb,
                  const double* ub, double* work, int* iwork) {
  condition_constraints(n, meq, mineq, A, b, lb, ub);
  return drop_dependent_equalities(n, meq, mineq, A, b, work, iwork);
}

}  // namespace zva::analytics
