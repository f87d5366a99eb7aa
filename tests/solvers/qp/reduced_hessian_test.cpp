#include "solvers/qp/reduced_hessian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "solvers/qp/orthogonal_factor.h"
#include "tests/solvers/qp/factor_state.h"

namespace zva::qp {
namespace {

using testing::factor_error;
using testing::from_position_order;
using testing::identity;
using testing::is_permutation_of_1_to_k;
using testing::Mat;
using testing::orthogonality_error;
using testing::reduced_hessian_in_pivot_order;
using testing::SolverState;
using testing::uniform;

// Errors of the factor against B as the code describes it: `fit` for the
// factorised rows (F'F = B there, couplings included), `schur` for what the code
// says of the rest (null entries near 0, the stored negative pivot or block entry).
struct FactorCheck {
  double fit = 0, schur = 0;
};

FactorCheck check_factor(const SolverState& s, const Mat& b, int code) {
  const int k = s.k();
  FactorCheck out;
  auto prod = [&](int rows, int i, int l) {
    long double t = 0;
    for (int r = 1; r <= rows; ++r) t += (long double)s.f(r, i) * s.f(r, l);
    return static_cast<double>(t);
  };
  auto fit_block = [&](int p, int cols) {
    for (int i = 1; i <= p; ++i)
      for (int l = i; l <= cols; ++l)
        out.fit = std::max(out.fit, std::fabs(prod(i, i, l) - b(i, l)));
  };
  auto schur = [&](int p, int i, int l) { return b(i, l) - prod(p, i, l); };
  if (code == 0) {
    fit_block(k, k);
  } else if (code >= 1 && code <= k) {
    const int p = k - code;
    fit_block(p, k);
    for (int i = p + 1; i <= k; ++i)
      for (int l = p + 1; l <= k; ++l) out.schur = std::max(out.schur, std::fabs(schur(p, i, l)));
  } else if (code <= -1 && code >= -k) {
    const int j = -code;
    fit_block(j - 1, j);
    out.schur = std::fabs(schur(j - 1, j, j) - s.f(j, j));
  } else if (code < -k && code > -2 * k) {
    const int j = -code - k;
    fit_block(j - 1, j + 1);
    out.schur = std::fabs(schur(j - 1, j, j + 1) - s.f(j, j + 1));
  } else {
    out.fit = out.schur = 1e300;  // not a code of this table
  }
  return out;
}

struct Anfm03Case {
  const char* name;
  std::vector<std::vector<double>> b;  // reduced Hessian in position order
  int flag;
  int ldq;
  int expected_code;
  std::vector<int> expected_perm;
};

// Hand cases on small integers where every operation of the factorisation is exact.
const Anfm03Case kAnfm03Cases[] = {
    // B = U'U, U = [2 1 0 1; 0 3 1 0; 0 0 0 0; 0 0 0 0]: rank 2, two null positions.
    {"rank 2 of 4: null block",
     {{4, 2, 0, 2}, {2, 10, 3, 1}, {0, 3, 1, 0}, {2, 1, 0, 1}},
     1,
     4,
     2,
     {1, 2, 3, 4}},
    // The same plus [0 5; 5 0] on the last two positions: a block of negative curvature.
    {"null diagonals with a large coupling: block code",
     {{4, 2, 0, 2}, {2, 10, 3, 1}, {0, 3, 1, 5}, {2, 1, 5, 1}},
     1,
     4,
     -(4 + 3),
     {1, 2, 3, 4}},
    {"block without permission",
     {{4, 2, 0, 2}, {2, 10, 3, 1}, {0, 3, 1, 5}, {2, 1, 5, 1}},
     0,
     4,
     4,
     {}},
    // Plus diag(0, 0, -2, 1): position 3 turns negative, the positive one is taken first.
    {"negative pivot after an interchange",
     {{4, 2, 0, 2}, {2, 10, 3, 1}, {0, 3, -1, 0}, {2, 1, 0, 2}},
     1,
     4,
     -4,
     {1, 2, 4, 3}},
    {"negative first-pass diagonal without permission",
     {{4, 2, 0, 2}, {2, 10, 3, 1}, {0, 3, -1, 0}, {2, 1, 0, 2}},
     0,
     4,
     4,
     {}},
    // A factor row of 100 exceeds 1.2 sqrt(c): the next negative pivot carries 10 ldZ.
    {"growth offset", {{1e-4, 1, 0}, {1, 1, 0}, {0, 0, 1}}, 1, 5, -(2 + 10 * 5), {1, 2, 3}},
    {"one position, 1e-15 is null", {{1e-15}}, 1, 1, 1, {1}},
    {"one position, 3e-15 is a pivot", {{3e-15}}, 1, 1, 0, {1}},
    {"one position, negative", {{-1e-14}}, 1, 1, -1, {1}},
};

class Anfm03Table : public ::testing::TestWithParam<Anfm03Case> {};

TEST_P(Anfm03Table, CodeAndFactorMatchTheHandComputation) {
  const auto& c = GetParam();
  const int k = static_cast<int>(c.b.size());
  // One position needs n >= 2: pad with an active bound on x_1 so that Z = e_2.
  if (k == 1) {
    Mat h(2, 2);
    h(2, 2) = c.b[0][0];
    h(1, 1) = 7;
    SolverState s(h, 2, 2);
    s.add_plain({1, 0});
    s.factorise(c.flag);
    EXPECT_EQ(s.code, c.expected_code);
    if (c.expected_code == 0) {
      EXPECT_DOUBLE_EQ(s.f(1, 1), std::sqrt(c.b[0][0]));
    }
    return;
  }
  SolverState s(from_position_order(c.b), k, c.ldq);
  s.factorise(c.flag);
  EXPECT_EQ(s.code, c.expected_code);
  if (c.expected_perm.empty()) return;
  EXPECT_EQ(std::vector<int>(s.perm.begin(), s.perm.begin() + k), c.expected_perm);
  const int code = s.code <= -10 * c.ldq ? s.code + 10 * c.ldq : s.code;
  const auto err = check_factor(s, s.B(), code);
  EXPECT_LT(err.fit, 1e-10);
  EXPECT_LT(err.schur, 1e-10);
  EXPECT_TRUE(s.h_intact());
}

void PrintTo(const Anfm03Case& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(HandCases, Anfm03Table, ::testing::ValuesIn(kAnfm03Cases),
                         testing::CaseName());

// Random reduced Hessians on a random null space: positive definite (complete
// factor), indefinite (a negative code with the leading part exact), and
// indefinite without permission (code n).
TEST(ANFM03, RandomReducedHessiansFollowTheirCode) {
  std::mt19937 gen(5150);
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 3 + trial % 5;
    const int kind = trial % 3;  // 0 definite, 1 indefinite, 2 indefinite without permission
    std::vector<double> lambda(n);
    for (int i = 0; i < n; ++i) lambda[i] = uniform(gen, 1.0, 10.0);
    if (kind != 0)
      for (int i = 0; i < n; i += 2) lambda[i] = -lambda[i];
    SolverState s =
        testing::random_face(gen, lambda, static_cast<int>(gen() % (n - 1)), n + 1, n + 2);
    s.factorise(kind == 2 ? 0 : 1);
    SCOPED_TRACE("trial " + std::to_string(trial) + " code " + std::to_string(s.code));
    ASSERT_TRUE(is_permutation_of_1_to_k(s.perm.data(), s.k()));
    ASSERT_TRUE(s.h_intact());
    const Mat b = s.B();
    if (kind == 0) {
      ASSERT_EQ(s.code, 0);
    } else if (kind == 2) {
      // Negative curvature stops the factorisation with code n; 0 only when this
      // null space misses the negative eigenvectors.
      ASSERT_TRUE(s.code == n || s.code == 0) << s.code;
      if (s.code == n) continue;
    } else {
      if (s.code <= -10 * s.q.ld) s.code += 10 * s.q.ld;
      ASSERT_TRUE(s.code <= 0) << s.code;
    }
    const auto err = check_factor(s, b, s.code);
    EXPECT_LT(err.fit, 1e-11);
    EXPECT_LT(err.schur, 1e-11);
  }
}

TEST(ANFM03, WellConditionedDefiniteFactorKeepsNaturalOrder) {
  // Diagonally dominant B: every pivot stays large and every factor row small.
  const std::vector<std::vector<double>> b{
      {10, 1, 2, 0}, {1, 12, 1, 1}, {2, 1, 9, 3}, {0, 1, 3, 11}};
  SolverState s(from_position_order(b), 4, 4);
  s.factorise(0);
  EXPECT_EQ(s.code, 0);
  EXPECT_EQ(std::vector<int>(s.perm.begin(), s.perm.begin() + 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_LT(check_factor(s, s.B(), 0).fit, 1e-13);
}

// Adding and dropping constraints on a positive definite H, with the factors in
// the solver's shared H/R array: after every ANFM04 + ANFM05 and every
// ANFM02 + ANFM06, Q stays orthogonal, Q R reproduces the active vectors, F'F
// reproduces Z'HZ in its pivot order, and H's triangle is untouched.
TEST(ReducedHessianProperty, UpdatesReproduceTheReducedHessian) {
  std::mt19937 gen(424242);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 2 + trial % 6;
    std::vector<double> lambda(n);
    for (auto& l : lambda) l = uniform(gen, 1.0, 10.0);
    SolverState s(testing::random_symmetric_with_eigenvalues(gen, lambda, n + trial % 2),
                  n + trial % 2, n + (trial / 2) % 3);
    s.factorise(0);
    ASSERT_EQ(s.code, 0);
    for (int step = 0; step < 5 * n; ++step) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " step " + std::to_string(step));
      const bool can_add = s.k() >= 2;
      if (can_add && (s.nact == 0 || gen() % 2 == 0)) {
        std::vector<double> a(n, 0.0);
        int index = 0;
        // A bound on a variable not yet bounded, or a random general vector.
        const int var = 1 + static_cast<int>(gen() % n);
        bool bounded = false;
        for (const auto& v : s.active) {
          int nz = 0;
          for (double x : v) nz += x != 0.0;
          if (nz == 1 && v[var - 1] != 0.0) bounded = true;
        }
        if (gen() % 3 == 0 && !bounded) {
          index = gen() % 2 ? var : -var;
        } else {
          for (auto& x : a) x = uniform(gen);
        }
        s.add_updating(index, a, s.k(), 0);
      } else if (s.nact > 0) {
        s.drop(1 + static_cast<int>(gen() % s.nact));
      } else {
        continue;
      }
      ASSERT_EQ(s.code, 0);
      ASSERT_TRUE(is_permutation_of_1_to_k(s.perm.data(), s.k()));
      if (gen() % 3 == 0) {
        // Continue from the same factor in another pivot order, so that the
        // updates meet pivot values in every relative order.
        std::vector<int> order(s.k());
        std::iota(order.begin(), order.end(), 1);
        std::shuffle(order.begin(), order.end(), gen);
        s.set_factor_in_order(order);
      }
      ASSERT_LT(orthogonality_error(s.q, n), 1e-13);
      ASSERT_LT(factor_error(s.q, s.hr, 1, s.active, n), 1e-12);
      ASSERT_LT(check_factor(s, s.B(), 0).fit, 1e-11);
      ASSERT_TRUE(s.h_intact());
    }
  }
}

// After negative curvature (code -j, or a block) an added constraint keeps the
// leading j-1 positions by rotation and refactorises the rest: the new factor
// fits Z'HZ as its new code describes.
TEST(ANFM05, NegativeCodesRefactoriseTheTrailingPart) {
  std::mt19937 gen(9001);
  int exercised = 0;
  for (int trial = 0; trial < 80; ++trial) {
    const int n = 4 + trial % 4;
    SolverState s = testing::random_face(gen, testing::random_spectrum(gen, n, true), 0, n, n);
    s.factorise(1);
    bool growth = false;
    if (s.code <= -10 * n) {
      s.code += 10 * n;
      growth = true;
    }
    const int m_old = s.k();
    int cc = s.code;
    if (growth && cc == -2) cc = -1;
    int count;
    if (cc <= -2 && cc >= -m_old) {
      count = -cc - 1;
    } else if (cc < -m_old - 1) {
      count = -(m_old + cc) - 1;
    } else {
      continue;  // cases the solver refactorises from scratch
    }
    if (growth) --count;
    s.code = cc;
    std::vector<double> a(n);
    for (auto& x : a) x = uniform(gen);
    s.add_updating(0, a, count, 1);
    ++exercised;
    SCOPED_TRACE("trial " + std::to_string(trial) + " old code " + std::to_string(cc) +
                 " new code " + std::to_string(s.code));
    if (s.code <= -10 * n) s.code += 10 * n;
    ASSERT_TRUE(is_permutation_of_1_to_k(s.perm.data(), s.k()));
    const auto err = check_factor(s, s.B(), s.code);
    EXPECT_LT(err.fit, 1e-10);
    EXPECT_LT(err.schur, 1e-10);
    EXPECT_TRUE(s.h_intact());
  }
  EXPECT_GT(exercised, 20);
}

// A singular reduced Hessian with one null position (B = U'U, U = [2 1 0; 0 3 0;
// 0 0 0], exact): a bound on the null direction leaves a definite factor; a bound
// on a factorised direction keeps one null position.
TEST(ANFM05, NullPositionAfterABoundEnters) {
  struct Case {
    const char* name;
    int bound;
    int expected_code;
  };
  const Case cases[] = {{"bound on the null variable", 1, 0},
                        {"bound on a factorised variable", 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SolverState s(from_position_order({{4, 2, 0}, {2, 10, 0}, {0, 0, 0}}), 3, 3);
    s.factorise(1);
    ASSERT_EQ(s.code, 1);
    s.add_updating(c.bound, std::vector<double>(3, 0.0), s.k(), 1);
    EXPECT_EQ(s.code, c.expected_code);
    const auto err = check_factor(s, s.B(), s.code);
    EXPECT_LT(err.fit, 1e-12);
    EXPECT_LT(err.schur, 1e-12);
  }
}

TEST(ANFM05, AllNullOldFactorOnlyLowersTheCode) {
  SolverState s(Mat(3, 3), 3, 3);
  s.factorise(1);
  ASSERT_EQ(s.code, 3);
  const Mat hr_before = s.hr;
  const double diag1 = s.f(1, 1);
  // ANFM05 alone, with the rotations of some earlier ANFM04 (not read on this path).
  ASSERT_EQ(ANFM05(s.hr.data(), 3, s.hr.col(3), 3, s.q.col(2), 3, s.rot.data(), s.w.data(),
                   s.perm.data(), diag1, 2, 3, 3, s.code, 1, 6),
            0);
  EXPECT_EQ(s.code, 2);
  EXPECT_EQ(s.hr.a, hr_before.a);
}

// ANFM06 by hand, n = 3 with the upper bound of x_1 active (Q = diag(-1, 1, 1))
// being released: the new Z column is -e1, followed by the old Z = (e2, e3).
struct Anfm06Case {
  const char* name;
  std::vector<std::vector<double>> h;  // full H
  int old_code;
  int expected_code;
  std::vector<int> expected_perm;
  std::vector<std::vector<double>> expected_f;  // F' rows 1..3 of columns 1..3 (upper part)
};

const Anfm06Case kAnfm06Cases[] = {
    {"definite old factor, negative new pivot",
     {{-1, 0, 0}, {0, 4, 0}, {0, 0, 9}},
     0,
     -3,
     {1, 2, 3},
     {{3, 0, 0}, {0, 2, 0}, {0, 0, -1}}},
    {"definite old factor, positive new pivot",
     {{16, 0, 0}, {0, 4, 0}, {0, 0, 9}},
     0,
     0,
     {1, 2, 3},
     {{3, 0, 0}, {0, 2, 0}, {0, 0, 4}}},
    // Old B = 0: the cross terms (-3, -2) are copied unsolved and coupled through row 1.
    {"every old position null",
     {{1, 2, 3}, {2, 0, 0}, {3, 0, 0}},
     2,
     2 + 2 * 3,
     {3, 2, 1},
     {{1, -2, -3}, {0, 0, -2}, {0, 0, 1}}},
    // Old Z: e2 factorised (pivot 1), e3 null; the released -e1 has pivot 2 and no
    // coupling with e3: it moves in front of the null position, the code stays 1.
    {"small coupling", {{4, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 1, 1, {2, 3, 1}, {}},
    // The same with H(1, 3) = 2: coupling -2 / 2 = -1 in row 2, code 1 + 2*3.
    {"large coupling", {{4, 0, 2}, {0, 1, 0}, {2, 0, 0}}, 1, 7, {2, 3, 1}, {}},
};

class Anfm06Table : public ::testing::TestWithParam<Anfm06Case> {};

TEST_P(Anfm06Table, BordersTheFactor) {
  const auto& c = GetParam();
  Mat h(3, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) h(i, j) = c.h[i - 1][j - 1];
  SolverState s(h, 3, 3);
  // The upper bound of x_1 active, set exactly: Q(:, 1) R(1, 1) = e1.
  s.q(1, 1) = -1.0;
  s.hr(1, 2) = -1.0;
  s.nact = 1;
  s.active = {{1, 0, 0}};
  s.factorise(1);
  ASSERT_EQ(s.code, c.old_code);
  s.drop(1);
  EXPECT_EQ(s.code, c.expected_code);
  EXPECT_EQ(std::vector<int>(s.perm.begin(), s.perm.begin() + 3), c.expected_perm);
  for (size_t i = 0; i < c.expected_f.size(); ++i)
    for (size_t j = i; j < 3; ++j) EXPECT_DOUBLE_EQ(s.f(i + 1, j + 1), c.expected_f[i][j]);
  // The factorised leading positions fit Z'HZ: all three for code 0, the first
  // two when the released position moved in front of a null one.
  const Mat b = s.B();
  const int fitted = c.expected_code == 0                             ? 3
                     : (c.expected_code == 1 || c.expected_code == 7) ? 2
                                                                      : 0;
  for (int i = 1; i <= fitted; ++i)
    for (int l = i; l <= fitted; ++l) {
      double t = 0;
      for (int r = 1; r <= i; ++r) t += s.f(r, i) * s.f(r, l);
      EXPECT_NEAR(t, b(i, l), 1e-14);
    }
  if (c.expected_code == 7) {
    EXPECT_DOUBLE_EQ(s.f(2, 3), -1.0);
  }
  EXPECT_TRUE(s.h_intact());
}

void PrintTo(const Anfm06Case& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(HandCases, Anfm06Table, ::testing::ValuesIn(kAnfm06Cases),
                         testing::CaseName());

// Inconsistent argument lists: the complaint is written, nothing changes, and
// ANFM05 and ANFM06 report the failure to their caller instead of ending the process.
TEST(ReducedHessianArguments, InconsistentListsAreReported) {
  struct Case {
    const char* name;
    int routine;  // 3, 5 or 6
    int ldH, ldF, ldZ, k, d, n;
  };
  const Case cases[] = {
      {"ANFM03 ldH < n", 3, 2, 3, 3, 3, 0, 3},   {"ANFM03 ldF < k", 3, 3, 2, 3, 3, 0, 3},
      {"ANFM03 ldZ < n", 3, 3, 3, 2, 3, 0, 3},   {"ANFM03 d = k", 3, 3, 3, 3, 3, 3, 3},
      {"ANFM03 d < 0", 3, 3, 3, 3, 3, -1, 3},    {"ANFM05 ldF = k", 5, 3, 2, 3, 2, 0, 3},
      {"ANFM05 k = 0", 5, 3, 3, 3, 0, 0, 3},     {"ANFM05 d < 0", 5, 3, 3, 3, 2, -1, 3},
      {"ANFM05 n = 1", 5, 3, 3, 3, 2, 0, 1},     {"ANFM05 d > k + 1", 5, 3, 3, 3, 2, 4, 3},
      {"ANFM06 code < 0", 6, 3, 3, 3, 2, -1, 3}, {"ANFM06 code > k", 6, 3, 3, 3, 2, 3, 3},
      {"ANFM06 k = n", 6, 3, 3, 3, 3, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mat hr(3, 4), q = identity(3);
    for (auto& x : hr.a) x = 0.5;
    const Mat hr0 = hr;
    std::vector<int> perm{1, 2, 3, 0};
    std::vector<double> w(16, 0.0), rot(16, 0.0);
    int code = c.routine == 5 ? -1 : c.d;
    int k = c.k;
    int status = 0;
    ::testing::internal::CaptureStdout();
    if (c.routine == 3) {
      status = ANFM03(hr.data(), c.ldH, hr.col(2), c.ldF, q.data(), c.ldZ, w.data(), perm.data(),
                      c.n, c.k, code, 1, 6);
    } else if (c.routine == 5) {
      status = ANFM05(hr.data(), c.ldH, hr.col(2), c.ldF, q.data(), c.ldZ, rot.data(), w.data(),
                      perm.data(), 1.0, c.k, c.d, c.n, code, 1, 6);
    } else {
      status = ANFM06(q.data(), c.ldZ, hr.data(), c.ldH, w.data(), perm.data(), c.n, k, code, 6);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "INCORRECT LIST OF CALLING IN ANFM0" + std::to_string(c.routine) + ".\n");
    EXPECT_EQ(hr.a, hr0.a);
    EXPECT_EQ(perm, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(code, c.routine == 5 ? -1 : c.d);
    EXPECT_EQ(k, c.k);
    // Every factor routine reports a rejected call to its caller.
    EXPECT_EQ(status, kBadArgumentList);
  }
}

}  // namespace
}  // namespace zva::qp
