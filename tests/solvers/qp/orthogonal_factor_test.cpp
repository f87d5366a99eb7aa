#include "solvers/qp/orthogonal_factor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/solvers/qp/qp_test_support.h"

namespace zva::qp {
namespace {

using testing::coefficient_vector;
using testing::factor_error;
using testing::identity;
using testing::Mat;
using testing::orthogonality_error;
using testing::uniform;

// Q and R as the solver keeps them: R from the second column of an n x (n+1) array.
struct Factors {
  int n;
  Mat q, hr;
  std::vector<std::vector<double>> active;  // coefficient vectors in list order
  std::vector<int> index;                   // their constraint indices (0 general)
  Factors(int n_, int ldq, int ldr) : n(n_), q(identity(n_, ldq)), hr(n_, n_ + 1, ldr) {}
  double* R() { return hr.col(2); }
  int nact() const { return static_cast<int>(active.size()); }
};

// Adds a constraint with ANFM01 (rotations = false) or ANFM04 with pivot order perm.
int add(Factors& f, int index, const std::vector<double>& a, bool rotations,
        const std::vector<int>& perm, std::vector<double>& work) {
  const int j = f.nact() + 1;
  int i = index;
  if (rotations) {
    EXPECT_EQ(ANFM04(f.q.data(), f.q.ld, f.R(), f.hr.ld, a.data(), work.data(), perm.data(), f.n, j,
                     i, 6),
              0);
  } else {
    EXPECT_EQ(ANFM01(f.q.data(), f.q.ld, f.R(), f.hr.ld, a.data(), work.data(), f.n, j, i, 6), 0);
  }
  if (i == 0) {
    f.active.push_back(coefficient_vector(index, a, f.n));
    f.index.push_back(index);
  }
  return i;
}

std::vector<int> random_permutation(std::mt19937& gen, int k) {
  std::vector<int> p(k);
  std::iota(p.begin(), p.end(), 1);
  std::shuffle(p.begin(), p.end(), gen);
  return p;
}

// After any sequence of additions (ANFM01, ANFM04 in a random pivot order) and
// removals (ANFM02), Q stays orthogonal and Q(:, 1..nact) R reproduces the active
// coefficient vectors; a dependent candidate is rejected and leaves Q as it was.
TEST(OrthogonalFactorProperty, RandomSequencesKeepTheFactorisation) {
  std::mt19937 gen(20240611);
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 2 + trial % 7;
    Factors f(n, n + trial % 3, n + (trial / 3) % 2);
    std::vector<double> work(3 * n + 4);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", n " + std::to_string(n));
    for (int step = 0; step < 4 * n; ++step) {
      const bool remove = f.nact() > 0 && (f.nact() == n || gen() % 3 == 0);
      if (remove) {
        const int l = 1 + static_cast<int>(gen() % f.nact());
        if (f.nact() > 1) {
          int info = 99;
          EXPECT_EQ(ANFM02(f.q.data(), f.q.ld, f.R(), f.hr.ld, n, f.nact(), l, 6, info), 0);
          ASSERT_EQ(info, 0);
        }
        f.active.erase(f.active.begin() + (l - 1));
        f.index.erase(f.index.begin() + (l - 1));
      } else {
        const bool rotations = gen() % 2 == 0;
        const auto perm = random_permutation(gen, n - f.nact());
        const int kind = static_cast<int>(gen() % 4);
        std::vector<double> a(n, 0.0);
        int index = 0;
        bool dependent = false;
        if (kind == 0) {
          index = (gen() % 2 ? 1 : -1) * (1 + static_cast<int>(gen() % n));
          dependent = std::any_of(f.index.begin(), f.index.end(),
                                  [&](int c) { return std::abs(c) == std::abs(index); });
        } else if (kind == 1 && f.nact() > 0) {
          for (const auto& v : f.active) {
            const double c = uniform(gen);
            for (int r = 0; r < n; ++r) a[r] += c * v[r];
          }
          dependent = true;
        } else {
          for (auto& x : a) x = uniform(gen);
        }
        const Mat q_before = f.q;
        const int status = add(f, index, a, rotations, perm, work);
        if (dependent) {
          ASSERT_EQ(status, -1);
          ASSERT_EQ(f.q.a, q_before.a);
        } else {
          ASSERT_EQ(status, 0);
        }
      }
      ASSERT_LT(orthogonality_error(f.q, n), 1e-13);
      ASSERT_LT(factor_error(f.q, f.hr, 1, f.active, n), 1e-12);
    }
  }
}

