// Semidefinite least squares under linear constraints, judged by optimality:
// closed forms, constraint residuals, eigenvalues at least sigma, and nearness
// against an independent alternating-projections reference. Also the dual
// simulators against finite differences, the residual checks and the pattern
// builders.
#include "analytics/sdls/sdls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "tests/analytics/sdls/reference.h"
#include "tests/support/deadline.h"
#include "toolkit/packed.h"
#include "toolkit/psd.h"
#include "zva_mirabo.h"

namespace zva::analytics {
namespace {

using testing::EntryBound;
using testing::Matrix;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTol = 1e-8;

// The n x n matrix with a single 1 at (i, j), row-major.
Matrix unit_entry(int n, int i, int j) {
  Matrix E(static_cast<std::size_t>(n) * n, 0.0);
  E[i * n + j] = 1.0;
  return E;
}

// A problem as the caller passes it: row-major matrices, the constraint
// matrices side by side (row i of the block holds row i of each matrix).
struct Problem {
  int n = 0;
  Matrix C;
  std::vector<Matrix> A;
  std::vector<double> b;
  std::vector<Matrix> B;
  std::vector<double> l, u;
  double tol = kTol;
  double sigma = 0.0;
};

Matrix side_by_side(int n, const std::vector<Matrix>& M) {
  const int k = static_cast<int>(M.size());
  Matrix out(std::max<std::size_t>(1, static_cast<std::size_t>(n) * n * k), 0.0);
  for (int c = 0; c < k; ++c) {
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) out[i * (k * n) + c * n + j] = M[c][i * n + j];
    }
  }
  return out;
}

struct Result {
  std::int32_t status;
  std::int32_t info;
  Matrix X;
};

Result solve(const Problem& p) {
  Result r{0, -7, Matrix(static_cast<std::size_t>(p.n) * p.n, -3.0)};
  const Matrix A = side_by_side(p.n, p.A), B = side_by_side(p.n, p.B);
  std::vector<double> b = p.b, l = p.l, u = p.u;
  b.push_back(0.0);  // never empty: a valid address even when m or p is 0
  l.push_back(0.0);
  u.push_back(0.0);
  const std::int32_t n = p.n, m = static_cast<std::int32_t>(p.A.size()),
                     q = static_cast<std::int32_t>(p.B.size());
  r.status = ZVAmodelingSDLS(&n, p.C.data(), &m, A.data(), b.data(), &q, B.data(), l.data(),
                             u.data(), &p.tol, &p.sigma, r.X.data(), &r.info);
  return r;
}

// The same problem for the reference: every constraint is on one entry.
std::vector<EntryBound> entry_bounds(const Problem& p) {
  std::vector<EntryBound> out;
  auto entry = [&](const Matrix& M) {
    for (int i = 0; i < p.n; ++i) {
      for (int j = 0; j < p.n; ++j) {
        if (M[i * p.n + j] != 0.0) return std::pair<int, int>(i, j);
      }
    }
    return std::pair<int, int>(0, 0);
  };
  for (std::size_t k = 0; k < p.A.size(); ++k) {
    const auto [i, j] = entry(p.A[k]);
    out.push_back({i, j, p.b[k], p.b[k]});
  }
  for (std::size_t k = 0; k < p.B.size(); ++k) {
    const auto [i, j] = entry(p.B[k]);
    out.push_back({i, j, p.l[k], p.u[k]});
  }
  return out;
}

double inner(int n, const Matrix& M, const Matrix& X) {
  double s = 0.0;
  for (std::size_t k = 0; k < M.size(); ++k) s += M[k] * X[k];
  (void)n;
  return s;
}

// Residuals, eigenvalue floor and nearness against the reference. Each residual
// is at most sqrt(h) times their root-mean-square, which the solver brings
// below h tol for h multipliers.
void expect_optimal(const Problem& p, const Result& r) {
  const int n = p.n;
  const double h = static_cast<double>(p.A.size() + 2 * p.B.size());
  const double residual = h * std::sqrt(h) * p.tol;
  for (std::size_t k = 0; k < p.A.size(); ++k) {
    EXPECT_NEAR(inner(n, p.A[k], r.X), p.b[k], residual) << "equality " << k;
  }
  for (std::size_t k = 0; k < p.B.size(); ++k) {
    const double t = inner(n, p.B[k], r.X);
    EXPECT_GE(t, p.l[k] - residual) << "inequality " << k;
    EXPECT_LE(t, p.u[k] + residual) << "inequality " << k;
  }
  EXPECT_GE(testing::min_eigenvalue(n, r.X), p.sigma - 1e-12);
  const Matrix ref =
      testing::dykstra_reference(n, testing::upper_symmetric(n, p.C), p.sigma, entry_bounds(p));
  EXPECT_LT(testing::frobenius_distance(r.X, ref), h * h * p.tol);
}

Matrix random_symmetric(int n, std::mt19937& gen) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Matrix C(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) C[i * n + j] = C[j * n + i] = u(gen);
    C[i * n + i] = 1.0 + 0.3 * u(gen);
  }
  return C;
}

// A random target with the unit-diagonal equalities.
Problem unit_diagonal_problem(int n, std::mt19937& gen) {
  Problem p;
  p.n = n;
  p.C = random_symmetric(n, gen);
  for (int i = 0; i < n; ++i) {
    p.A.push_back(unit_entry(n, i, i));
    p.b.push_back(1.0);
  }
  return p;
}

TEST(SdlsClosedForm, NoConstraintsProjectsOntoTheShiftedCone) {
  struct Case {
    double sigma;
    Matrix expected;
  };
  // C = [[1, 2], [2, 1]] has eigenvalues 3 and -1 on (1, 1) and (1, -1): the
  // projection keeps 3 - sigma on (1, 1)/sqrt(2), then adds sigma I.
  const Case kCases[] = {
      {0.0, {1.5, 1.5, 1.5, 1.5}},
      {0.5, {1.75, 1.25, 1.25, 1.75}},
      {1e-20, {1.5, 1.5, 1.5, 1.5}},  // at or below the threshold: no shift
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sigma);
    Problem p;
    p.n = 2;
    p.C = {1, 2, 2, 1};
    p.sigma = c.sigma;
    const Result r = solve(p);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.info, 0);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.X[k], c.expected[k], 1e-14);
  }
}

TEST(SdlsClosedForm, EigenvaluesBelowTheProjectionFloorAreRaisedToIt) {
  // Every eigenvalue below 1e-30 (single precision: 1.0000000031710769e-30)
  // times the units 2^e (e the exponent of C's largest entry, 0 for C = 0) is
  // raised to it, also with sigma = 0: X = V max(w, floor) V'.
  constexpr double kFloor = 1.0000000031710769e-30;
  // 1e-40 [[1, 2], [2, 1]]: eigenvalues 3e-40 on (1, 1) and -1e-40 on
  // (1, -1), the latter raised to the floor in units of 2^-132.
  const double f = std::ldexp(kFloor, std::ilogb(2e-40)), top = 3e-40;
  struct Case {
    const char* name;
    Matrix C, expected;
  };
  const Case kCases[] = {
      // Eigenvalues 3e-40 and 1e-40 lie far above the floor in their units:
      // C is its own projection.
      {"1e-40 [[2, 1], [1, 2]]", {2e-40, 1e-40, 1e-40, 2e-40}, {2e-40, 1e-40, 1e-40, 2e-40}},
      {"1e-40 [[1, 2], [2, 1]]",
       {1e-40, 2e-40, 2e-40, 1e-40},
       {(top + f) / 2, (top - f) / 2, (top - f) / 2, (top + f) / 2}},
      {"-I", {-1, 0, 0, -1}, {kFloor, 0, 0, kFloor}},
      {"diag(1, -1)", {1, 0, 0, -1}, {1, 0, 0, kFloor}},
      {"zero", {0, 0, 0, 0}, {kFloor, 0, 0, kFloor}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Problem p;
    p.n = 2;
    p.C = c.C;
    const Result r = solve(p);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.info, 0);
    const double scale = std::max(std::fabs(c.expected[0]), std::fabs(c.expected[3]));
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.X[k], c.expected[k], 8e-16 * scale) << k;
  }
}

