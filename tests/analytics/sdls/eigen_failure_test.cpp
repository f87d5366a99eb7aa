// The semidefinite least-squares models on matrices whose eigen-decomposition
// LAPACK's DSYEV does not bring to convergence when handed them as they are
// (tests/support/unconverged_matrices.h): a status 0 must come with the right
// answer. References: the projection onto the semidefinite cone of a matrix
// with one dominant pair a at (i, j) and every other entry below 2^-400 of it
// is |a| / 2 (e_i + s e_j)(e_i + s e_j)', s the sign of a, to far below double
// precision (2000-bit eigen-decomposition; its Frobenius norm, in the table,
// is |a|). The nearest correlation matrix of such a C with |a| > 1 is
// I + s (e_i e_j' + e_j e_i') to the same precision: no correlation matrix
// has |X_ij| > 1, that one reaches |X_ij| = 1 with every other entry at
// C's own value rounded to zero.
//
// Also on matrices whose DSYEVR eigenvectors come back far from orthogonal
// (tests/support/nonorthogonal_matrices.h). Their high-precision extreme
// eigenvalues fix the answers: a positive definite correlation matrix is its
// own projection and its own nearest correlation matrix; a matrix whose
// eigenvalues all lie below 1e-30 is taken into units of a power of two where
// it is of order one, and projects onto the cone there: the reference is the
// projection of that scaled copy by a cyclic Jacobi eigen-solver, its
// eigenvalues raised to the floor (1e-30 in single precision, in the units).
// Each result is judged entry by entry within 16 n eps of its own size, where
// the fault gave errors from 1e-3 to 0.9.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/analytics/sdls/reference.h"
#include "tests/support/deadline.h"
#include "tests/support/nonorthogonal_matrices.h"
#include "tests/support/unconverged_matrices.h"
#include "zva_mirabo.h"

