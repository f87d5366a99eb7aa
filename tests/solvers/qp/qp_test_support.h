// Helpers shared by the QP routine tests: column-major matrices with 1-based
// access, seeded random data, and independent long-double checks of the
// orthogonal and reduced-Hessian factors.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zva::qp::testing {

// Column-major matrix with leading dimension ld (>= rows), 1-based access.
struct Mat {
  int rows = 0, cols = 0, ld = 0;
  std::vector<double> a;
  Mat() = default;
  Mat(int r, int c, int lead = 0) : rows(r), cols(c), ld(lead > 0 ? lead : r) {
    a.assign(static_cast<std::size_t>(ld) * std::max(c, 1), 0.0);
  }
  double& operator()(int i, int j) { return a[(i - 1) + static_cast<std::size_t>(j - 1) * ld]; }
  double operator()(int i, int j) const {
    return a[(i - 1) + static_cast<std::size_t>(j - 1) * ld];
  }
  double* col(int j) { return a.data() + static_cast<std::size_t>(j - 1) * ld; }
  const double* col(int j) const { return a.data() + static_cast<std::size_t>(j - 1) * ld; }
  double* data() { return a.data(); }
};

inline Mat identity(int n, int ld = 0) {
  Mat q(n, n, ld);
  for (int i = 1; i <= n; ++i) q(i, i) = 1.0;
  return q;
}

inline double uniform(std::mt19937& gen, double lo = -1.0, double hi = 1.0) {
  return std::uniform_real_distribution<double>(lo, hi)(gen);
}

// Symmetric matrix G'G + shift I (positive definite for shift > 0) in full storage.
inline Mat random_spd(std::mt19937& gen, int n, double shift, int ld = 0) {
  Mat g(n, n);
  for (auto& v : g.a) v = uniform(gen);
  Mat h(n, n, ld);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      long double s = 0;
      for (int l = 1; l <= n; ++l) s += (long double)g(l, i) * g(l, j);
      h(i, j) = static_cast<double>(s) + (i == j ? shift : 0.0);
    }
  return h;
}

// Symmetric matrix V diag(lambda) V' with a random orthogonal V (Gram-Schmidt).
inline Mat random_symmetric_with_eigenvalues(std::mt19937& gen, const std::vector<double>& lambda,
                                             int ld = 0) {
  const int n = static_cast<int>(lambda.size());
  Mat v(n, n);
  for (auto& x : v.a) x = uniform(gen);
  for (int j = 1; j <= n; ++j) {
    for (int pass = 0; pass < 2; ++pass)
      for (int l = 1; l < j; ++l) {
        long double dot = 0;
        for (int i = 1; i <= n; ++i) dot += (long double)v(i, l) * v(i, j);
        for (int i = 1; i <= n; ++i) v(i, j) -= static_cast<double>(dot) * v(i, l);
      }
    long double nrm = 0;
    for (int i = 1; i <= n; ++i) nrm += (long double)v(i, j) * v(i, j);
    for (int i = 1; i <= n; ++i) v(i, j) /= static_cast<double>(std::sqrt(nrm));
  }
  Mat h(n, n, ld);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      long double s = 0;
      for (int l = 1; l <= n; ++l) s += (long double)v(i, l) * lambda[l - 1] * v(j, l);
      h(i, j) = static_cast<double>(s);
    }
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j < i; ++j) h(j, i) = h(i, j);
  return h;
}

// Largest entry of |Q'Q - I|.
inline double orthogonality_error(const Mat& q, int n) {
  double worst = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      long double s = 0;
      for (int l = 1; l <= n; ++l) s += (long double)q(l, i) * q(l, j);
      worst = std::max(worst, static_cast<double>(std::fabs(s - (i == j ? 1.0L : 0.0L))));
    }
  return worst;
}

// Coefficient vector of a constraint: -e_i / +e_i for bounds, else the given column.
inline std::vector<double> coefficient_vector(int index, const std::vector<double>& general,
                                              int n) {
  if (index == 0) return general;
  std::vector<double> a(n, 0.0);
  a[std::abs(index) - 1] = index < 0 ? -1.0 : 1.0;
  return a;
}

// Largest entry of |Q(:, 1..nact) R - A_act| with R(i, j) at R(i, j + roff).
inline double factor_error(const Mat& q, const Mat& r, int roff,
                           const std::vector<std::vector<double>>& active, int n) {
  double worst = 0;
  const int nact = static_cast<int>(active.size());
  for (int j = 1; j <= nact; ++j)
    for (int i = 1; i <= n; ++i) {
      long double s = 0;
      for (int l = 1; l <= j; ++l) s += (long double)q(i, l) * r(l, j + roff);
      worst = std::max(worst, static_cast<double>(std::fabs(s - active[j - 1][i - 1])));
    }
  return worst;
}

// B(i, l) = z_a' H z_b for the Z columns of pivot positions i and l (z of position
// i is Q's column n + 1 - perm(i)); H is read in full.
inline Mat reduced_hessian_in_pivot_order(const Mat& h, const Mat& q, const int* perm, int n,
                                          int k) {
  Mat b(k, k);
  for (int i = 1; i <= k; ++i)
    for (int l = 1; l <= k; ++l) {
      const int ca = n + 1 - perm[i - 1];
      const int cb = n + 1 - perm[l - 1];
      long double s = 0;
      for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c) s += (long double)q(r, ca) * h(r, c) * q(c, cb);
      b(i, l) = static_cast<double>(s);
    }
  return b;
}

// Largest entry of |F'F - B| over the leading `block` positions; F(i, j) at
// fmat(i, j + foff).
inline double cholesky_error(const Mat& fmat, int foff, const Mat& b, int block) {
  double worst = 0;
  for (int i = 1; i <= block; ++i)
    for (int l = 1; l <= block; ++l) {
      long double s = 0;
      for (int r = 1; r <= std::min(i, l); ++r)
        s += (long double)fmat(r, i + foff) * fmat(r, l + foff);
      worst = std::max(worst, static_cast<double>(std::fabs(s - b(i, l))));
    }
  return worst;
}

inline bool is_permutation_of_1_to_k(const int* perm, int k) {
  std::vector<int> p(perm, perm + k);
  std::sort(p.begin(), p.end());
  for (int i = 0; i < k; ++i)
    if (p[i] != i + 1) return false;
  return true;
}

// Test-name printer for parameterised tables whose cases carry a `name`.
struct CaseName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    std::string s = info.param.name;
    for (auto& ch : s)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
  }
};

}  // namespace zva::qp::testing