TEST(SdlsClosedForm, BoundOnAnEntryOfAPositiveDefiniteTarget) {
  // C is positive definite; lowering X12 to 0.5 keeps it so: only X12 moves.
  Problem p;
  p.n = 2;
  p.C = {1, 0.9, 0.9, 1};
  p.B = {unit_entry(2, 0, 1)};
  p.l = {-1.0};
  p.u = {0.5};
  const Result r = solve(p);
  EXPECT_EQ(r.status, 0);
  EXPECT_NEAR(r.X[0], 1.0, 1e-8);
  EXPECT_NEAR(r.X[1], 0.5, 1e-8);
  EXPECT_NEAR(r.X[2], 0.5, 1e-8);
  EXPECT_NEAR(r.X[3], 1.0, 1e-8);
}

TEST(SdlsOptimality, EntryConstraintsMatchTheReference) {
  std::mt19937 gen(99);
  struct Case {
    const char* name;
    int n;
    double sigma;
    bool unit_diagonal;
    std::vector<EntryBound> fixed;    // equalities
    std::vector<EntryBound> bounded;  // inequalities
  };
  const Case kCases[] = {
      {"unit diagonal", 5, 0.0, true, {}, {}},
      {"unit diagonal, floor", 5, 0.2, true, {}, {}},
      {"unit diagonal, one entry fixed", 6, 0.0, true, {{0, 1, 0.3, 0.3}}, {}},
      {"fixed entries only", 4, 0.1, false, {{0, 3, -0.2, -0.2}, {2, 2, 2.0, 2.0}}, {}},
      {"unit diagonal and bounds", 5, 0.0, true, {}, {{0, 1, -0.1, 0.1}, {1, 2, 0.2, 0.5}}},
      {"bounds only, floor", 4, 0.3, false, {}, {{0, 0, 0.5, 0.8}, {1, 3, -0.05, 0.0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Problem p;
    p.n = c.n;
    p.C = random_symmetric(c.n, gen);
    p.sigma = c.sigma;
    if (c.unit_diagonal) {
      for (int i = 0; i < c.n; ++i) {
        p.A.push_back(unit_entry(c.n, i, i));
        p.b.push_back(1.0);
      }
    }
    for (const EntryBound& e : c.fixed) {
      p.A.push_back(unit_entry(c.n, e.i, e.j));
      p.b.push_back(e.lo);
    }
    for (const EntryBound& e : c.bounded) {
      p.B.push_back(unit_entry(c.n, e.i, e.j));
      p.l.push_back(e.lo);
      p.u.push_back(e.up);
    }
    const Result r = solve(p);
    ASSERT_EQ(r.status, 0) << r.info;
    expect_optimal(p, r);
  }
}

TEST(SdlsOptimality, EqualBoundsMatchTheEqualityAndTransposesAgree) {
  std::mt19937 gen(5);
  const int n = 4;
  Problem eq = unit_diagonal_problem(n, gen);
  eq.A.push_back(unit_entry(n, 0, 2));
  eq.b.push_back(0.4);
  const Result r_eq = solve(eq);
  ASSERT_EQ(r_eq.status, 0);

  // The last equality as an inequality with l = u.
  Problem ineq = eq;
  ineq.A.pop_back();
  ineq.b.pop_back();
  ineq.B = {unit_entry(n, 0, 2)};
  ineq.l = {0.4};
  ineq.u = {0.4};
  const Result r_ineq = solve(ineq);
  ASSERT_EQ(r_ineq.status, 0);
  EXPECT_LT(testing::frobenius_distance(r_eq.X, r_ineq.X), 1e-7);

  // The transposed constraint matrix has the same symmetric part.
  Problem transposed = eq;
  transposed.A.back() = unit_entry(n, 2, 0);
  const Result r_t = solve(transposed);
  ASSERT_EQ(r_t.status, 0);
  EXPECT_EQ(r_t.X, r_eq.X);
}

TEST(Sdls, InfeasibleConstraintsReportTheirKind) {
  // C = I of order 2; every case asks X11 for two incompatible values.
  const Matrix E11 = unit_entry(2, 0, 0);
  struct Case {
    const char* name;
    std::vector<Matrix> A;
    std::vector<double> b;
    std::vector<Matrix> B;
    std::vector<double> l, u;
    std::int32_t info;
  };
  const Case kCases[] = {
      {"two equalities", {E11, E11}, {1.0, 2.0}, {}, {}, {}, kSdlsEqualityResidual},
      {"an equality against a bound", {E11}, {1.0}, {E11}, {2.0}, {3.0}, kSdlsInequalityResidual},
      {"two bounds", {}, {}, {E11, E11}, {2.0, 0.0}, {3.0, 1.0}, kSdlsInequalityResidual},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Problem p;
    p.n = 2;
    p.C = {1, 0, 0, 1};
    p.A = c.A;
    p.b = c.b;
    p.B = c.B;
    p.l = c.l;
    p.u = c.u;
    const Result r = solve(p);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.info, c.info);
    EXPECT_TRUE(
        testing::zero_unless_usable(0, r.X));  // finite: the projection at the last multipliers
  }
}

// One entry of C0 = [[1, .9, .7], [.9, 1, -.9], [.7, -.9, 1]] set to +-10^e,
// e = 1..308, under unit-diagonal equalities or bounds 1/2 <= X_ii <= 1, with
// sigma 0 and 0.1. A call that succeeds (status 0, or 6 with a limit) meets
// every constraint within 1e-5 and has its eigenvalues at least sigma, to
// rounding; the others refuse with a code of a failed constraint or solver.
TEST(Sdls, WideEntriesNeverGiveAWrongSuccess) {
  const int n = 3;
  std::vector<Matrix> diagonal;
  for (int i = 0; i < n; ++i) diagonal.push_back(unit_entry(n, i, i));
  const int kEntries[][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  const std::int32_t kRefusals[] = {
      kSdlsEqualityResidual, kSdlsInequalityResidual, -1101, -1102, -1103, -1107, -1108,
      ZVA_INFO_NOT_FINITE};
  // C0 with one entry (and its mirror) at sign 10^e, under unit-diagonal
  // equalities or the bounds 0.5 <= X_ii <= 1.
  const auto problem = [&](bool equalities, double sigma, const int* entry, double sign, int e) {
    Problem p;
    p.n = n;
    p.C = {1, 0.9, 0.7, 0.9, 1, -0.9, 0.7, -0.9, 1};
    p.C[entry[0] * n + entry[1]] = p.C[entry[1] * n + entry[0]] = sign * std::pow(10.0, e);
    p.tol = 1e-9;
    p.sigma = sigma;
    if (equalities) {
      p.A = diagonal;
      p.b.assign(n, 1.0);
    } else {
      p.B = diagonal;
      p.l.assign(n, 0.5);
      p.u.assign(n, 1.0);
    }
    return p;
  };
  // The calls run first in a child process under a deadline, so that one
  // that loops fails the test in seconds; they are deterministic, so the
  // checked run below then finishes too.
  const auto finished = zva::test_support::run_with_deadline(
      [&] {
        for (bool equalities : {true, false}) {
          for (double sigma : {0.0, 0.1}) {
            for (const auto& entry : kEntries) {
              for (double sign : {-1.0, 1.0}) {
                for (int e = 1; e <= 308; ++e) solve(problem(equalities, sigma, entry, sign, e));
              }
            }
          }
        }
        return true;
      },
      std::chrono::seconds(120));
  ASSERT_TRUE(finished.has_value()) << zva::test_support::kNoAnswer;
  int answers = 0, refusals = 0;
  for (bool equalities : {true, false}) {
    for (double sigma : {0.0, 0.1}) {
      for (const auto& entry : kEntries) {
        for (double sign : {-1.0, 1.0}) {
          for (int e = 1; e <= 308; ++e) {
            const Problem p = problem(equalities, sigma, entry, sign, e);
            const Result r = solve(p);
            SCOPED_TRACE(::testing::Message()
                         << (equalities ? "equalities" : "bounds") << " sigma=" << sigma << " C("
                         << entry[0] << "," << entry[1] << ")=" << p.C[entry[0] * n + entry[1]]
                         << " info=" << r.info);
            if (r.status == 5) {
              ++refusals;
              EXPECT_TRUE(std::find(std::begin(kRefusals), std::end(kRefusals), r.info) !=
                          std::end(kRefusals));
              continue;
            }
            ++answers;
            EXPECT_TRUE(r.status == 0 || (r.status == 6 && r.info >= 1104 && r.info <= 1106));
            const double slack = double(1e-5f);
            for (int i = 0; i < n; ++i) {
              const double x = r.X[i * n + i];
              EXPECT_GE(x, (equalities ? 1.0 : 0.5) - slack);
              EXPECT_LE(x, 1.0 + slack);
            }
            EXPECT_GE(testing::min_eigenvalue(n, r.X), sigma - 1e-12);
          }
        }
      }
    }
  }
  EXPECT_GT(answers, 0);
  EXPECT_GT(refusals, 0);
}

// C = s [[2, 1, 0], [1, 2, 1], [0, 1, 2]] with X_00 = 5s, or 5s <= X_00 <= 6s,
// tol 1e-8, for s = 10^q. Where the data lie below tol (the residual 3s of C
// itself meets the solver's stopping test) the answer is refused; from there
// on the constraint is met, to 1e-5 of its size 5s, at every scale. Whatever
// the status, an answer is never off by more than 1e-5 of 5s and a refusal
// never holds one within 1e-6 of it.
TEST(SdlsScale, ConstraintsAreJudgedAtTheirOwnSize) {
  struct Case {
    int from, to;  // the decades q
    bool answered;
  };
  const Case kCases[] = {{-30, -9, false}, {-8, 19, true}};
  const std::int32_t kRefused[] = {kSdlsEqualityResidual, kSdlsInequalityResidual};
  for (const Case& c : kCases) {
    for (int q = c.from; q <= c.to; ++q) {
      for (bool equality : {true, false}) {
        const double scale = std::pow(10.0, q);
        SCOPED_TRACE(::testing::Message() << "s=1e" << q << (equality ? " equality" : " bounds"));
        Problem p;
        p.n = 3;
        p.C = {2 * scale, scale, 0, scale, 2 * scale, scale, 0, scale, 2 * scale};
        if (equality) {
          p.A = {unit_entry(3, 0, 0)};
          p.b = {5 * scale};
        } else {
          p.B = {unit_entry(3, 0, 0)};
          p.l = {5 * scale};
          p.u = {6 * scale};
        }
        const Result r = solve(p);
        const long double x = r.X[0], size = 5.0L * scale;
        const long double off =
            equality ? std::fabs(x - size) : std::max(size - x, x - 6.0L * scale);
        const bool answered = r.status == 0 || (r.status == 6 && r.info >= 1104 && r.info <= 1106);
        EXPECT_EQ(answered, c.answered) << r.status << " " << r.info;
        if (answered) {
          EXPECT_LE(off, 1e-5L * size);
        } else {
          EXPECT_EQ(r.status, 5);
          EXPECT_EQ(r.info, kRefused[equality ? 0 : 1]);
          EXPECT_GT(off, 1e-6L * size);
        }
      }
    }
  }
}

// A target whose eigenvalues (less sigma) lie above the floor, with every
// equality met to the solver's stopping test and every inequality holding at
// it, is the answer: X = C bit for bit. Where a demand binds, the solver runs
// and X moves. The graded C has standard deviations 1e-6 .. 1e2 (correlation
// 0.3 between every pair), where a rebuild from eigenvectors would move the
// smallest variances by far more than themselves.
TEST(SdlsTarget, ATargetThatMeetsEveryDemandIsReturnedAsItIs) {
  const int n = 5;
  Matrix graded(n * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double di = std::pow(10.0, 2.0 - 2.0 * i), dj = std::pow(10.0, 2.0 - 2.0 * j);
      graded[i * n + j] = (i == j ? 1.0 : 0.3) * di * dj;
    }
  }
  // Eigenvalues 1.5 - cos(k pi / 6), k = 1..5: the smallest is 0.634.
  Matrix tridiagonal(n * n, 0.0);
  for (int i = 0; i < n; ++i) {
    tridiagonal[i * n + i] = 1.5;
    if (i + 1 < n) tridiagonal[i * n + i + 1] = tridiagonal[(i + 1) * n + i] = -0.5;
  }
  struct Case {
    const char* name;
    const Matrix* C;
    double sigma;
    std::vector<EntryBound> fixed, bounded;  // equalities (lo = b) and inequalities
    bool as_it_is;
  };
  const Matrix& G = graded;
  const Matrix& T = tridiagonal;
  const Case kCases[] = {
      {"graded, no constraint", &G, 0.0, {}, {}, true},
      {"graded, its own smallest variance fixed", &G, 0.0, {{4, 4, G[24], G[24]}}, {}, true},
      {"graded, a covariance bounded around it", &G, 0.0, {}, {{3, 4, 0.0, 1.0}}, true},
      {"graded, a bound met with equality", &G, 0.0, {}, {{0, 1, G[1], 1e9}}, true},
      {"unit scale, sigma below the smallest eigenvalue", &T, 0.6, {}, {}, true},
      {"unit scale, sigma above it", &T, 0.7, {}, {}, false},
      {"unit scale, unit diagonal demanded", &T, 0.0, {{0, 0, 1.0, 1.0}}, {}, false},
      {"unit scale, an entry bound that binds", &T, 0.0, {}, {{0, 1, -0.4, 0.4}}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Problem p;
    p.n = n;
    p.C = *c.C;
    p.sigma = c.sigma;
    for (const EntryBound& e : c.fixed) {
      p.A.push_back(unit_entry(n, e.i, e.j));
      p.b.push_back(e.lo);
    }
    for (const EntryBound& e : c.bounded) {
      p.B.push_back(unit_entry(n, e.i, e.j));
      p.l.push_back(e.lo);
      p.u.push_back(e.up);
    }
    // Only the upper triangle is read: the given-back X is its mirror.
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < i; ++j) p.C[i * n + j] = kNaN;
    }
    const Result r = solve(p);
    ASSERT_EQ(r.status, 0) << r.info;
    EXPECT_EQ(r.X == *c.C, c.as_it_is);
    if (c.as_it_is) continue;
    if (p.A.empty() && p.B.empty()) {
      EXPECT_GE(testing::min_eigenvalue(n, r.X), c.sigma - 1e-12);
    } else {
      expect_optimal(p, r);
    }
  }
}

// The given-back decision and the target it gives back follow the caller's
// units: with C, b, l, u and sigma all scaled by 2^k, a target met exactly is
// X = C at every k, and a target that binds is never given back. The k keep
// C's smallest eigenvalue (near 1e-8) above the projection's floor of 1e-30
// and a sigma of 1e-7 above the 1e-15 below which sigma is not applied (C's
// entries then lie anywhere from 1e-14 to 1e239).
TEST(SdlsTarget, TheGivenBackDecisionIsTheSameAtEveryPowerOfTwo) {
  const int n = 4;
  Matrix graded(n * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double di = std::pow(10.0, 2.0 - 2.0 * i), dj = std::pow(10.0, 2.0 - 2.0 * j);
      graded[i * n + j] = (i == j ? 1.0 : 0.3) * di * dj;
    }
  }
  const Matrix& G = graded;
  struct Case {
    const char* name;
    double sigma;  // at k = 0
    std::vector<EntryBound> fixed, bounded;
    bool as_it_is;
  };
  // The smallest eigenvalue of G lies near 0.7e-8.
  const Case kCases[] = {
      {"no constraint", 0.0, {}, {}, true},
      {"its own smallest variance fixed", 0.0, {{3, 3, G[15], G[15]}}, {}, true},
      {"a bound met with equality", 0.0, {}, {{0, 1, G[1], 1e9}}, true},
      {"sigma below the smallest eigenvalue", 1e-9, {}, {}, true},
      {"sigma above it", 1e-7, {}, {}, false},
      {"a variance bound that binds", 0.0, {}, {{0, 0, 0.0, 0.5 * G[0]}}, false},
  };
  for (const Case& c : kCases) {
    for (int k : {-20, -1, 0, 1, 40, 200, 780}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", 2^" << k);
      Problem p;
      p.n = n;
      p.C = G;
      for (double& v : p.C) v = std::ldexp(v, k);
      p.sigma = std::ldexp(c.sigma, k);
      for (const EntryBound& e : c.fixed) {
        p.A.push_back(unit_entry(n, e.i, e.j));
        p.b.push_back(std::ldexp(e.lo, k));
      }
      for (const EntryBound& e : c.bounded) {
        p.B.push_back(unit_entry(n, e.i, e.j));
        p.l.push_back(std::ldexp(e.lo, k));
        p.u.push_back(std::ldexp(e.up, k));
      }
      const Result r = solve(p);
      if (c.as_it_is) {
        ASSERT_EQ(r.status, 0) << r.info;
        EXPECT_TRUE(r.X == p.C);
      } else {
        EXPECT_FALSE(r.status == 0 && r.X == p.C) << r.info;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Units: C, b, l, u, sigma and tol scaled by 2^k give the same status and
// 2^k X, bit for bit, for k = -66..63. The problems span the families where
// the status and the bits once moved with the scale: equalities and
// inequalities on the diagonal and off it, a mix, and dense rows.

// A symmetric matrix of order n from the minimal standard generator, entries
// in [-scale, scale), row-major.
Matrix pseudo_random_symmetric(int n, std::int64_t seed, double scale) {
  Matrix M(static_cast<std::size_t>(n) * n);
  std::int64_t x = seed;
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      x = (16807 * x) % 2147483647;
      M[i * n + j] = M[j * n + i] = scale * (2.0 * static_cast<double>(x) / 2147483647.0 - 1.0);
    }
  }
  return M;
}

TEST(SdlsUnits, StatusAndXFollowEveryPowerOfTwo) {
  struct Case {
    const char* name;
    Problem p;  // at k = 0
  };
  std::vector<Case> cases;
  {
    Problem p;  // unit diagonal, sigma 0.05
    p.n = 4;
    p.C = pseudo_random_symmetric(4, 11, 1.0);
    for (int i = 0; i < 4; ++i) {
      p.A.push_back(unit_entry(4, i, i));
      p.b.push_back(1.0);
    }
    p.sigma = 0.05;
    cases.push_back({"diagonal equalities", p});
  }
  {
    Problem p;  // 0.5 <= X_ii <= 0.8
    p.n = 3;
    p.C = pseudo_random_symmetric(3, 12, 1.0);
    for (int i = 0; i < 3; ++i) {
      p.B.push_back(unit_entry(3, i, i));
      p.l.push_back(0.5);
      p.u.push_back(0.8);
    }
    cases.push_back({"diagonal inequalities", p});
  }
  {
    Problem p;  // X_ii = 1, |X_{k,k+1}| <= 0.1
    p.n = 5;
    p.C = pseudo_random_symmetric(5, 13, 1.0);
    for (int i = 0; i < 5; ++i) {
      p.A.push_back(unit_entry(5, i, i));
      p.b.push_back(1.0);
    }
    for (int k = 0; k + 1 < 5; ++k) {
      p.B.push_back(unit_entry(5, k, k + 1));
      p.l.push_back(-0.1);
      p.u.push_back(0.1);
    }
    p.sigma = 0.01;
    cases.push_back({"a mix off the diagonal", p});
  }
  {
    Problem p;  // trace(X) = 3 and -0.5 <= <D, X> <= 0.5, D dense
    p.n = 6;
    p.C = pseudo_random_symmetric(6, 14, 1.0);
    Matrix I(36, 0.0);
    for (int i = 0; i < 6; ++i) I[i * 6 + i] = 1.0;
    p.A.push_back(I);
    p.b.push_back(3.0);
    p.B.push_back(pseudo_random_symmetric(6, 15, 1.0));
    p.l.push_back(-0.5);
    p.u.push_back(0.5);
    cases.push_back({"dense rows", p});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problem base = c.p;
    base.tol = 1e-9;
    const Result r0 = solve(base);
    ASSERT_TRUE(r0.status == 0 || r0.status == 6) << r0.info;
    int status_moved = 0, x_moved = 0;
    for (int k = -66; k <= 63; ++k) {
      Problem p = base;
      for (double& v : p.C) v = std::ldexp(v, k);
      for (double& v : p.b) v = std::ldexp(v, k);
      for (double& v : p.l) v = std::ldexp(v, k);
      for (double& v : p.u) v = std::ldexp(v, k);
      p.sigma = std::ldexp(p.sigma, k);
      p.tol = std::ldexp(p.tol, k);
      const Result r = solve(p);
      if (r.status != r0.status || r.info != r0.info) ++status_moved;
      for (std::size_t e = 0; e < r.X.size(); ++e) {
        if (r.X[e] != std::ldexp(r0.X[e], k)) {
          ++x_moved;
          break;
        }
      }
    }
    EXPECT_EQ(status_moved, 0);
    EXPECT_EQ(x_moved, 0);
  }
}

// Subnormal data are taken into their units and back exactly, though 2^-e
// lies beyond the largest double: a positive definite target of entries
// 2 and 4 times the smallest subnormal comes back as it is.
TEST(SdlsUnits, ASubnormalTargetComesBackAsItIs) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  Problem p;
  p.n = 2;
  p.C = {4 * tiny, 2 * tiny, 2 * tiny, 4 * tiny};
  const Result r = solve(p);
  EXPECT_EQ(r.status, 0) << r.info;
  EXPECT_EQ(r.X, p.C);
}

