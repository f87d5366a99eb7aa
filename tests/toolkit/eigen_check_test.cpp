// The check every eigen-decomposition passes before it is used, and the
// eigen-solver's fallback on matrices whose DSYEVR result fails it
// (tests/support/nonorthogonal_matrices.h). Decompositions are judged by
// scaled residuals in long double, max column sum of |Z'Z - I| / (n eps) and
// of |A Z - Z diag(w)| / (n |A|_1 eps), as LAPACK's tests of its eigen-solvers
// judge them, and the extreme eigenvalues against high-precision references.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "tests/support/deadline.h"
#include "tests/support/nonorthogonal_matrices.h"
#include "toolkit/blas_lapack.h"
#include "toolkit/psd.h"
#include "toolkit/symmetric_eigen.h"

namespace zva::toolkit {
namespace {

using test_support::kNonorthogonalMatrices;
using test_support::kNonorthogonalMaxOrder;
using test_support::NonorthogonalMatrix;

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr int kMax = kNonorthogonalMaxOrder;

using Matrix = std::vector<double>;  // n x n, column-major

struct Ratios {
  double orthogonality, residual;
};

// The full scaled residuals of (w, Z) for A, in long double.
Ratios full_ratios(int n, const double* A, const double* w, const double* Z) {
  long double orth = 0.0L, res = 0.0L, norm = 0.0L;
  for (int j = 0; j < n; ++j) {
    long double column = 0.0L;
    for (int i = 0; i < n; ++i) column += std::fabs(static_cast<long double>(A[i + j * n]));
    norm = std::max(norm, column);
  }
  for (int j = 0; j < n; ++j) {
    long double o = 0.0L, r = 0.0L;
    for (int i = 0; i < n; ++i) {
      long double zz = (i == j) ? -1.0L : 0.0L, az = 0.0L;
      for (int k = 0; k < n; ++k) {
        zz += static_cast<long double>(Z[k + i * n]) * Z[k + j * n];
        az += static_cast<long double>(A[i + k * n]) * Z[k + j * n];
      }
      o += std::fabs(zz);
      r += std::fabs(az - static_cast<long double>(Z[i + j * n]) * w[j]);
    }
    orth = std::max(orth, o);
    res = std::max(res, r);
  }
  return {static_cast<double>(orth / (n * kEps)),
          norm == 0.0L ? 0.0 : static_cast<double>(res / (n * norm * kEps))};
}

// An exact-to-rounding decomposition to corrupt: Q the Householder reflector
// I - 2 v v' / v'v, A = Q diag(d) Q' formed in long double.
struct Known {
  int n;
  Matrix A, Z;
  std::vector<double> w;
};

Known known_decomposition() {
  const int n = 8;
  const double v[n] = {1.0, -2.0, 0.5, 3.0, 0.25, -1.0, 2.0, 1.5};
  const double d[n] = {-3.0, -0.5, 0.0, 1e-3, 0.75, 1.0, 2.0, 5.0};
  long double vv = 0.0L;
  for (double x : v) vv += static_cast<long double>(x) * x;
  Known k{n, Matrix(n * n), Matrix(n * n), std::vector<double>(d, d + n)};
  std::vector<long double> Q(n * n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      Q[i + j * n] = (i == j ? 1.0L : 0.0L) - 2.0L * v[i] * v[j] / vv;
      k.Z[i + j * n] = static_cast<double>(Q[i + j * n]);
    }
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      long double s = 0.0L;
      for (int p = 0; p < n; ++p) s += Q[i + p * n] * d[p] * Q[j + p * n];
      k.A[i + j * n] = static_cast<double>(s);
    }
  }
  return k;
}

bool passes(const Known& k, int shift = 0) {
  std::vector<double> work(eigen_check_work_size(k.n));
  return eigen_decomposition_passes(k.n, k.A.data(), shift, k.w.data(), k.Z.data(), work.data());
}