TEST(ANFM01, LastColumnTakesTheCoordinateWithoutReflection) {
  Factors f(3, 3, 3);
  std::vector<double> work(3), e1{1, 0, 0}, e2{0, 1, 0}, a{1, 2, -5};
  ASSERT_EQ(add(f, 0, e1, false, {}, work), 0);
  ASSERT_EQ(add(f, 0, e2, false, {}, work), 0);
  const Mat q_before = f.q;
  ASSERT_EQ(add(f, 0, a, false, {}, work), 0);
  EXPECT_EQ(f.q.a, q_before.a);
  // Q(:, 3) = +-e3, so the last coordinate is +-5 with the sign of Q(3, 3).
  EXPECT_DOUBLE_EQ(f.hr(3, 4), -5.0 * q_before(3, 3));
  EXPECT_LT(factor_error(f.q, f.hr, 1, f.active, 3), 1e-14);
}

TEST(ANFM01, ZeroLeadingCoordinateReflectsWithPositiveSigma) {
  // a has no component along Q(:, 1) = e1: s = +5, R(1, 1) = -5, Q(:, 1) = -a/5.
  Factors f(3, 3, 3);
  std::vector<double> work(3), a{0, 3, 4};
  ASSERT_EQ(add(f, 0, a, false, {}, work), 0);
  EXPECT_DOUBLE_EQ(f.hr(1, 2), -5.0);
  EXPECT_NEAR(f.q(1, 1), 0.0, 1e-16);
  EXPECT_NEAR(f.q(2, 1), -0.6, 1e-15);
  EXPECT_NEAR(f.q(3, 1), -0.8, 1e-15);
}

TEST(ANFM01, LowerBoundColumnIsMinusTheUpperBoundColumn) {
  std::mt19937 gen(7);
  for (const bool rotations : {false, true}) {
    SCOPED_TRACE(rotations ? "ANFM04" : "ANFM01");
    Factors lower(4, 4, 4);
    std::vector<double> work(16), a(4);
    for (auto& x : a) x = uniform(gen);
    ASSERT_EQ(add(lower, 0, a, false, {}, work), 0);
    Factors upper = lower;
    const std::vector<int> perm{1, 2, 3};
    ASSERT_EQ(add(lower, -3, a, rotations, perm, work), 0);  // index comes back 0
    ASSERT_EQ(add(upper, +3, a, rotations, perm, work), 0);
    EXPECT_DOUBLE_EQ(lower.hr(1, 3), -upper.hr(1, 3));
    EXPECT_DOUBLE_EQ(std::fabs(lower.hr(2, 3)), std::fabs(upper.hr(2, 3)));
    EXPECT_LT(factor_error(lower.q, lower.hr, 1, lower.active, 4), 1e-14);
  }
}

TEST(ANFM01, SameBoundTwiceIsDependentAndKeepsTheCoordinates) {
  Factors f(3, 3, 3);
  std::vector<double> work(10), unused(3, 0.0);
  ASSERT_EQ(add(f, 2, unused, false, {}, work), 0);
  const Mat q_before = f.q;
  int i = -2;  // lower bound of the same variable: coefficient -e2, dependent
  EXPECT_EQ(ANFM01(f.q.data(), 3, f.R(), 3, unused.data(), work.data(), 3, 2, i, 6), 0);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(f.q.a, q_before.a);
  EXPECT_DOUBLE_EQ(f.hr(1, 3), -f.hr(1, 2));  // R(1, 2) = Q(:, 1)'(-e2)
  const std::vector<int> perm{1, 2};
  i = 2;
  ASSERT_EQ(ANFM04(f.q.data(), 3, f.R(), 3, unused.data(), work.data(), perm.data(), 3, 2, i, 6),
            0);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(f.q.a, q_before.a);
}