// A positive definite target on an inequality's bound: trace(X) >= trace(C),
// with sigma > 0 below C's smallest eigenvalue. The shifted data place C a
// rounding below or above its bound, which the solver's own test at its start
// passes: C comes back bit for bit.
TEST(SdlsTarget, ATargetOnAnInequalityBoundIsReturnedAsItIs) {
  int moved = 0, tried = 0;
  for (int n = 3; n <= 8; ++n) {
    for (std::int64_t seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(::testing::Message() << "n " << n << ", seed " << seed);
      const Matrix G = pseudo_random_symmetric(n, 1000 * n + seed, 1.0);
      Problem p;
      p.n = n;
      p.C.assign(static_cast<std::size_t>(n) * n, 0.0);
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          for (int k = 0; k < n; ++k) p.C[i * n + j] += G[i * n + k] * G[j * n + k] / n;
        }
      }
      Matrix I(static_cast<std::size_t>(n) * n, 0.0);
      double trace = 0.0;
      for (int i = 0; i < n; ++i) {
        p.C[i * n + i] += 0.2;
        I[i * n + i] = 1.0;
        trace += p.C[i * n + i];
      }
      p.sigma = 0.01 + 0.005 * static_cast<double>(seed);
      p.B.push_back(I);
      p.l.push_back(trace);
      p.u.push_back(trace + 1.0);
      const Result r = solve(p);
      ++tried;
      EXPECT_EQ(r.status, 0) << r.info;
      if (r.X != p.C) ++moved;
    }
  }
  EXPECT_EQ(moved, 0) << "of " << tried;
}

