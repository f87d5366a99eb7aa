// The nearest correlation matrix, judged by optimality: unit diagonal within the
// solver's precision, eigenvalues at least s, and nearness against closed forms
// and an independent alternating-projections reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "analytics/sdls/sdls.h"
#include "tests/analytics/sdls/reference.h"
#include "tests/support/deadline.h"
#include "zva_mirabo.h"

namespace zva::analytics {
namespace {

using testing::Matrix;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTol = 1e-8;

struct CorrResult {
  std::int32_t status;
  std::int32_t info;
  Matrix X;
};

CorrResult corr(int n, const Matrix& C, double s, double tol = kTol) {
  CorrResult r{0, -7, Matrix(static_cast<std::size_t>(n) * n, -3.0)};
  const std::int32_t order = n;
  r.status = ZVAmodelingSDLScorr(&order, C.data(), &tol, &s, r.X.data(), &r.info);
  return r;
}

// |X_ii - 1| is (1 - s) times a gradient entry, whose root-mean-square the
// solver brings below n tol.
double diagonal_bound(int n, double s, double tol = kTol) {
  return (1.0 - s) * n * std::sqrt(static_cast<double>(n)) * tol + 1e-14;
}

void expect_correlation(int n, const Matrix& X, double s) {
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(X[i * n + i], 1.0, diagonal_bound(n, s)) << "diagonal " << i;
    for (int j = 0; j < i; ++j) EXPECT_EQ(X[i * n + j], X[j * n + i]);
  }
  EXPECT_GE(testing::min_eigenvalue(n, X), s - 1e-12);
}

TEST(SdlsCorrClosedForm, OrderTwoClampsTheOffDiagonal) {
  struct Case {
    double c11, c12, c22, s;
  };
  // X12 = C12 clamped to +-(1 - s), whatever the diagonal of C.
  const Case kCases[] = {{1.0, 1.5, 1.0, 0.0},  {1.0, -2.0, 1.0, 0.2}, {3.0, 0.3, -1.0, 0.5},
                         {1.0, 0.95, 1.0, 0.1}, {0.0, 0.0, 0.0, 0.0},  {2.0, -0.7, 5.0, 0.4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "c12=" << c.c12 << " s=" << c.s);
    const CorrResult r = corr(2, {c.c11, c.c12, c.c12, c.c22}, c.s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.info, 0);
    const double expected = std::clamp(c.c12, -(1.0 - c.s), 1.0 - c.s);
    EXPECT_NEAR(r.X[1], expected, 1e-8);
    expect_correlation(2, r.X, c.s);
  }
}

TEST(SdlsCorrClosedForm, ConstantOffDiagonalIsClampedToTheFeasibleRange) {
  struct Case {
    int n;
    double c, s;
  };
  // X keeps a constant off-diagonal x, clamped to [-(1 - s)/(n - 1), 1 - s]:
  // the eigenvalues of X are 1 - x and 1 + (n - 1) x.
  const Case kCases[] = {{4, -0.6, 0.0}, {4, -0.6, 0.2}, {5, 1.3, 0.1},
                         {6, 0.4, 0.0},  {3, -0.9, 0.3}, {8, -0.5, 0.05}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "n=" << c.n << " c=" << c.c << " s=" << c.s);
    Matrix C(static_cast<std::size_t>(c.n) * c.n, c.c);
    for (int i = 0; i < c.n; ++i) C[i * c.n + i] = 1.0;
    const CorrResult r = corr(c.n, C, c.s);
    EXPECT_EQ(r.status, 0);
    const double expected = std::clamp(c.c, -(1.0 - c.s) / (c.n - 1), 1.0 - c.s);
    for (int i = 0; i < c.n; ++i) {
      for (int j = 0; j < c.n; ++j) {
        if (i != j) {
          EXPECT_NEAR(r.X[i * c.n + j], expected, 1e-8);
        }
      }
    }
    expect_correlation(c.n, r.X, c.s);
  }
}