TEST(EigenCheck, AcceptsExactAndCatchesBrokenDecompositions) {
  const Known exact = known_decomposition();
  EXPECT_TRUE(passes(exact));
  {
    std::vector<double> work(eigen_check_work_size(exact.n));
    double orthogonality = -1.0, residual = -1.0;
    eigen_check_ratios(exact.n, exact.A.data(), 0, exact.w.data(), exact.Z.data(), work.data(),
                       orthogonality, residual);
    EXPECT_LT(orthogonality, 2.0);
    EXPECT_LT(residual, 2.0);
  }
  struct Case {
    const char* name;
    void (*corrupt)(Known&);
  };
  const Case kCases[] = {
      // MRRR's fault: two eigenvectors of a cluster coincide.
      {"duplicated column", [](Known& k) { std::copy_n(&k.Z[0], k.n, &k.Z[k.n]); }},
      // A loss of orthogonality of 1e-9, far above n eps but far below 1.
      {"column scaled by 1 + 1e-9",
       [](Known& k) {
         for (int i = 0; i < k.n; ++i) k.Z[i + 3 * k.n] *= 1.0 + 1e-9;
       }},
      {"eigenvalue off by 1e-9", [](Known& k) { k.w[5] += 1e-9; }},
      {"two eigenvectors swapped",
       [](Known& k) {
         for (int i = 0; i < k.n; ++i) std::swap(k.Z[i], k.Z[i + 7 * k.n]);
       }},
      {"NaN in Z", [](Known& k) { k.Z[10] = std::numeric_limits<double>::quiet_NaN(); }},
      {"NaN eigenvalue", [](Known& k) { k.w[0] = std::numeric_limits<double>::quiet_NaN(); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Known k = exact;
    c.corrupt(k);
    EXPECT_FALSE(passes(k));
  }
}

TEST(EigenCheck, ScaledAndZeroMatrices) {
  // A scaled by 2^-600 is checked as the copy scaled back by 2^600, with the
  // eigenvalues of that copy.
  Known tiny = known_decomposition();
  for (double& a : tiny.A) a = std::ldexp(a, -600);
  EXPECT_TRUE(passes(tiny, 600));
  std::vector<double> w = tiny.w;
  for (double& x : tiny.w) x = std::ldexp(x, -600);
  EXPECT_FALSE(passes(tiny, 600));  // eigenvalues of A itself, not of the scaled copy
  tiny.w = w;
  // The zero matrix with Z = I, w = 0: zero residual, exact orthogonality.
  Known zero{3, Matrix(9, 0.0), Matrix(9, 0.0), std::vector<double>(3, 0.0)};
  for (int i = 0; i < 3; ++i) zero.Z[i * 4] = 1.0;
  EXPECT_TRUE(passes(zero));
}

// One decomposition, small enough to come back from a child process.
struct Eigen {
  int info;
  bool first_passes;  // the direct DSYEVR call on the same copy passes the check
  std::array<double, kMax> w;
  std::array<double, kMax * kMax> Z;
};

// DSYEVR on A scaled by 2^shift, as the eigen-solver first calls it.
bool direct_dsyevr_passes(int n, const Matrix& A, int shift) {
  Matrix copy(A);
  for (double& a : copy) a = std::ldexp(a, shift);
  std::vector<double> work(26 * n), w(n), Z(n * n);
  std::vector<int> iwork(10 * n), isuppz(2 * n);
  int found = 0, info = 0;
  lapack::dsyevr('V', 'A', 'U', n, copy.data(), n, 0.0, 0.0, 1, n, 0.0, found, w.data(), Z.data(),
                 n, isuppz.data(), work.data(), 26 * n, iwork.data(), 10 * n, info);
  std::vector<double> check(eigen_check_work_size(n));
  return info == 0 &&
         eigen_decomposition_passes(n, A.data(), shift, w.data(), Z.data(), check.data());
}

// The eigen-solver's own scaling: largest |entry| into [0.5, 1) when it lies
// below 2^-100.
int solver_shift(const Matrix& A) {
  double largest = 0.0;
  for (double a : A) largest = std::max(largest, std::fabs(a));
  if (largest >= std::ldexp(1.0, -100)) return 0;
  int e = 0;
  std::frexp(largest, &e);
  return -e;
}

TEST(SymmetricEigen, NonorthogonalDsyevrResultsAreReplaced) {
  int first_failures = 0;
  for (const NonorthogonalMatrix& c : kNonorthogonalMatrices) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    const Matrix A(c.A.begin(), c.A.begin() + n * n);
    // Under a deadline: DSYEVR can loop on pathological matrices.
    const auto e = test_support::run_with_deadline([&] {
      Eigen r{-99, false, {}, {}};
      r.first_passes = direct_dsyevr_passes(n, A, solver_shift(A));
      std::vector<double> work(symmetric_eigen_work_size(n));
      std::vector<int> iwork(symmetric_eigen_iwork_size(n));
      symmetric_eigen(n, A.data(), iwork.data(), work.data(), r.w.data(), r.Z.data(), r.info);
      return r;
    });
    ASSERT_TRUE(e.has_value()) << test_support::kNoAnswer;
    ASSERT_EQ(e->info, 0);
    first_failures += e->first_passes ? 0 : 1;
    // A has the scale of its extreme eigenvalues, which the result's ratios
    // are measured against.
    const Ratios r = full_ratios(n, A.data(), e->w.data(), e->Z.data());
    EXPECT_LE(r.orthogonality, 30.0);
    EXPECT_LE(r.residual, 30.0);
    const double scale =
        std::max(std::fabs(c.smallest_eigenvalue), std::fabs(c.largest_eigenvalue));
    EXPECT_NEAR(e->w[0], c.smallest_eigenvalue, 8 * n * kEps * scale);
    EXPECT_NEAR(e->w[n - 1], c.largest_eigenvalue, 8 * n * kEps * scale);
  }
  // On reference LAPACK and OpenBLAS every matrix of the table fails DSYEVR's
  // first try, so the fallback is what the checks above judged. A LAPACK whose
  // DSYEVR gets them right leaves the fallback untried here: that is reported,
  // not a fault of the library.
  ::testing::Test::RecordProperty("dsyevr_first_failures", first_failures);
  if (first_failures == 0) {
    std::printf(
        "note: this LAPACK's DSYEVR passed the check on all %zu matrices; the "
        "fallback was not exercised\n",
        std::size(kNonorthogonalMatrices));
  }
}

// The repair keeps a positive definite matrix and raises a tiny one to the
// floor: B = A, or B = floor I, within n eps of its own size.
TEST(NearestPsd, NonorthogonalCasesKeepTheMatrixOrTheFloor) {
  for (const NonorthogonalMatrix& c : kNonorthogonalMatrices) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    const Matrix A(c.A.begin(), c.A.begin() + n * n);
    const bool tiny = c.largest_eigenvalue < kEigenvalueFloor;
    ASSERT_TRUE(tiny || c.smallest_eigenvalue > kEigenvalueFloor);
    struct Repair {
      int info;
      std::array<double, kMax * kMax> B;
    };
    const auto rep = test_support::run_with_deadline([&] {
      Repair r{-99, {}};
      std::vector<double> work(nearest_psd_work_size(n));
      std::vector<int> iwork(symmetric_eigen_iwork_size(n));
      nearest_psd(n, A.data(), kEigenvalueFloor, iwork.data(), work.data(), r.B.data(), r.info);
      return r;
    });
    ASSERT_TRUE(rep.has_value()) << test_support::kNoAnswer;
    ASSERT_EQ(rep->info, 0);
    const double size = tiny ? kEigenvalueFloor : c.largest_eigenvalue;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const double want = tiny ? (i == j ? kEigenvalueFloor : 0.0) : A[i + j * n];
        EXPECT_NEAR(rep->B[i + j * n], want, 16 * n * kEps * size) << i << "," << j;
      }
    }
  }
}

}  // namespace
}  // namespace zva::toolkit