// Unit-diagonal targets of order 5 whose smallest eigenvalue (sign from the
// exact determinant of the double entries) lies just below 0, from -5.5e-18
// to -3.7e-19: a plain Cholesky factorisation of each succeeds, so only the
// proof's rounding margin keeps them from being given back as they are.
TEST(SdlsTarget, ATargetBelowTheFloorByLessThanRoundingIsNotGivenBack) {
  const Matrix kTargets[] = {
      {0x1p+0,
       -0x1.4ea8ba3c977a2p-2,
       0x1.1c7d5ed5e83fep-1,
       0x1.c3fa7c1051200p-1,
       -0x1.3612c5216e6bap-1,
       -0x1.4ea8ba3c977a2p-2,
       0x1p+0,
       0x1.0e7b968d70420p-6,
       -0x1.77ec15d55c1e1p-2,
       0x1.9efa0bbda9911p-2,
       0x1.1c7d5ed5e83fep-1,
       0x1.0e7b968d70420p-6,
       0x1p+0,
       0x1.a312b7a5e69afp-1,
       0x1.04b5aa658537ep-2,
       0x1.c3fa7c1051200p-1,
       -0x1.77ec15d55c1e1p-2,
       0x1.a312b7a5e69afp-1,
       0x1p+0,
       -0x1.4aaa549697169p-2,
       -0x1.3612c5216e6bap-1,
       0x1.9efa0bbda9911p-2,
       0x1.04b5aa658537ep-2,
       -0x1.4aaa549697169p-2,
       0x1p+0},
      {0x1p+0,
       -0x1.f72b53d30d64fp-3,
       -0x1.619138791993ap-2,
       0x1.9ae87484b8e18p-4,
       0x1.37d33a0d790cfp-2,
       -0x1.f72b53d30d64fp-3,
       0x1p+0,
       -0x1.db3b9ee0c20dcp-2,
       -0x1.4dbe69456b22fp-1,
       -0x1.eed18d99a2185p-2,
       -0x1.619138791993ap-2,
       -0x1.db3b9ee0c20dcp-2,
       0x1p+0,
       -0x1.63fc12d63c84bp-3,
       -0x1.f2be4ef9fa374p-6,
       0x1.9ae87484b8e18p-4,
       -0x1.4dbe69456b22fp-1,
       -0x1.63fc12d63c84bp-3,
       0x1p+0,
       0x1.5e8c679d36f4fp-3,
       0x1.37d33a0d790cfp-2,
       -0x1.eed18d99a2185p-2,
       -0x1.f2be4ef9fa374p-6,
       0x1.5e8c679d36f4fp-3,
       0x1p+0},
      {0x1p+0,
       -0x1.c666f6028d554p-1,
       0x1.576f28aa6dad5p-1,
       0x1.7b25ae6458003p-1,
       -0x1.d32e7b3a65358p-4,
       -0x1.c666f6028d554p-1,
       0x1p+0,
       -0x1.abfd58193533bp-2,
       -0x1.a3ae608352034p-1,
       0x1.0e42faa133982p-1,
       0x1.576f28aa6dad5p-1,
       -0x1.abfd58193533bp-2,
       0x1p+0,
       0x1.220db83cd2b0ap-2,
       0x1.37c6826ffe86cp-3,
       0x1.7b25ae6458003p-1,
       -0x1.a3ae608352034p-1,
       0x1.220db83cd2b0ap-2,
       0x1p+0,
       -0x1.c0fcf4c49a0ecp-3,
       -0x1.d32e7b3a65358p-4,
       0x1.0e42faa133982p-1,
       0x1.37c6826ffe86cp-3,
       -0x1.c0fcf4c49a0ecp-3,
       0x1p+0},
  };
  for (const Matrix& C : kTargets) {
    SCOPED_TRACE(::testing::Message() << "C_01 " << C[1]);
    Problem p;
    p.n = 5;
    p.C = C;
    const Result r = solve(p);
    EXPECT_EQ(r.status, 0) << r.info;
    EXPECT_NE(r.X, C);
    const std::int32_t n = 5;
    const double tol = 1e-9, s = 0.0;
    Matrix X(25);
    std::int32_t info = 0;
    EXPECT_EQ(ZVAmodelingSDLScorr(&n, C.data(), &tol, &s, X.data(), &info), 0) << info;
    EXPECT_NE(X, C);
  }
}