TEST(SdlsCorr, OrderOneGivesExactlyOne) {
  // [1] is the only correlation matrix of order 1 and meets every floor below 1.
  for (double c : {-1e8, -5.0, 0.0, 1.0, 40.0, 1e8, 1e-300, -1.7e308}) {
    for (double s : {0.0, 0.5, 0.999999999999999}) {
      SCOPED_TRACE(::testing::Message() << "c=" << c << " s=" << s);
      const CorrResult r = corr(1, {c}, s);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.info, 0);
      EXPECT_EQ(r.X[0], 1.0);
    }
  }
  const CorrResult r = corr(1, {kNaN}, 0.0);
  EXPECT_EQ(r.info, kSdlsNotFinite);
  EXPECT_EQ(r.X[0], 0.0);
}

// Covariances of 5 and 20 assets with variances from 39 to 8.3e5: valid but
// badly scaled targets, on which the solver often stops on a limit. A limit
// code must come with |X_ii - 1| within 1e-5 (single precision); farther off,
// the call fails with the equality code and keeps its X.
TEST(SdlsCorr, ALimitIsReportedOnlyForANearUnitDiagonal) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> log_variance(std::log(39.0), std::log(8.3e5));
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int limits = 0, failed = 0;
  for (int n : {5, 5, 5, 5, 5, 5, 5, 5, 20, 20, 20, 20}) {
    // C = D R D, R the correlation of 2n random factors, D the deviations.
    std::vector<double> F(static_cast<std::size_t>(n) * 2 * n), d(n);
    for (double& f : F) f = u(gen);
    for (double& x : d) x = std::sqrt(std::exp(log_variance(gen)));
    Matrix G(static_cast<std::size_t>(n) * n), C(G.size());
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        double g = 0.0;
        for (int k = 0; k < 2 * n; ++k) g += F[i * 2 * n + k] * F[j * 2 * n + k];
        G[i * n + j] = g;
      }
    }
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        C[i * n + j] = G[i * n + j] / std::sqrt(G[i * n + i] * G[j * n + j]) * d[i] * d[j];
      }
    }
    const CorrResult r = corr(n, C, 0.0);
    double off = 0.0;
    for (int i = 0; i < n; ++i) off = std::max(off, std::fabs(r.X[i * n + i] - 1.0));
    SCOPED_TRACE(::testing::Message() << "n=" << n << " info=" << r.info << " |X_ii-1|=" << off);
    if (r.info >= 1104 && r.info <= 1106) {
      ++limits;
      EXPECT_EQ(r.status, 6);
      EXPECT_LE(off, double(1e-5f));
    } else if (r.info == kSdlsEqualityResidual) {
      ++failed;
      EXPECT_EQ(r.status, 5);
      EXPECT_GT(off, double(1e-5f));
    } else {
      EXPECT_EQ(r.info, 0);
    }
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < i; ++j) EXPECT_EQ(r.X[i * n + j], r.X[j * n + i]);
    }
  }
  // Both ends were met.
  EXPECT_GT(limits, 0);
  EXPECT_GT(failed, 0);
}

Matrix random_symmetric(int n, std::mt19937& gen, double scale) {
  std::uniform_real_distribution<double> u(-scale, scale);
  Matrix C(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) C[i * n + j] = C[j * n + i] = u(gen);
    C[i * n + i] = 1.0 + 0.2 * u(gen);
  }
  return C;
}

