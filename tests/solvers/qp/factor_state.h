// The active-set solver's factor arrays as it keeps them, for tests that drive
// the factor routines in sequence.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "solvers/qp/orthogonal_factor.h"
#include "solvers/qp/reduced_hessian.h"
#include "tests/solvers/qp/qp_test_support.h"

namespace zva::qp::testing {

// The solver's arrays: H in the lower triangle of the H/R array, R from its column
// 2, the reduced-Hessian factor F from column nact+2; Q with Z = Q(:, nact+1..n).
struct SolverState {
  int n;
  Mat h;   // full H, the reference
  Mat hr;  // the H/R array
  Mat q;
  std::vector<int> perm;
  std::vector<double> w, rot;
  std::vector<std::vector<double>> active;
  int nact = 0;
  int code = 0;

  SolverState(const Mat& full, int ldh, int ldq)
      : n(full.rows),
        h(full),
        hr(full.rows, full.rows + 1, ldh),
        q(identity(full.rows, ldq)),
        perm(full.rows + 1, 0),
        w(2 * full.rows + 4, 0.0),
        rot(3 * full.rows + 1, 0.0) {
    for (int j = 1; j <= n; ++j)
      for (int i = j; i <= n; ++i) hr(i, j) = h(i, j);
  }
  int k() const { return n - nact; }
  double* R() { return hr.col(2); }
  double* F() { return hr.col(nact + 2); }
  double* Z() { return q.col(nact + 1); }
  // F(i, j) of the current factor.
  double f(int i, int j) const { return hr(i, nact + 1 + j); }

  // Adds a general constraint with ANFM01 (before any factorisation).
  void add_plain(const std::vector<double>& a) {
    int i = 0;
    EXPECT_EQ(ANFM01(q.data(), q.ld, R(), hr.ld, a.data(), w.data(), n, nact + 1, i, 6), 0);
    EXPECT_EQ(i, 0);
    ++nact;
    active.push_back(a);
  }
  void factorise(int flag) {
    code = 0;
    EXPECT_EQ(ANFM03(hr.data(), hr.ld, F(), hr.ld, Z(), q.ld, w.data(), perm.data(), n, k(), code,
                     flag, 6),
              0);
  }
  // Adds a constraint (index 0: general a) by ANFM04 and updates F by ANFM05
  // with d leading positions taken as factorised.
  void add_updating(int index, const std::vector<double>& a, int d, int flag) {
    const double diag1 = f(1, 1);
    int i = index;
    EXPECT_EQ(
        ANFM04(q.data(), q.ld, R(), hr.ld, a.data(), rot.data(), perm.data(), n, nact + 1, i, 6),
        0);
    EXPECT_EQ(i, 0);
    ++nact;
    active.push_back(coefficient_vector(index, a, n));
    EXPECT_EQ(ANFM05(hr.data(), hr.ld, F(), hr.ld, Z(), q.ld, rot.data(), w.data(), perm.data(),
                     diag1, k(), d, n, code, flag, 6),
              0);
  }
  // Drops list position l by ANFM02 and borders F by ANFM06.
  void drop(int l) {
    if (nact > 1) {
      int info = 99;
      EXPECT_EQ(ANFM02(q.data(), q.ld, R(), hr.ld, n, nact, l, 6, info), 0);
      EXPECT_EQ(info, 0);
    }
    active.erase(active.begin() + (l - 1));
    int kk = k();
    EXPECT_EQ(ANFM06(q.col(nact), q.ld, hr.data(), hr.ld, w.data(), perm.data(), n, kk, code, 6),
              0);
    --nact;
    EXPECT_EQ(kk, k());
  }
  // Replaces F by the Cholesky factor of a positive definite Z'HZ taken in the
  // pivot order `order` (computed independently, in long double).
  void set_factor_in_order(const std::vector<int>& order) {
    std::copy(order.begin(), order.end(), perm.begin());
    const Mat b = B();
    const int kk = k();
    for (int j = 1; j <= kk; ++j) {
      for (int i = 1; i <= j; ++i) {
        long double t = b(i, j);
        for (int r = 1; r < i; ++r) t -= (long double)f(r, i) * f(r, j);
        hr(i, nact + 1 + j) = static_cast<double>(i == j ? std::sqrt(t) : t / f(i, i));
      }
    }
  }
  Mat B() const { return reduced_hessian_in_pivot_order(h, q, perm.data(), n, k()); }
  bool h_intact() const {
    for (int j = 1; j <= n; ++j)
      for (int i = j; i <= n; ++i)
        if (hr(i, j) != h(i, j)) return false;
    return true;
  }
};

// Full H whose reduced Hessian with Z = I (no active constraint) is `b` in the
// identity pivot order: position i stands for e_{k+1-i}.
inline Mat from_position_order(const std::vector<std::vector<double>>& b) {
  const int k = static_cast<int>(b.size());
  Mat h(k, k);
  for (int a = 1; a <= k; ++a)
    for (int c = 1; c <= k; ++c) h(a, c) = b[k - a][k - c];
  return h;
}

// n eigenvalues in [1, 10], one of them (at a random place) negated when asked.
inline std::vector<double> random_spectrum(std::mt19937& gen, int n, bool one_negative) {
  std::vector<double> lambda(n);
  for (auto& l : lambda) l = uniform(gen, 1.0, 10.0);
  if (one_negative) lambda[gen() % n] *= -1.0;
  return lambda;
}

// H = V diag(lambda) V' on a face of nact random general constraints.
inline SolverState random_face(std::mt19937& gen, const std::vector<double>& lambda, int nact,
                               int ldh, int ldq) {
  const int n = static_cast<int>(lambda.size());
  SolverState s(random_symmetric_with_eigenvalues(gen, lambda, ldh), ldh, ldq);
  for (int c = 0; c < nact; ++c) {
    std::vector<double> a(n);
    for (auto& x : a) x = uniform(gen);
    s.add_plain(a);
  }
  return s;
}

}  // namespace zva::qp::testing