TEST(Sdls, OnlyTheUpperTriangleOfCIsRead) {
  std::mt19937 gen(11);
  const int n = 4;
  const Problem p = unit_diagonal_problem(n, gen);
  Problem garbled = p;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) garbled.C[i * n + j] = kNaN;
  }
  const Result a = solve(p), b = solve(garbled);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(a.X, b.X);
}

TEST(Sdls, NonFiniteInputsAreRefused) {
  const int n = 2;
  struct Case {
    const char* name;
    std::function<void(Problem&)> edit;
    std::int32_t status, info;
  };
  const Case kCases[] = {
      {"valid", [](Problem&) {}, 0, 0},
      {"NaN sigma", [](Problem& p) { p.sigma = kNaN; }, 5, kSdlsNotFinite},
      {"NaN tol", [](Problem& p) { p.tol = kNaN; }, 5, kSdlsNotFinite},
      {"infinite tol", [](Problem& p) { p.tol = kInf; }, 5, kSdlsNotFinite},
      {"infinite sigma", [](Problem& p) { p.sigma = kInf; }, 5, kSdlsNotFinite},
      {"NaN in C", [](Problem& p) { p.C[1] = kNaN; }, 5, kSdlsNotFinite},
      {"NaN in C below the diagonal", [](Problem& p) { p.C[2] = kNaN; }, 0, 0},
      {"NaN in A", [](Problem& p) { p.A[0][3] = kNaN; }, 5, kSdlsNotFinite},
      {"infinite b", [](Problem& p) { p.b[0] = kInf; }, 5, kSdlsNotFinite},
      {"NaN in B", [](Problem& p) { p.B[0][2] = kNaN; }, 5, kSdlsNotFinite},
      {"NaN l", [](Problem& p) { p.l[0] = kNaN; }, 5, kSdlsNotFinite},
      {"infinite u", [](Problem& p) { p.u[0] = kInf; }, 5, kSdlsNotFinite},
      // sigma trace(A_0) beyond the largest double in the units of sigma.
      {"overflow in the shift",
       [](Problem& p) {
         p.sigma = 1e308;
         p.A[0][0] = 1.7e308;
       },
       5, kSdlsNotFinite},
      // In the units of sigma, 2^1023, the shift is finite and the answer
      // (X_00 at least sigma) misses X_00 = -1.7e308: refused by the check.
      {"sigma far above the bound",
       [](Problem& p) {
         p.sigma = 1e308;
         p.b[0] = -1.7e308;
       },
       5, kSdlsEqualityResidual},
      // X_11 / 2 >= the largest double: in the units of sigma, 2^1023, X_11 =
      // 4 units meets it, but no finite X does; that answer overflows.
      {"answer beyond the largest double",
       [](Problem& p) {
         p.sigma = 1e308;
         p.A.clear();
         p.b.clear();
         p.B = {{0, 0, 0, 0.5}};
         p.l = {std::numeric_limits<double>::max()};
         p.u = {std::numeric_limits<double>::max()};
       },
       5, kSdlsNotFinite},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Problem p;
    p.n = n;
    p.C = {1, 0.5, 0.5, 1};
    p.A = {unit_entry(n, 0, 0)};
    p.b = {1.0};
    p.B = {unit_entry(n, 0, 1)};
    p.l = {-1.0};
    p.u = {1.0};
    c.edit(p);
    const Result r = solve(p);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.info, c.info);
    // A failed check keeps X from the last multipliers.
    if (c.info != kSdlsEqualityResidual) {
      EXPECT_TRUE(testing::zero_unless_usable(r.status, r.X));
    }
  }
}