TEST(SdlsCorrOptimality, MatchesTheAlternatingProjectionsReference) {
  std::mt19937 gen(20261214);
  struct Case {
    int n;
    double s;
  };
  const Case kCases[] = {{3, 0.0}, {5, 0.0}, {5, 0.1}, {8, 0.0}, {8, 0.3}, {10, 0.05}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "n=" << c.n << " s=" << c.s);
    const Matrix C = random_symmetric(c.n, gen, 0.9);
    const CorrResult r = corr(c.n, C, c.s);
    ASSERT_EQ(r.status, 0);
    expect_correlation(c.n, r.X, c.s);
    const Matrix ref = testing::dykstra_reference(c.n, C, c.s, testing::unit_diagonal(c.n));
    // The residuals are of order n^1.5 tol; the distance to the optimum too.
    EXPECT_LT(testing::frobenius_distance(r.X, ref), c.n * c.n * kTol);
    // No feasible matrix on a segment towards another correlation matrix is nearer.
    const double d = testing::frobenius_distance(r.X, C);
    Matrix Z(r.X.size(), 0.0);
    for (int i = 0; i < c.n; ++i) Z[i * c.n + i] = 1.0;
    for (double t : {1e-4, 1e-2, 0.5}) {
      Matrix P = r.X;
      for (std::size_t k = 0; k < P.size(); ++k) P[k] = (1 - t) * r.X[k] + t * Z[k];
      EXPECT_GE(testing::frobenius_distance(P, C), d - 1e-6);
    }
  }
}

// A correlation matrix whose eigenvalues lie above s (and above the
// projection's floor) is its own nearest: X = C with a unit diagonal, bit for
// bit, whatever C's diagonal held. C = (1 - rho) I + rho 1 1' has the
// eigenvalues 1 - rho (n - 1 times) and 1 + (n - 1) rho.
TEST(SdlsCorr, ACorrelationAboveItsFloorIsReturnedAsItIs) {
  struct Case {
    const char* name;
    int n;
    double rho, s, diagonal;
    bool as_it_is;
  };
  const Case kCases[] = {
      {"rho 0.3, no floor", 8, 0.3, 0.0, 1.0, true},
      {"rho 0.3, floor 0.69", 8, 0.3, 0.69, 1.0, true},
      {"rho 0.3, floor 0.71", 8, 0.3, 0.71, 1.0, false},
      {"rho -0.1, order 10 (smallest eigenvalue 0.1)", 10, -0.1, 0.0, 1.0, true},
      {"rho -0.12, order 10 (indefinite)", 10, -0.12, 0.0, 1.0, false},
      {"a diagonal of 7 replaced by 1", 6, 0.5, 0.2, 7.0, true},
      {"order 200", 200, 0.9, 0.05, 1.0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    Matrix C(static_cast<std::size_t>(n) * n, c.rho), want(C);
    for (int i = 0; i < n; ++i) {
      C[i * n + i] = c.diagonal;
      want[i * n + i] = 1.0;
    }
    const CorrResult r = corr(n, C, c.s);
    ASSERT_EQ(r.status, 0) << r.info;
    EXPECT_EQ(r.X == want, c.as_it_is);
    if (!c.as_it_is) expect_correlation(n, r.X, c.s);
  }
}

TEST(SdlsCorr, OnlyTheUpperTriangleIsRead) {
  std::mt19937 gen(7);
  const int n = 6;
  const Matrix C = random_symmetric(n, gen, 1.2);
  Matrix garbled = C;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) garbled[i * n + j] = 100.0 * (i - j);
  }
  garbled[n * n - 2] = kNaN;  // below the diagonal: never read
  const CorrResult a = corr(n, C, 0.1);
  const CorrResult b = corr(n, garbled, 0.1);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(a.X, b.X);
}

