#include "solvers/qp/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "solvers/qp/qp_internal.h"
#include "toolkit/blas_lapack.h"

namespace zva::qp {

using detail::addr;
using detail::at;

void triangular_solve(const double* R, int ldR, int m, const double* b, double* x, int job) {
  if (m < 1) return;
  if (job == 1) {
    at(x, 1) = at(b, 1) / at(R, ldR, 1, 1);
    for (int i = 2; i <= m; ++i) {
      at(x, i) =
          (at(b, i) - zva::blas::ddot(i - 1, addr(R, ldR, 1, i), 1, x, 1)) / at(R, ldR, i, i);
    }
  } else {
    at(x, m) = at(b, m) / at(R, ldR, m, m);
    for (int i = m - 1; i >= 1; --i) {
      at(x, i) =
          (at(b, i) - zva::blas::ddot(m - i, addr(R, ldR, i, i + 1), ldR, &at(x, i + 1), 1)) /
          at(R, ldR, i, i);
    }
  }
}

double vector_max_abs(int m, const double* x, int incx) {
  if (m <= 0) return 0.0;
  const int i = zva::blas::idamax(m, x, incx);
  return std::fabs(x[static_cast<std::int64_t>(i - 1) * incx]);
}

double lower_symmetric_row(const double* H, int ldH, int n, int i, const double* z) {
  double r = zva::blas::ddot(i, addr(H, ldH, i, 1), ldH, z, 1);
  if (i < n) r = r + zva::blas::ddot(n - i, addr(H, ldH, i + 1, i), 1, &at(z, i + 1), 1);
  return r;
}

namespace {

// Rows handled together by the column sweeps: their partial sums stay in registers
// or the first-level cache while each column streams through once.
constexpr int kRowBlock = 64;

}  // namespace

void lower_symmetric_times(const double* H, int ldH, int n, const double* z, double* w) {
  for (int first = 1; first <= n; first += kRowBlock) {
    const int last = std::min(n, first + kRowBlock - 1);
    double acc[kRowBlock];
    for (int i = first; i <= last; ++i) acc[i - first] = 0.0;
    // Row parts H(i, 1..i) z(1..i), in the order j = 1..i.
    for (int j = 1; j <= last; ++j) {
      const double zj = at(z, j);
      const double* col = addr(H, ldH, 1, j);
      for (int i = std::max(first, j); i <= last; ++i) acc[i - first] += at(col, i) * zj;
    }
    for (int i = first; i <= last; ++i) {
      double r = acc[i - first];
      if (i < n) r = r + zva::blas::ddot(n - i, addr(H, ldH, i + 1, i), 1, &at(z, i + 1), 1);
      at(w, i) = r;
    }
  }
}

void row_products(const double* A, int ldA, int rows, int cols, const double* x, bool reversed,
                  double* y) {
  for (int first = 1; first <= rows; first += kRowBlock) {
    const int last = std::min(rows, first + kRowBlock - 1);
    double acc[kRowBlock];
    for (int l = first; l <= last; ++l) acc[l - first] = 0.0;
    for (int c = 1; c <= cols; ++c) {
      const double xc = at(x, c);
      const double* col = addr(A, ldA, 1, reversed ? cols + 1 - c : c);
      for (int l = first; l <= last; ++l) acc[l - first] += at(col, l) * xc;
    }
    for (int l = first; l <= last; ++l) at(y, l) = acc[l - first];
  }
}

double hessian_bilinear_entry(const double* H, int ldH, const double* Q, int ldQ, int n, int p,
                              int q) {
  double value = 0.0;
  const double* zq = addr(Q, ldQ, 1, q);
  for (int i = 1; i <= n; ++i) {
    value = value + lower_symmetric_row(H, ldH, n, i, zq) * at(Q, ldQ, i, p);
  }
  return value;
}

void swap_columns_and_indices(double* A, int ldA, int* idx, int m, int p, int q) {
  if (p == q) return;
  zva::blas::dswap(m, addr(A, ldA, 1, p), 1, addr(A, ldA, 1, q), 1);
  std::swap(at(idx, p), at(idx, q));
}

int select_breakpoint_group(int nbp, double V, double* bp, int* list, double tol, double big,
                            double& Wv) {
  Wv = big;
  int l = 0;
  for (int j = 1; j <= nbp; ++j) {
    const double bpj = at(bp, j);
    if (V < bpj && bpj <= Wv + tol) {
      const int pos = bpj > Wv - tol ? l + 1 : 1;
      l = pos;
      std::swap(at(bp, j), at(bp, pos));
      std::swap(at(list, j), at(list, pos));
      Wv = bpj;
    }
  }
  return l;
}

}  // namespace zva::qp