// ANFM04's stored rotations, applied to the columns of the old Q in the pair
// order that the pivot order implies, reproduce the new Q.
TEST(ANFM04, RotationStoreReproducesTheNewQ) {
  struct Case {
    const char* name;
    std::vector<int> perm;                   // pivot order, m + 1 entries
    std::vector<std::pair<int, int>> pairs;  // Q columns rotated, in order
  };
  // n = 5, one active constraint, so j = 2 and m = 3.
  const Case cases[] = {
      {"identity", {1, 2, 3, 4}, {{4, 5}, {3, 4}, {2, 3}}},
      {"accumulating from column j", {4, 1, 2, 3}, {{2, 5}, {2, 4}, {2, 3}}},
  };
  std::mt19937 gen(11);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = 5;
    Factors f(n, n, n);
    std::vector<double> work(3 * n + 1), a(n);
    for (auto& x : a) x = uniform(gen);
    ASSERT_EQ(add(f, 0, a, false, {}, work), 0);
    for (auto& x : a) x = uniform(gen);
    Mat q = f.q;
    ASSERT_EQ(add(f, 0, a, true, c.perm, work), 0);
    const int m = 3;
    for (int u = 1; u <= m; ++u) {
      const double cs = work[u - 1], sn = work[m + u - 1];
      EXPECT_NEAR(cs * cs + sn * sn, 1.0, 1e-15);
      const auto [ca, cb] = c.pairs[u - 1];
      for (int l = 1; l <= n; ++l) {
        const double qa = q(l, ca), qb = q(l, cb);
        q(l, ca) = cs * qa + sn * qb;
        q(l, cb) = sn * qa - cs * qb;
      }
    }
    for (int i = 0; i < n * n; ++i) EXPECT_NEAR(q.a[i], f.q.a[i], 1e-15);
    EXPECT_GE(f.hr(2, 3), 0.0);  // R(j, j) = rho is not negative
  }
}

TEST(ANFM02, RemovingTheLastPositionChangesNothing) {
  std::mt19937 gen(3);
  Factors f(4, 4, 4);
  std::vector<double> work(4), a(4);
  for (int c = 0; c < 3; ++c) {
    for (auto& x : a) x = uniform(gen);
    ASSERT_EQ(add(f, 0, a, false, {}, work), 0);
  }
  const Factors before = f;
  int info = 99;
  EXPECT_EQ(ANFM02(f.q.data(), 4, f.R(), 4, 4, 3, 3, 6, info), 0);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(f.q.a, before.q.a);
  EXPECT_EQ(f.hr.a, before.hr.a);
}

TEST(ANFM02, ZeroDiagonalColumnIsOnlyShifted) {
  // R with R(2, 2) = 0 exactly (a2 = 2 a1): removing position 1 needs no
  // reflection for column 2, and the remaining columns are still reproduced.
  const int n = 3;
  Mat q = identity(n);
  Mat hr(n, n + 1);
  const double r[3][3] = {{1, 2, 3}, {0, 0, 4}, {0, 0, 5}};
  for (int i = 1; i <= 3; ++i)
    for (int j = i; j <= 3; ++j) hr(i, j + 1) = r[i - 1][j - 1];
  std::vector<std::vector<double>> remaining{{2, 0, 0}, {3, 4, 5}};
  int info = 99;
  EXPECT_EQ(ANFM02(q.data(), n, hr.col(2), n, n, 3, 1, 6, info), 0);
  EXPECT_EQ(info, 0);
  EXPECT_DOUBLE_EQ(hr(1, 2), 2.0);  // column 2 moved left unchanged
  EXPECT_DOUBLE_EQ(hr(2, 2), 0.0);
  EXPECT_LT(orthogonality_error(q, n), 1e-15);
  EXPECT_LT(factor_error(q, hr, 1, remaining, n), 1e-15);
}