TEST(SdlsCorr, FloorRangeAndNonFiniteInputs) {
  const int n = 3;
  const Matrix C = {1, 0.9, 0.9, 0.9, 1, -0.9, 0.9, -0.9, 1};
  struct Case {
    const char* name;
    double s, tol;
    int entry;  // entry of C set to `value`, or -1
    double value;
    std::int32_t status, info;
  };
  const Case kCases[] = {
      {"floor above 1 - 1e-15", 0.9999999999999995, kTol, -1, 0, 5, kSdlsCorrFloorOutOfRange},
      {"NaN floor", kNaN, kTol, -1, 0, 5, kSdlsNotFinite},
      {"NaN tol", 0.0, kNaN, -1, 0, 5, kSdlsNotFinite},
      {"infinite tol", 0.0, kInf, -1, 0, 5, kSdlsNotFinite},
      {"NaN on the diagonal", 0.0, kTol, 4, kNaN, 5, kSdlsNotFinite},
      {"infinity above the diagonal", 0.0, kTol, 2, -kInf, 5, kSdlsNotFinite},
      {"overflow in the transform", 0.9, kTol, 1, 1e308, 5, kSdlsNotFinite},
      {"NaN below the diagonal is not read", 0.0, kTol, 3, kNaN, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Matrix M = C;
    if (c.entry >= 0) M[c.entry] = c.value;
    const CorrResult r = corr(n, M, c.s, c.tol);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.info, c.info);
    EXPECT_TRUE(testing::zero_unless_usable(r.status, r.X));
  }
}

TEST(SdlsCorr, TheLargestFloorPassesTheRangeTest) {
  // C = I is its own answer for every floor: X = I.
  const Matrix I = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const CorrResult r = corr(3, I, 0.999999999999999);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.info, 0);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(r.X[k], I[k], 1e-15);
}

// Matrices with one entry near the largest double: each call comes back in
// time (a child process with a deadline), writes nothing to stdout or stderr,
// and gives a code the header documents for this function, its status agreeing.
TEST(SdlsCorr, ExtremeEntriesReturnADocumentedCodeAndPrintNothing) {
  constexpr int kMaxOrder = 5;
  struct Case {
    const char* name;
    int n;
    double tol, s;
    Matrix C;
  };
  auto with_corner = [](int n, double off, double diagonal, double corner) {
    Matrix C(static_cast<std::size_t>(n) * n, off);
    for (int i = 0; i < n; ++i) C[i * n + i] = diagonal;
    C[n * n - 1] = corner;
    return C;
  };
  Matrix identity_1e308 = with_corner(3, 0.0, 1.0, 1.0);
  identity_1e308[0] = 1e308;  // the dual function overflows at the start
  const Case kCases[] = {
      {"0.04 everywhere, -1e308 in the corner", 3, 0.04, 0.04, with_corner(3, 0.04, 0.04, -1e308)},
      {"zero diagonal, 8 off it, -1e308 in the corner", 5, 1e-8, 0.0,
       with_corner(5, 8.0, 0.0, -1e308)},
      {"identity with 1e308 first", 3, 1e-8, 0.0, identity_1e308},
  };
  const std::int32_t kDocumented[] = {
      0,     kSdlsCorrFloorOutOfRange, -1101, -1102, -1103, -1107, -1108, 1104, 1105, 1106,
      -1109, ZVA_INFO_NOT_FINITE};
  struct Outcome {
    std::int32_t status, info;
    std::array<double, kMaxOrder * kMaxOrder> X;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto o = test_support::run_with_deadline([&] {
      Outcome out{-1, -1, {}};
      const std::int32_t n = c.n;
      out.status = ZVAmodelingSDLScorr(&n, c.C.data(), &c.tol, &c.s, out.X.data(), &out.info);
      return out;
    });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(o.has_value()) << test_support::kNoAnswer;
    EXPECT_TRUE(std::find(std::begin(kDocumented), std::end(kDocumented), o->info) !=
                std::end(kDocumented))
        << o->info;
    EXPECT_EQ(o->status, o->info == 0 ? 0 : o->info > 0 ? 6 : 5);
  }
}

// C0 and one entry (and its mirror) replaced by `value`.
Matrix c0_with(int i, int j, double value) {
  Matrix C = {1, 0.9, 0.7, 0.9, 1, -0.9, 0.7, -0.9, 1};
  C[i * 3 + j] = C[j * 3 + i] = value;
  return C;
}