TEST(Sdls, ANonFiniteResultIsNeverReportedAsSuccess) {
  // Finite data whose projection overflows when taken back from the units:
  // a [[1, 1], [1, -1]] projects onto sqrt(2) a vv' with v = (cos, sin)(pi/8),
  // whose (0, 0) entry is 1.21 a, beyond the largest double for a = 1.6e308.
  Problem p;
  p.n = 2;
  p.C = {1.6e308, 1.6e308, 1.6e308, -1.6e308};
  const Result r = solve(p);
  EXPECT_EQ(r.status, 5);
  EXPECT_LT(r.info, 0);
  for (double x : r.X) EXPECT_EQ(x, 0.0);
}

// ---------------------------------------------------------------------------
// Residual checks: each constraint within 1e-5 (single precision) of its own
// size, the larger of |bound| and sum |M_ij| sqrt(X_ii X_jj), plus a rounding
// term of 16 n eps |M|_F |X|_F (below 1e-13 of the size in every row but the
// last); a NaN fails.

struct CheckCase {
  const char* name;
  int n;
  std::vector<double> X, M;  // column-major, symmetric
  double b, l, u;            // the equality's b, the inequality's l and u
  int equality_info, inequality_info;
};

// X = [s] and M = [1]: <M, X> = s, judged against the larger of s and the bound.
CheckCase scalar(const char* name, double s, double b, double l, double u, int eq, int ineq) {
  return {name, 1, {s}, {1.0}, b, l, u, eq, ineq};
}

// diag(4, 1, big) with x at (0, 1) and M the unit entry (0, 1): <M, X> = x,
// whose size is sqrt(4 * 1) = 2 whatever the third asset's variance.
CheckCase off_diagonal(const char* name, double x, double big, int eq) {
  return {name, 3, {4, x, 0, x, 1, 0, 0, 0, big}, {0, 1, 0, 0, 0, 0, 0, 0, 0}, 0.0, -1.0, 1.0,
          eq,   0};
}

TEST(SdlsChecks, EachConstraintIsJudgedAgainstItsOwnSize) {
  constexpr int kEq = kSdlsEqualityResidual, kIneq = kSdlsInequalityResidual;
  const CheckCase kCases[] = {
      scalar("met exactly", 1.0, 1.0, 0.5, 2.0, 0, 0),
      scalar("0.99e-5 above b, l; below u", 1.0, 1.0 - 0.99e-5, 1.0 + 0.99e-5, 1.0 - 0.99e-5, 0, 0),
      scalar("1.01e-5 above b and l", 1.0, 1.0 - 1.01e-5, 1.0 + 1.01e-5, 2.0, kEq, kIneq),
      scalar("1.01e-5 below b and u", 1.0, 1.0 + 1.01e-5, 0.0, 1.0 - 1.01e-5, kEq, kIneq),
      // The same at 1e-30 and 1e20: the rule scales with the data.
      scalar("1e-30, 0.99e-5 off", 1e-30, 1e-30 * (1 + 0.99e-5), 1e-30 * (1 + 0.99e-5), 1.0, 0, 0),
      scalar("1e-30, 1.01e-5 off", 1e-30, 1e-30 * (1 + 1.01e-5), 1e-30 * (1 + 1.01e-5), 1.0, kEq,
             kIneq),
      scalar("1e20, 0.99e-5 off", 1e20, 1e20 * (1 - 0.99e-5), 0.0, 1e20 * (1 - 0.99e-5), 0, 0),
      scalar("1e20, 1.01e-5 off", 1e20, 1e20 * (1 - 1.01e-5), 0.0, 1e20 * (1 - 1.01e-5), kEq,
             kIneq),
      // A far lower bound does not widen the upper one: each side has its size.
      scalar("far lower bound", 1.0, 1.0, -1e300, 1.0 - 1.01e-5, 0, kIneq),
      scalar("NaN bounds", 1.0, kNaN, kNaN, 2.0, kEq, kIneq),
      scalar("NaN upper bound", 1.0, 1.0, 0.0, kNaN, 0, kIneq),
      scalar("NaN in X", kNaN, 1.0, 0.0, 2.0, kEq, kIneq),
      // A zero covariance is judged against its two assets' variances.
      off_diagonal("covariance 1.9e-5 for 0", 1.9e-5, 1.0, 0),
      off_diagonal("covariance 2.1e-5 for 0", 2.1e-5, 1.0, kEq),
      // Beside a variance of 1e10 the eigen-decompositions cannot place X_01
      // closer than about n eps 1e10: 16 * 3 eps 1e10 = 1.07e-4 is allowed.
      off_diagonal("2.1e-5 beside a variance of 1e10", 2.1e-5, 1e10, 0),
      off_diagonal("2e-4 beside a variance of 1e10", 2e-4, 1e10, kEq),
      // The sum of M's squares passes the largest double (2e320): taken again
      // in long double, so the rounding term stays finite and <M, X> = 2e160
      // is held to its bounds.
      {"squares beyond the largest double",
       2,
       {1, 0, 0, 1},
       {1e160, 0, 0, 1e160},
       1e160,
       3e160,
       4e160,
       kEq,
       kIneq},
  };
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> W(static_cast<std::size_t>(c.n) * c.n);
    int info = 0;
    sdls_check_equalities(c.n, c.X.data(), 1, c.M.data(), &c.b, W.data(), info);
    EXPECT_EQ(info, c.equality_info);
    info = 0;
    sdls_check_inequalities(c.n, c.X.data(), 1, c.M.data(), &c.l, &c.u, W.data(), info);
    EXPECT_EQ(info, c.inequality_info);
  }
  // Both kinds failing: the equality is reported.
  const double X[1] = {0.0}, one[1] = {1.0}, far = 1.0, zero = 0.0;
  double W[1];
  int info = 0;
  sdls_check_constraints(1, X, 1, one, &far, 1, one, &far, &far, W, info);
  EXPECT_EQ(info, kSdlsEqualityResidual);
  info = 0;
  sdls_check_constraints(1, X, 1, one, &zero, 1, one, &far, &far, W, info);
  EXPECT_EQ(info, kSdlsInequalityResidual);
}

// ---------------------------------------------------------------------------
// The dual simulators: the gradient is the vector of constraint residuals of
// the projection, and the derivative of f.

// Column-major packed symmetric part of a row-major matrix (symmetric in use).
std::vector<double> packed(int n, const Matrix& M) {
  std::vector<double> P(toolkit::packed_length(n));
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i <= j; ++i)
      P[toolkit::packed_at(i + 1, j + 1)] = 0.5 * (M[i * n + j] + M[j * n + i]);
  }
  return P;
}

