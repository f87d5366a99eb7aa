// Dense references for the quasi-Newton solver's packed three-block matrix:
// packing a dense symmetric matrix (free block factored in long double) and
// unpacking the storage back to the matrix it represents.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace zva::qn::test {

// Dense symmetric n x n matrix, row-major, indexed from 0.
struct Dense {
  int n = 0;
  std::vector<long double> a;
  explicit Dense(int size) : n(size), a(static_cast<std::size_t>(size) * size, 0.0L) {}
  long double& operator()(int i, int j) { return a[static_cast<std::size_t>(i) * n + j]; }
  long double operator()(int i, int j) const { return a[static_cast<std::size_t>(i) * n + j]; }
};

// 0-based index of (r, c), 1-based with r <= c, in the three-block storage.
inline std::int64_t packed_index(std::int64_t n, std::int64_t m, std::int64_t r, std::int64_t c) {
  auto row_start = [](std::int64_t row, std::int64_t size) {
    return (row - 1) * size - (row - 1) * (row - 2) / 2;
  };
  if (c <= m) return row_start(r, m) + (c - r);
  if (r <= m) return m * (m + 1) / 2 + (r - 1) * (n - m) + (c - m - 1);
  return m * (m + 1) / 2 + m * (n - m) + row_start(r - m, n - m) + (c - r);
}

// The storage of M (factor order) with m free variables.
inline std::vector<double> pack(const Dense& M, int m) {
  const int n = M.n;
  std::vector<double> out(static_cast<std::size_t>(n) * (n + 1) / 2, 0.0);
  // LDL' of the leading m x m block by the outer-product form.
  Dense work = M;
  for (int k = 0; k < m; ++k) {
    const long double d = work(k, k);
    out[packed_index(n, m, k + 1, k + 1)] = static_cast<double>(d);
    for (int j = k + 1; j < m; ++j) {
      const long double l = work(j, k) / d;
      out[packed_index(n, m, k + 1, j + 1)] = static_cast<double>(l);
      for (int i = j; i < m; ++i) work(i, j) -= l * work(i, k);
    }
    for (int j = k + 1; j < m; ++j)
      for (int i = j; i < m; ++i) work(j, i) = work(i, j);
  }
  for (int r = 0; r < m; ++r)
    for (int c = m; c < n; ++c)
      out[packed_index(n, m, r + 1, c + 1)] = static_cast<double>(M(r, c));
  for (int r = m; r < n; ++r)
    for (int c = r; c < n; ++c)
      out[packed_index(n, m, r + 1, c + 1)] = static_cast<double>(M(r, c));
  return out;
}

// The matrix (factor order) that the storage represents.
inline Dense unpack(const double* qn, int n, int m) {
  Dense M(n);
  auto L = [&](int i, int k) -> long double {  // 0-based, i >= k
    return i == k ? 1.0L : qn[packed_index(n, m, k + 1, i + 1)];
  };
  for (int i = 0; i < m; ++i)
    for (int j = 0; j <= i; ++j) {
      long double s = 0;
      for (int k = 0; k <= j; ++k) s += L(i, k) * qn[packed_index(n, m, k + 1, k + 1)] * L(j, k);
      M(i, j) = M(j, i) = s;
    }
  for (int r = 0; r < m; ++r)
    for (int c = m; c < n; ++c) M(r, c) = M(c, r) = qn[packed_index(n, m, r + 1, c + 1)];
  for (int r = m; r < n; ++r)
    for (int c = r; c < n; ++c) M(r, c) = M(c, r) = qn[packed_index(n, m, r + 1, c + 1)];
  return M;
}

// M (variable order) seen in factor order: P(position(i), position(j)) = M(i, j).
inline Dense in_factor_order(const Dense& M, const std::vector<int>& position) {
  Dense P(M.n);
  for (int i = 0; i < M.n; ++i)
    for (int j = 0; j < M.n; ++j) P(position[i] - 1, position[j] - 1) = M(i, j);
  return P;
}

// max |A - B| / (n max |B|): a scaled residual, of the order of the precision when A = B.
inline double scaled_difference(const Dense& A, const Dense& B) {
  long double diff = 0, size = 0;
  for (std::size_t k = 0; k < A.a.size(); ++k) {
    diff = std::fmax(diff, std::fabs(A.a[k] - B.a[k]));
    size = std::fmax(size, std::fabs(B.a[k]));
  }
  return static_cast<double>(diff / (A.n * (size > 0 ? size : 1)));
}

// A fixed symmetric positive definite matrix: diagonally dominant with
// irregular off-diagonal entries.
inline Dense spd_matrix(int n) {
  Dense M(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      const long double v = i == j ? 2.0L + n + 0.25L * i : std::sin(1.0L + 3 * i + 7 * j);
      M(i, j) = M(j, i) = v;
    }
  return M;
}

// f = 1/2 x'Ax + b'x and its gradient, with data = A (n x n, row-major) then b.
inline void dense_quadratic(int n, const double* data, const double* x, double& f, double* g) {
  const double* b = data + static_cast<std::size_t>(n) * n;
  f = 0;
  for (int i = 0; i < n; ++i) {
    double ax = 0;
    for (int j = 0; j < n; ++j) ax += data[static_cast<std::size_t>(i) * n + j] * x[j];
    g[i] = ax + b[i];
    f += x[i] * (0.5 * ax + b[i]);
  }
}

}  // namespace zva::qn::test