namespace {

using zva::test_support::kNonorthogonalMatrices;
using zva::test_support::kUnconvergedMatrices;
using zva::test_support::NonorthogonalMatrix;
using zva::test_support::UnconvergedMatrix;

// What a call returns, carried out of the child process that runs it under a
// deadline: these wide matrices are the kind on which an eigen-solver can loop.
struct Answer {
  std::int32_t status;
  std::int32_t info;
  std::array<double,
             zva::test_support::kUnconvergedMaxOrder * zva::test_support::kUnconvergedMaxOrder>
      X;
  static_assert(zva::test_support::kNonorthogonalMaxOrder <=
                zva::test_support::kUnconvergedMaxOrder);
};

// The answer of `call(X, info)` (returning the status), or a test failure
// when it gives none within the deadline.
template <class Call>
std::optional<Answer> answer_within_deadline(Call call) {
  const auto answer = zva::test_support::run_with_deadline([&] {
    Answer a{};
    a.X.fill(-1.0);
    a.info = -1;
    a.status = call(a.X.data(), &a.info);
    return a;
  });
  EXPECT_TRUE(answer.has_value()) << zva::test_support::kNoAnswer;
  return answer;
}

std::vector<double> matrix_of(const UnconvergedMatrix& c) {
  return std::vector<double>(c.A.begin(), c.A.begin() + c.n * c.n);
}

double dominant(const UnconvergedMatrix& c) { return c.A[c.i * c.n + c.j]; }

// The projection's reference, row-major.
std::vector<double> projection_reference(const UnconvergedMatrix& c) {
  const double a = dominant(c);
  const double half = std::fabs(a) / 2, s = a < 0 ? -1.0 : 1.0;
  std::vector<double> R(c.n * c.n, 0.0);
  R[c.i * c.n + c.i] = half;
  R[c.j * c.n + c.j] = half;
  R[c.i * c.n + c.j] = R[c.j * c.n + c.i] = s * half;
  return R;
}

double frobenius(const std::vector<double>& X) {
  long double sum = 0.0L;
  for (double x : X) sum += static_cast<long double>(x) * x;
  return static_cast<double>(std::sqrt(sum));
}

double largest_difference(const std::vector<double>& X, const std::vector<double>& R) {
  double d = 0.0;
  for (std::size_t k = 0; k < X.size(); ++k) d = std::max(d, std::fabs(X[k] - R[k]));
  return d;
}

// The three ways to the projection: without constraints (the projection
// itself); with one equality X_kk = b that the projection meets (the solver
// runs and its multiplier stays near 0); and with a trace bound [-bound, bound]
// far from the answer's trace (the inequality path, whose multipliers stay at 0).
struct Path {
  const char* name;
  int m, p;
};
const Path kPaths[] = {
    {"no constraint", 0, 0}, {"an equality met", 1, 0}, {"inactive trace bound", 0, 1}};

std::optional<Answer> sdls_along(const Path& path, std::int32_t n, const std::vector<double>& C,
                                 int k, double b, double bound) {
  const std::int32_t m = path.m, p = path.p;
  std::vector<double> A(n * n, 0.0), B(n * n, 0.0);
  A[k * n + k] = 1.0;
  for (int d = 0; d < n; ++d) B[d * n + d] = 1.0;
  const double l = -bound, u = bound, tol = 1e-8, sigma = 0.0;
  return answer_within_deadline([&](double* out, std::int32_t* info) {
    return ZVAmodelingSDLS(&n, C.data(), &m, A.data(), &b, &p, B.data(), &l, &u, &tol, &sigma, out,
                           info);
  });
}

TEST(SdlsEigenFailureTest, ProjectionIsRightOnBothPaths) {
  for (const UnconvergedMatrix& c : kUnconvergedMatrices) {
    for (const Path& path : kPaths) {
      SCOPED_TRACE(std::string(c.name) + ", " + path.name);
      const std::int32_t n = c.n;
      int k = 0;
      while (k == c.i || k == c.j) ++k;
      const double scale = std::fabs(dominant(c));
      const auto answer = sdls_along(path, n, matrix_of(c), k, 0.0, 8 * scale);
      ASSERT_TRUE(answer.has_value());
      ASSERT_EQ(answer->status, 0);
      ASSERT_EQ(answer->info, 0);
      const std::vector<double> X(answer->X.begin(), answer->X.begin() + n * n);
      EXPECT_NEAR(frobenius(X), c.projection_norm, 1e-13 * c.projection_norm);
      EXPECT_LE(largest_difference(X, projection_reference(c)), 1e-13 * scale);
    }
  }
}

TEST(SdlsEigenFailureTest, NearestCorrelationIsRightOrAFailure) {
  // |a| lies between 1e17 and 1.5e20: the dual's multipliers must reach about
  // -|a|. Whatever the solver makes of that, a success or a limit must carry
  // the reference, and anything else must be a failure (status 5).
  for (const UnconvergedMatrix& c : kUnconvergedMatrices) {
    SCOPED_TRACE(c.name);
    const std::int32_t n = c.n;
    const std::vector<double> C = matrix_of(c);
    const double tol = 1e-8, s = 0.0;
    const auto answer = answer_within_deadline([&](double* out, std::int32_t* info) {
      return ZVAmodelingSDLScorr(&n, C.data(), &tol, &s, out, info);
    });
    if (!answer.has_value()) continue;
    const std::int32_t status = answer->status, info = answer->info;
    const std::vector<double> X(answer->X.begin(), answer->X.begin() + n * n);
    if (status == 5) {
      EXPECT_LT(info, 0);
      continue;
    }
    ASSERT_TRUE(status == 0 || status == 6) << status;
    std::vector<double> R(n * n, 0.0);
    for (int k = 0; k < n; ++k) R[k * n + k] = 1.0;
    R[c.i * n + c.j] = R[c.j * n + c.i] = dominant(c) < 0 ? -1.0 : 1.0;
    EXPECT_LE(largest_difference(X, R), 1e-5);
  }
}

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kFloor = double(1e-30f);

std::vector<double> answer_matrix(const Answer& a, int n) {
  return std::vector<double>(a.X.begin(), a.X.begin() + n * n);
}

bool tiny(const NonorthogonalMatrix& c) { return c.largest_eigenvalue < kFloor; }

// The projection onto the semidefinite cone with the floor, row-major: the
// matrix itself when positive definite, else that of its copy in the units
// 2^e of its largest entry, by Jacobi, scaled back.
std::vector<double> projection_of(const NonorthogonalMatrix& c) {
  const int n = c.n;
  std::vector<double> A(c.A.begin(), c.A.begin() + n * n);
  if (!tiny(c)) return A;
  double largest = 0.0;
  for (double a : A) largest = std::max(largest, std::fabs(a));
  const int e = std::ilogb(largest);
  for (double& a : A) a = std::ldexp(a, -e);
  std::vector<double> R = zva::analytics::testing::floor_eigenvalues(n, A, kFloor);
  for (double& r : R) r = std::ldexp(r, e);
  return R;
}

TEST(SdlsNonorthogonal, ProjectionMatchesTheReference) {
  for (const NonorthogonalMatrix& c : kNonorthogonalMatrices) {
    for (const Path& path : kPaths) {
      SCOPED_TRACE(std::string(c.name) + ", " + path.name);
      const std::int32_t n = c.n;
      const std::vector<double> R = projection_of(c);
      const auto answer = sdls_along(path, n, std::vector<double>(c.A.begin(), c.A.begin() + n * n),
                                     0, R[0], 8.0 * n);
      ASSERT_TRUE(answer.has_value());
      ASSERT_EQ(answer->status, 0);
      ASSERT_EQ(answer->info, 0);
      EXPECT_LE(largest_difference(answer_matrix(*answer, n), R),
                16 * n * kEps * c.largest_eigenvalue);
    }
  }
}

TEST(SdlsNonorthogonal, NearestCorrelationOfACorrelationMatrixIsItself) {
  for (const NonorthogonalMatrix& c : kNonorthogonalMatrices) {
    if (tiny(c)) continue;
    SCOPED_TRACE(c.name);
    const std::int32_t n = c.n;
    const std::vector<double> C(c.A.begin(), c.A.begin() + n * n);
    for (const double tol : {1e-8, 1e-9}) {
      const double s = 0.0;
      const auto answer = answer_within_deadline([&](double* out, std::int32_t* info) {
        return ZVAmodelingSDLScorr(&n, C.data(), &tol, &s, out, info);
      });
      ASSERT_TRUE(answer.has_value());
      ASSERT_EQ(answer->status, 0);
      ASSERT_EQ(answer->info, 0);
      EXPECT_LE(largest_difference(answer_matrix(*answer, n), C),
                16 * n * kEps * c.largest_eigenvalue);
    }
  }
}

}  // namespace