// The correlation matrix of order 3 with upper off-diagonal entries x01, x02, x12.
Matrix correlation3(double x01, double x02, double x12) {
  return {1, x01, x02, x01, 1, x12, x02, x12, 1};
}

// The nearest correlation matrix of C0 = [[1, .9, .7], [.9, 1, -.9], [.7, -.9, 1]]
// (a damped Newton method on the dual in 1200-bit arithmetic, confirmed by
// alternating projections); the diagonal of a target only adds a constant to
// the distance, so it is also the answer for C0 with any diagonal.
const Matrix kNearestToC0 =
    correlation3(0.55357701481316519794, 0.38710497734108935802, -0.55357701481316519794);

// Targets far outside the correlation range: a call either returns the right
// matrix (status 0, or 6 with its warning) or refuses with the code the row
// names; never a success with a wrong matrix.
TEST(SdlsCorrWideEntries, AnswerRightOrRefuse) {
  struct Case {
    const char* name;
    int i, j;
    double value, s;
    std::int32_t info;  // 0: an answer, `expected`; else the refusal code
    Matrix expected;
  };
  const Case kCases[] = {
      {"-1e160 first on the diagonal", 0, 0, -1e160, 0.0, 0, kNearestToC0},
      {"1e308 in the middle of the diagonal", 1, 1, 1e308, 0.0, 0, kNearestToC0},
      {"-1e-300 last on the diagonal", 2, 2, -1e-300, 0.0, 0, kNearestToC0},
      // With s = 1/2: X = Y/2 + I/2, Y nearest to 2 C0 - I off the diagonal
      // (the same Newton method).
      {"-1e160 on the diagonal, s = 0.5", 0, 0, -1e160, 0.5, 0,
       correlation3(0.28789516152689823525, 0.16846550387760469674, -0.28789516152689823525)},
      // The same Newton method.
      {"10 off the diagonal", 0, 1, 10.0, 0.0, 0,
       correlation3(0.99648687647815542179, -0.055186619551517522453, -0.13861417310981561439)},
      {"-100 off the diagonal", 1, 2, -100.0, 0.0, 0,
       correlation3(0.1036613438404573115, -0.095700640303740379001, -0.99996799558907735477)},
      // The multipliers would have to reach about the size of the entry, far
      // beyond what the eigen-decompositions resolve: the diagonal fails.
      {"0.9e150 off the diagonal", 0, 1, 0.9e150, 0.0, kSdlsEqualityResidual, {}},
      {"-1e20 off the diagonal", 1, 2, -1e20, 0.0, kSdlsEqualityResidual, {}},
      // The dual value overflows at the start: the solver computes nothing.
      {"1e200 off the diagonal", 0, 2, 1e200, 0.0, -1102, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const CorrResult r = corr(3, c0_with(c.i, c.j, c.value), c.s, 1e-9);
    if (c.info != 0) {
      EXPECT_EQ(r.status, 5);
      EXPECT_EQ(r.info, c.info);
      continue;
    }
    EXPECT_TRUE(r.status == 0 || (r.status == 6 && r.info == 1106)) << r.info;
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(r.X[k], c.expected[k], 1e-6) << k;
  }
}

// One entry of C0 set to +-10^e, e = 1..308, for s = 0 and 1/2. A call that
// succeeds gives a correlation matrix within the documented bounds (status 0:
// |X_ii - 1| <= (1 - s) n^1.5 tol; status 6: 1e-5), with eigenvalues at least
// s. A diagonal entry never matters: the answer is that of C0 with s = 0. An
// off-diagonal entry of 1e17 or more is past double precision's reach of the
// answer's limit, in which X_ij = +-1: rows i and j then agree up to that sign
// and the third entry of each is the mean (C_ik +- C_jk) / 2.
TEST(SdlsCorrWideEntries, PowersOfTenNeverGiveAWrongSuccess) {
  const double tol = 1e-9;
  const Matrix C0 = c0_with(0, 0, 1.0);
  const int kEntries[][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  // The calls run first in a child process under a deadline, so that one
  // that loops fails the test in seconds; they are deterministic, so the
  // checked run below then finishes too.
  const auto finished = test_support::run_with_deadline(
      [&] {
        for (double s : {0.0, 0.5}) {
          for (const auto& entry : kEntries) {
            for (double sign : {-1.0, 1.0}) {
              for (int e = 1; e <= 308; ++e) {
                corr(3, c0_with(entry[0], entry[1], sign * std::pow(10.0, e)), s, tol);
              }
            }
          }
        }
        return true;
      },
      std::chrono::seconds(120));
  ASSERT_TRUE(finished.has_value()) << test_support::kNoAnswer;
  int answers = 0, refusals = 0;
  for (double s : {0.0, 0.5}) {
    for (const auto& entry : kEntries) {
      const int i = entry[0], j = entry[1], k = 3 - i - j;
      for (double sign : {-1.0, 1.0}) {
        for (int e = 1; e <= 308; ++e) {
          const double value = sign * std::pow(10.0, e);
          const CorrResult r = corr(3, c0_with(i, j, value), s, tol);
          SCOPED_TRACE(::testing::Message() << "s=" << s << " C(" << i << "," << j << ")=" << value
                                            << " info=" << r.info);
          if (r.status == 5) {
            ++refusals;
            EXPECT_NE(i, j);
            EXPECT_TRUE(r.info == kSdlsEqualityResidual || r.info == -1102 ||
                        r.info == ZVA_INFO_NOT_FINITE);
            continue;
          }
          ++answers;
          const double bound = r.status == 0 ? diagonal_bound(3, s, tol) : double(1e-5f);
          EXPECT_TRUE(r.status == 0 || r.info == 1106);
          for (int d = 0; d < 3; ++d) EXPECT_NEAR(r.X[d * 4], 1.0, bound);
          EXPECT_GE(testing::min_eigenvalue(3, r.X), s - 1e-12);
          if (i == j && s == 0.0) {
            for (int q = 0; q < 9; ++q) EXPECT_NEAR(r.X[q], kNearestToC0[q], 1e-7);
          }
          if (i != j && e >= 17) {
            const double third = (C0[i * 3 + k] + sign * C0[j * 3 + k]) / 2;
            EXPECT_NEAR(r.X[i * 3 + j], sign * (1.0 - s), 1e-6);
            EXPECT_NEAR(r.X[i * 3 + k], (1.0 - s) * third, 1e-6);
          }
        }
      }
    }
  }
  // Every diagonal case is answered; off the diagonal both outcomes occur.
  EXPECT_GE(answers, 2 * 3 * 2 * 308);
  EXPECT_GT(refusals, 0);
}

// The model works only inside workspaces of the queried lengths.
TEST(SdlsCorr, StaysInsideItsWorkspaces) {
  for (int n : {1, 2, 7}) {
    SCOPED_TRACE(n);
    std::int64_t liw = 0, lrw = 0;
    sdls_corr_workspace_size(n, liw, lrw);
    constexpr double kCanary = -12345.678;
    constexpr int kIntCanary = -424242;
    std::vector<int> iw(liw + 8, kIntCanary);
    std::vector<double> rw(lrw + 8, kCanary);
    std::mt19937 gen(n);
    Matrix C = random_symmetric(n, gen, 1.0);  // symmetric: layout does not matter
    Matrix X(static_cast<std::size_t>(n) * n, 0.0);
    int info = -7;
    sdls_corr_solve(n, C.data(), kTol, 0.2, iw.data(), rw.data(), X.data(), info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(std::all_of(iw.begin() + liw, iw.end(), [](int v) { return v == kIntCanary; }));
    EXPECT_TRUE(std::all_of(rw.begin() + lrw, rw.end(), [](double v) { return v == kCanary; }));
  }
}

}  // namespace
}  // namespace zva::analytics