struct SimCase {
  int n, m, p;
};

// Fills the simulator's arrays in their documented order and evaluates.
struct SimHarness {
  int n, m, p;
  bool corr;
  Matrix C;
  std::vector<Matrix> A, B;
  std::vector<double> b, l, u;
  std::vector<int> ints;
  std::vector<double> reals;

  void evaluate(const std::vector<double>& y, double& f, std::vector<double>& g) {
    const std::int64_t L = toolkit::packed_length(n);
    const std::int64_t work = L + toolkit::nearest_psd_work_size(n);
    ints.assign(4 + 12 * n, 0);
    reals.clear();
    auto append = [&](const std::vector<double>& v) {
      reals.insert(reals.end(), v.begin(), v.end());
    };
    const std::vector<double> cp = packed(n, C);
    int indic = 4;
    g.assign(y.size(), 0.0);
    if (corr) {
      append(cp);
      reals.resize(reals.size() + L + n + work);
      corr_dual_simulator(indic, nullptr, n, y.data(), f, g.data(), ints.data(), reals.data());
    } else if (p == 0) {
      ints[0] = n;
      append(b);
      append(cp);
      for (const Matrix& M : A) append(packed(n, M));
      reals.resize(reals.size() + L + m + work);
      sdls_dual_simulator(indic, nullptr, m, y.data(), f, g.data(), ints.data(), reals.data());
    } else {
      ints[0] = n;
      ints[1] = m;
      ints[2] = p;
      append(cp);
      for (const Matrix& M : A) append(packed(n, M));
      append(b);
      for (const Matrix& M : B) append(packed(n, M));
      append(l);
      append(u);
      reals.resize(reals.size() + L + m + 2 * p + work);
      sdls_ineq_dual_simulator(indic, nullptr, m + 2 * p, y.data(), f, g.data(), ints.data(),
                               reals.data());
    }
    EXPECT_EQ(indic, 4);
  }
};

TEST(SdlsSimulators, GradientIsTheResidualAndTheDerivative) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> unif(-1.0, 1.0);
  struct Case {
    const char* name;
    bool corr;
    int n, m, p;
  };
  const Case kCases[] = {{"correlation", true, 4, 4, 0},
                         {"equalities", false, 4, 3, 0},
                         {"inequalities", false, 4, 2, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimHarness h{c.n, c.m, c.p, c.corr, random_symmetric(c.n, gen), {}, {}, {}, {}, {}, {}, {}};
    auto random_matrix = [&] {
      Matrix M(static_cast<std::size_t>(c.n) * c.n);
      for (double& v : M) v = unif(gen);
      return M;
    };
    for (int i = 0; i < (c.corr ? 0 : c.m); ++i) {
      h.A.push_back(random_matrix());
      h.b.push_back(unif(gen));
    }
    for (int k = 0; k < c.p; ++k) {
      h.B.push_back(random_matrix());
      h.l.push_back(unif(gen) - 1.0);
      h.u.push_back(unif(gen) + 1.0);
    }
    const int count = c.corr ? c.n : c.m + 2 * c.p;
    std::vector<double> y(count);
    for (double& v : y) v = unif(gen);
    for (int k = c.m; k < count; ++k) y[k] = std::fabs(y[k]);
    double f = 0.0;
    std::vector<double> g;
    h.evaluate(y, f, g);

    // The projection by the independent reference, and the residuals there.
    Matrix S = h.C;
    for (int i = 0; i < c.n; ++i) {
      for (int j = 0; j < c.n; ++j) {
        double& s = S[i * c.n + j];
        if (c.corr && i == j) s += y[i];
        for (int k = 0; k < static_cast<int>(h.A.size()); ++k) {
          s += y[k] * 0.5 * (h.A[k][i * c.n + j] + h.A[k][j * c.n + i]);
        }
        for (int k = 0; k < c.p; ++k) {
          s += (y[c.m + k] - y[c.m + c.p + k]) * 0.5 * (h.B[k][i * c.n + j] + h.B[k][j * c.n + i]);
        }
      }
    }
    const Matrix X = testing::floor_eigenvalues(c.n, S, 0.0);
    std::vector<double> residual(count);
    for (int k = 0; k < count; ++k) {
      if (c.corr) {
        residual[k] = X[k * c.n + k] - 1.0;
      } else if (k < c.m) {
        residual[k] = inner(c.n, h.A[k], X) - h.b[k];
      } else if (k < c.m + c.p) {
        residual[k] = inner(c.n, h.B[k - c.m], X) - h.l[k - c.m];
      } else {
        residual[k] = h.u[k - c.m - c.p] - inner(c.n, h.B[k - c.m - c.p], X);
      }
      EXPECT_NEAR(g[k], residual[k], 1e-12) << k;
    }
    // Central differences of f.
    const double step = 1e-6;
    for (int k = 0; k < count; ++k) {
      std::vector<double> yp = y, ym = y, gp, gm;
      yp[k] += step;
      ym[k] -= step;
      double fp = 0.0, fm = 0.0;
      h.evaluate(yp, fp, gp);
      h.evaluate(ym, fm, gm);
      EXPECT_NEAR((fp - fm) / (2 * step), g[k], 1e-7) << k;
    }
  }
}

TEST(SdlsSimulators, AnOverflowingCombinationIsRefused) {
  // y * A overflows: the point is refused rather than handed to the eigen-solver.
  const int n = 2, m = 1;
  SimHarness h{n, m, 0, false, {1, 0, 0, 1}, {{1e300, 0, 0, 0}}, {}, {0.0}, {}, {}, {}, {}};
  h.ints.assign(4 + 12 * n, 0);
  double f = 0.0;
  std::vector<double> g;
  const std::vector<double> y = {1e20};
  // Evaluate by hand to see indic.
  const std::int64_t L = toolkit::packed_length(n);
  std::vector<double> reals = h.b;
  const std::vector<double> cp = packed(n, h.C), ap = packed(n, h.A[0]);
  reals.insert(reals.end(), cp.begin(), cp.end());
  reals.insert(reals.end(), ap.begin(), ap.end());
  reals.resize(reals.size() + L + m + L + toolkit::nearest_psd_work_size(n));
  std::vector<int> ints(2 + 12 * n, 0);
  ints[0] = n;
  int indic = 4;
  g.assign(1, 7.0);
  sdls_dual_simulator(indic, nullptr, m, y.data(), f, g.data(), ints.data(), reals.data());
  EXPECT_LT(indic, 0);
  EXPECT_EQ(ints[1], kSdlsNotFinite);
}

// ---------------------------------------------------------------------------
// Workspaces: the sizes of the layouts, and no write beyond them.