// Inconsistent argument lists: the complaint goes to the caller's channel, and
// the routine returns without touching its arrays (ANFM04 reports the failure
// instead of ending the process).
TEST(OrthogonalFactorArguments, InconsistentListsAreReportedAndChangeNothing) {
  struct Case {
    const char* name;
    int routine;  // 1 ANFM01, 2 ANFM02, 4 ANFM04
    int ldQ, ldR, n, j, i;
  };
  const Case cases[] = {
      {"ANFM01 j = 0", 1, 3, 3, 3, 0, 0},   {"ANFM01 j > n", 1, 3, 3, 3, 4, 0},
      {"ANFM01 n = 1", 1, 3, 3, 1, 1, 0},   {"ANFM01 ldQ < n", 1, 2, 3, 3, 1, 0},
      {"ANFM01 ldR < n", 1, 3, 2, 3, 1, 0}, {"ANFM01 i < -n", 1, 3, 3, 3, 1, -4},
      {"ANFM01 i > n", 1, 3, 3, 3, 1, 4},   {"ANFM04 j = 0", 4, 3, 3, 3, 0, 0},
      {"ANFM04 ldQ < n", 4, 2, 3, 3, 1, 0}, {"ANFM04 i > n", 4, 3, 3, 3, 1, 5},
      {"ANFM02 l > p", 2, 3, 3, 3, 3, 2},   {"ANFM02 p < 2", 2, 3, 3, 3, 1, 1},
      {"ANFM02 l < 1", 2, 3, 3, 3, 0, 2},   {"ANFM02 ldR < n", 2, 3, 2, 3, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mat q = identity(3), hr(3, 4);
    const Mat q0 = q, hr0 = hr;
    std::vector<double> a{1, 2, 3}, work(16, 0.0);
    const std::vector<int> perm{1, 2, 3};
    ::testing::internal::CaptureStdout();
    int i = c.i;
    int status = 0;
    if (c.routine == 1) {
      status = ANFM01(q.data(), c.ldQ, hr.col(2), c.ldR, a.data(), work.data(), c.n, c.j, i, 6);
    } else if (c.routine == 4) {
      status = ANFM04(q.data(), c.ldQ, hr.col(2), c.ldR, a.data(), work.data(), perm.data(), c.n,
                      c.j, i, 6);
    } else {
      // Here j is the position l and i the count p.
      int info = 0;
      status = ANFM02(q.data(), c.ldQ, hr.col(2), c.ldR, c.n, c.i, c.j, 6, info);
      EXPECT_EQ(info, kDowndateRejected);
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string expected =
        "INCORRECT LIST OF CALLING IN ANFM0" + std::to_string(c.routine) + ".\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(q.a, q0.a);
    EXPECT_EQ(hr.a, hr0.a);
    // Every factor routine reports a rejected call to its caller.
    EXPECT_EQ(status, kBadArgumentList);
    if (c.routine != 2) {
      EXPECT_EQ(i, c.i);
    }
  }
}

TEST(OrthogonalFactorArguments, ComplaintGoesToTheCallersChannel) {
  Mat q = identity(3), hr(3, 4);
  std::vector<double> a{1, 2, 3}, work(4);
  int i = 0;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ANFM01(q.data(), 3, hr.col(2), 3, a.data(), work.data(), 3, 9, i, 0), kBadArgumentList);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "INCORRECT LIST OF CALLING IN ANFM01.\n");
}

}  // namespace
}  // namespace zva::qp
