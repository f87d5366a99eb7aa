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

namespace {

// Rows handled together by the column sweeps: their partial sums stay in registers
// or the first-level cache while each column streams through once.
constexpr int kRowBlock = 64;

// Columns whose inner products run side by side: each sum is a chain of
// dependent additions, so several independent chains keep the adder busy.
constexpr int kChains = 8;

// s(q) := col(q)[r0(q)..n-1]' x[r0(q)..n-1] for q < W, each summed from 0 in the
// order r = r0(q)..n-1 as DDOT sums, with r0(q) = start + q when `staggered`,
// start otherwise: a chain alone until the last one starts, then all together.
template <int W>
void chained_dots(const double* const* col, int start, bool staggered, int n, const double* x,
                  double* s) {
  const int joint = staggered ? start + W - 1 : start;
  double acc[W];
  for (int q = 0; q < W; ++q) {
    acc[q] = 0.0;
    for (int r = staggered ? start + q : start; r < std::min(n, joint); ++r) {
      acc[q] += col[q][r] * x[r];
    }
  }
  // Unrolled, so that the sums stay in registers.
  const double* c[W];
#pragma GCC unroll 8
  for (int q = 0; q < W; ++q) c[q] = col[q];
  for (int r = joint; r < n; ++r) {
    const double xr = x[r];
#pragma GCC unroll 8
    for (int q = 0; q < W; ++q) acc[q] += c[q][r] * xr;
  }
  for (int q = 0; q < W; ++q) s[q] = acc[q];
}

// t(i - first + 1) := H(i+1..n, i)' z(i+1..n) for i = first..last, as DDOT forms
// each (0 for i = n).
void lower_tail_products(const double* H, int ldH, int n, int first, int last, const double* z,
                         double* t) {
  int i = first;
  const double* col[kChains];
  for (; i + kChains - 1 <= last; i += kChains) {
    // Column i + q from row i + q + 1, which is index i + q from row 1.
    for (int q = 0; q < kChains; ++q) col[q] = addr(H, ldH, 1, i + q);
    chained_dots<kChains>(col, i, true, n, z, &t[i - first]);
  }
  for (; i <= last; ++i) {
    col[0] = addr(H, ldH, 1, i);
    chained_dots<1>(col, i, false, n, z, &t[i - first]);
  }
}

// acc(i - first) += sum over c = c1..c2 of col(c)[i] x(c) for i = first..last
// (0-based rows), each row taking the columns in the order c1..c2: four columns
// a pass, so that a row's running sum is read and written once per four terms.
template <class Column>
void sweep_columns(int first, int last, int c1, int c2, Column column, double* acc) {
  int c = c1;
  for (; c + 3 <= c2; c += 4) {
    const auto [a0, x0] = column(c);
    const auto [a1, x1] = column(c + 1);
    const auto [a2, x2] = column(c + 2);
    const auto [a3, x3] = column(c + 3);
    for (int i = first; i <= last; ++i) {
      double s = acc[i - first];
      s += a0[i] * x0;
      s += a1[i] * x1;
      s += a2[i] * x2;
      s += a3[i] * x3;
      acc[i - first] = s;
    }
  }
  for (; c <= c2; ++c) {
    const auto [a, xc] = column(c);
    for (int i = first; i <= last; ++i) acc[i - first] += a[i] * xc;
  }
}

}  // namespace

void triangular_solve(const double* R, int ldR, int m, const double* b, double* x, int job) {
  if (m < 1) return;
  if (job == 1) {
    at(x, 1) = at(b, 1) / at(R, ldR, 1, 1);
    int i = 2;
    // A group of columns runs its sums side by side over the solved entries
    // x(1..i-1), then each finishes over the group's own entries in order.
    const double* col[kChains];
    for (; i + kChains - 1 <= m; i += kChains) {
      double s[kChains];
      for (int q = 0; q < kChains; ++q) col[q] = addr(R, ldR, 1, i + q);
      chained_dots<kChains>(col, 0, false, i - 1, x, s);
      for (int q = 0; q < kChains; ++q) {
        double acc = s[q];
        for (int l = i; l < i + q; ++l) acc += at(col[q], l) * at(x, l);
        at(x, i + q) = (at(b, i + q) - acc) / at(R, ldR, i + q, i + q);
      }
    }
    for (; i <= m; ++i) {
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

void lower_symmetric_times(const double* H, int ldH, int n, const double* z, double* w) {
  for (int first = 1; first <= n; first += kRowBlock) {
    const int last = std::min(n, first + kRowBlock - 1);
    double acc[kRowBlock];
    for (int i = first; i <= last; ++i) acc[i - first] = 0.0;
    // Row parts H(i, 1..i) z(1..i), in the order j = 1..i: the columns left of
    // the block, then the block's own triangle.
    sweep_columns(
        first - 1, last - 1, 1, first - 1,
        [&](int j) { return std::pair(addr(H, ldH, 1, j), at(z, j)); }, acc);
    for (int j = first; j <= last; ++j) {
      const double zj = at(z, j);
      const double* col = addr(H, ldH, 1, j);
      for (int i = j; i <= last; ++i) acc[i - first] += at(col, i) * zj;
    }
    // Column parts H(i+1..n, i) z(i+1..n), added last.
    double tail[kRowBlock];
    lower_tail_products(H, ldH, n, first, last, z, tail);
    for (int i = first; i <= last; ++i) {
      double r = acc[i - first];
      if (i < n) r = r + tail[i - first];
      at(w, i) = r;
    }
  }
}

void column_products(const double* A, int ldA, int rows, int cols, const double* x, bool reversed,
                     double* y) {
  auto column = [&](int c) { return addr(A, ldA, 1, reversed ? cols + 1 - c : c); };
  int c = 1;
  const double* col[kChains];
  for (; c + kChains - 1 <= cols; c += kChains) {
    for (int q = 0; q < kChains; ++q) col[q] = column(c + q);
    chained_dots<kChains>(col, 0, false, rows, x, &at(y, c));
  }
  for (; c <= cols; ++c) {
    col[0] = column(c);
    chained_dots<1>(col, 0, false, rows, x, &at(y, c));
  }
}

void row_products(const double* A, int ldA, int rows, int cols, const double* x, bool reversed,
                  double* y) {
  for (int first = 1; first <= rows; first += kRowBlock) {
    const int last = std::min(rows, first + kRowBlock - 1);
    double acc[kRowBlock];
    for (int l = first; l <= last; ++l) acc[l - first] = 0.0;
    sweep_columns(
        first - 1, last - 1, 1, cols,
        [&](int c) { return std::pair(addr(A, ldA, 1, reversed ? cols + 1 - c : c), at(x, c)); },
        acc);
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