TEST(SdlsWorkspace, SizesAndBounds) {
  struct Case {
    int n, m, p;
  };
  const Case kCases[] = {{1, 0, 0}, {3, 0, 0}, {3, 2, 0}, {4, 1, 2}, {2, 0, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.n << " " << c.m << " " << c.p);
    std::int64_t liw = 0, lrw = 0;
    sdls_workspace_size(c.n, c.m, c.p, liw, lrw);
    const std::int64_t n = c.n, h = c.m + 2 * c.p, L = n * (n + 1) / 2;
    // Both workspaces used to their last entry with inequalities, the real one
    // with equalities only.
    // From order 10 on, DSYEVD's work (2n^2 + 6n + 1) outgrows DSYEVR's 26n.
    const std::int64_t formula_rw = n * (4 * n + 27) +
                                    std::max<std::int64_t>(0, 2 * n * n - 20 * n + 1) +
                                    h * (h + 25) / 2 + (2 * c.m + 2 * c.p + 5) * L;
    if (c.p > 0) {
      EXPECT_EQ(liw, 12 * n + 2 * c.m + 4 * c.p + 5);
    }
    if (c.p > 0 || c.m > 0) {
      EXPECT_EQ(lrw, formula_rw);
    }
    EXPECT_LE(liw, 12 * n + 2 * c.m + 4 * c.p + 5);
    EXPECT_LE(lrw, formula_rw);

    constexpr double kCanary = -12345.678;
    constexpr int kIntCanary = -424242;
    std::vector<int> iw(liw + 8, kIntCanary);
    std::vector<double> rw(lrw + 8, kCanary);
    std::vector<double> C(n * n, 0.0), X(n * n, 0.0);
    for (int i = 0; i < c.n; ++i) C[i * c.n + i] = 2.0;
    std::vector<double> A(std::max<std::int64_t>(1, c.m * n * n), 0.0), b(c.m + 1, 1.0);
    for (int k = 0; k < c.m; ++k) A[k * n * n + k % c.n * (n + 1)] = 1.0;
    std::vector<double> B(std::max<std::int64_t>(1, c.p * n * n), 0.0), l(c.p + 1, 0.0),
        u(c.p + 1, 1.5);
    for (int k = 0; k < c.p; ++k) B[k * n * n] = 1.0;
    int info = -7;
    sdls_solve(c.n, C.data(), c.m, A.data(), b.data(), c.p, B.data(), l.data(), u.data(), kTol, 0.1,
               iw.data(), rw.data(), X.data(), info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(std::all_of(iw.begin() + liw, iw.end(), [](int v) { return v == kIntCanary; }));
    EXPECT_TRUE(std::all_of(rw.begin() + lrw, rw.end(), [](double v) { return v == kCanary; }));
  }
}

// The size query at counts near 2^30, where m + 2p and the products pass the
// 32-bit range: the lengths are formed in 64 bits, exactly where they fit
// (checked against the formula in 128 bits) and never below 2^31 where they
// do not, so that the frame refuses them.
TEST(SdlsWorkspace, CountsNearTwoToTheThirtyIn64Bits) {
  struct Case {
    int n, m, p;
  };
  constexpr int kBig = 1 << 30;
  const Case kCases[] = {{1, 0, kBig},
                         {1, 3, kBig},
                         {3, kBig, 1},
                         {2, 5, kBig - 1},
                         {46340, 0, 1},
                         {1, kBig, 0},
                         {1, INT32_MAX, INT32_MAX},
                         {7, 0, INT32_MAX}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.n << " " << c.m << " " << c.p);
    std::int64_t liw = -1, lrw = -1;
    sdls_workspace_size(c.n, c.m, c.p, liw, lrw);
    using Wide = __int128;
    const Wide n = c.n, m = c.m, p = c.p, h = m + 2 * p, L = n * (n + 1) / 2;
    const Wide ints = 12 * n + 2 * m + 4 * p + 5;
    const Wide divide_conquer_extra = n >= 10 ? 2 * n * n - 20 * n + 1 : 0;
    const Wide reals =
        n * (4 * n + 27) + divide_conquer_extra + h * (h + 25) / 2 + (2 * m + 2 * p + 5) * L;
    constexpr Wide kInt64Max = std::numeric_limits<std::int64_t>::max();
    const auto expect_length = [&](std::int64_t got, Wide want) {
      if (want <= kInt64Max) {
        EXPECT_EQ(static_cast<Wide>(got), want);
      } else {
        EXPECT_GE(got, std::int64_t{1} << 31);
      }
    };
    // With p = 0 two integers are spare.
    expect_length(liw + (c.p == 0 ? 2 : 0), ints);
    expect_length(lrw, reals);
  }
}

// ---------------------------------------------------------------------------
// Pattern builders.

TEST(SdlsPatterns, ScanTheLowerTriangleRowByRow) {
  const int n = 3;
  // Column-major codes; the lower triangle (row, col): (1,1)=1 (2,1)=3 (2,2)=0
  // (3,1)=2 (3,2)=4 (3,3)=9. The upper triangle holds codes that are never read.
  const int P[9] = {1, 3, 2, 7, 0, 4, 7, 7, 9};
  std::vector<double> V1(9), V2(9), V3(9);
  for (int k = 0; k < 9; ++k) {
    V1[k] = 10 + k;
    V2[k] = 0.5 * k;
    V3[k] = -k;
  }
  std::vector<double> A(2 * 9, -1.0), b(2, -1.0), B(2 * 9, -1.0), lo(2, -1.0), up(2, -1.0);
  int meq = -1, mineq = -1, info = -1;
  pattern_constraints(n, V1.data(), P, V2.data(), V3.data(), meq, A.data(), b.data(), 2, mineq,
                      B.data(), lo.data(), up.data(), 2, info);
  EXPECT_EQ(info, 0);
  ASSERT_EQ(meq, 2);
  ASSERT_EQ(mineq, 2);
  // Scan order: (1,1) code 1, (2,1) code 3, (2,2) code 0, (3,1) code 2, (3,2) code 4, (3,3) 9.
  auto single_one_at = [](const double* M, int pos) {
    for (int k = 0; k < 9; ++k) {
      if (M[k] != (k == pos ? 1.0 : 0.0)) return false;
    }
    return true;
  };
  EXPECT_TRUE(single_one_at(A.data(), 0));  // (1,1)
  EXPECT_EQ(b[0], V1[0]);
  EXPECT_TRUE(single_one_at(A.data() + 9, 2));  // (3,1)
  EXPECT_EQ(b[1], V2[2]);
  EXPECT_TRUE(single_one_at(B.data(), 1));  // (2,1)
  EXPECT_EQ(lo[0], V1[1] - V2[1]);
  EXPECT_EQ(up[0], V1[1] + V2[1]);
  EXPECT_TRUE(single_one_at(B.data() + 9, 5));  // (3,2)
  EXPECT_EQ(lo[1], V3[5]);
  EXPECT_EQ(up[1], V2[5]);

  // The equality-only builder: codes 1 and 2 create, every other code nothing.
  std::vector<double> A2(9 * 2, -1.0), b2(2, -1.0);
  pattern_equality_constraints(n, V1.data(), P, V2.data(), meq, A2.data(), b2.data(), 2, info);
  EXPECT_EQ(info, 0);
  ASSERT_EQ(meq, 2);
  EXPECT_TRUE(single_one_at(A2.data(), 0));
  EXPECT_EQ(b2[0], V1[0]);
  EXPECT_TRUE(single_one_at(A2.data() + 9, 2));
  EXPECT_EQ(b2[1], V2[2]);
}

TEST(SdlsPatterns, RefuseWhatDoesNotFitTheCapacity) {
  const int n = 2;
  const int P[4] = {1, 1, 0, 1};  // three equalities in the lower triangle
  const double V[4] = {1, 2, 3, 4};
  std::vector<double> A(2 * 4, -1.0), b(2, -1.0), B(4, -1.0), lo(1, -1.0), up(1, -1.0);
  int meq = 0, mineq = 0, info = 0;
  pattern_constraints(n, V, P, V, V, meq, A.data(), b.data(), 2, mineq, B.data(), lo.data(),
                      up.data(), 1, info);
  EXPECT_EQ(info, -2);
  EXPECT_EQ(meq, 3);
  EXPECT_EQ(mineq, 0);
  EXPECT_TRUE(std::all_of(A.begin(), A.end(), [](double v) { return v == -1.0; }));
  pattern_equality_constraints(n, V, P, V, meq, A.data(), b.data(), 2, info);
  EXPECT_EQ(info, -2);
  EXPECT_EQ(meq, 3);
  EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](double v) { return v == -1.0; }));
}

}  // namespace
}  // namespace zva::analytics
