// The symmetric eigen-solver on matrices whose entries span a wide range, on
// which the reference DSYEVR alone can loop for ever, and the exactness of the
// power-of-two scaling that prevents it. Results are judged by scaled residuals
// in long double, ||A z - w z|| / (n ||A|| eps) and ||Z'Z - I|| / (n eps), or
// bit for bit against a direct DSYEVR call where no scaling may take place.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/deadline.h"
#include "tests/support/wide_range_matrices.h"
#include "toolkit/blas_lapack.h"
#include "toolkit/psd.h"

namespace zva::toolkit {
namespace {

constexpr int kMaxOrder = 4;
constexpr double kEps = std::numeric_limits<double>::epsilon();

// One decomposition, small enough to come back from a child process.
struct Eigen {
  int info;
  std::array<double, kMaxOrder> w;
  std::array<double, kMaxOrder * kMaxOrder> Z;
};

using Matrix = std::vector<double>;  // n x n, column-major, symmetric

Eigen decompose(int n, const Matrix& A) {
  std::vector<double> work(symmetric_eigen_work_size(n));
  std::vector<int> iwork(symmetric_eigen_iwork_size(n));
  Eigen e{-99, {}, {}};
  symmetric_eigen(n, A.data(), iwork.data(), work.data(), e.w.data(), e.Z.data(), e.info);
  return e;
}

// The same call made straight to DSYEVR with the same arguments.
Eigen direct_dsyevr(int n, Matrix A) {
  std::vector<double> work(26 * n);
  std::vector<int> iwork(10 * n), isuppz(2 * n);
  Eigen e{-99, {}, {}};
  int found = 0;
  lapack::dsyevr('V', 'A', 'U', n, A.data(), n, 0.0, 0.0, 1, n, 0.0, found, e.w.data(), e.Z.data(),
                 n, isuppz.data(), work.data(), 26 * n, iwork.data(), 10 * n, e.info);
  return e;
}

// Largest scaled residuals of the decomposition, in long double so that
// products of entries near 1e306 do not overflow.
struct Residuals {
  long double eigen, orthogonality;
};

Residuals residuals(int n, const Matrix& A, const Eigen& e) {
  long double norm = 0.0L;  // max-abs norm
  for (double a : A) norm = std::max(norm, std::fabs(static_cast<long double>(a)));
  Residuals r{0.0L, 0.0L};
  for (int k = 0; k < n; ++k) {
    for (int i = 0; i < n; ++i) {
      long double az = 0.0L, zz = 0.0L;
      for (int j = 0; j < n; ++j) {
        az += static_cast<long double>(A[i + n * j]) * e.Z[j + n * k];
        zz += static_cast<long double>(e.Z[j + n * i]) * e.Z[j + n * k];
      }
      const long double lz = static_cast<long double>(e.w[k]) * e.Z[i + n * k];
      r.eigen = std::max(r.eigen, std::fabs(az - lz) / (n * norm * kEps));
      r.orthogonality =
          std::max(r.orthogonality, std::fabs(zz - (i == k ? 1.0L : 0.0L)) / (n * kEps));
    }
  }
  return r;
}

// Row-major full matrices as written, 17 significant digits: symmetric, so
// the same in column-major order.
struct WideCase {
  const char* name;
  Matrix A;
};

TEST(SymmetricEigenRangeTest, WideRangeMatricesReturnAnAccurateDecomposition) {
  for (const test_support::WideRangeMatrix& c : test_support::kLoopingMatrices) {
    SCOPED_TRACE(c.name);
    const Matrix A(c.A.begin(), c.A.end());
    const auto e = test_support::run_with_deadline([&] { return decompose(3, A); });
    ASSERT_TRUE(e.has_value()) << zva::test_support::kNoAnswer;
    EXPECT_EQ(e->info, 0);
    EXPECT_TRUE(std::is_sorted(e->w.begin(), e->w.begin() + 3));
    const Residuals r = residuals(3, A, *e);
    EXPECT_LT(r.eigen, 30.0L);
    EXPECT_LT(r.orthogonality, 30.0L);
  }
}

// Random symmetric matrices whose entries are 10^U(-300, 300) with random
// signs, of orders 2 to 4, all decomposed in one child process.
TEST(SymmetricEigenRangeTest, RandomWideRangeMatricesReturnAccurately) {
  constexpr int kCount = 3000;
  struct Worst {
    int failures;
    long double eigen, orthogonality;
  };
  const auto worst = test_support::run_with_deadline([] {
    std::mt19937_64 gen(19);
    std::uniform_real_distribution<double> exponent(-300.0, 300.0);
    std::bernoulli_distribution negative(0.5);
    Worst w{0, 0.0L, 0.0L};
    for (int k = 0; k < kCount; ++k) {
      const int n = 2 + k % (kMaxOrder - 1);
      Matrix A(n * n);
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i <= j; ++i) {
          const double v = std::pow(10.0, exponent(gen));
          A[i + n * j] = A[j + n * i] = negative(gen) ? -v : v;
        }
      }
      const Eigen e = decompose(n, A);
      if (e.info != 0) ++w.failures;
      const Residuals r = residuals(n, A, e);
      w.eigen = std::max(w.eigen, r.eigen);
      w.orthogonality = std::max(w.orthogonality, r.orthogonality);
    }
    return w;
  });
  ASSERT_TRUE(worst.has_value()) << zva::test_support::kNoAnswer;
  EXPECT_EQ(worst->failures, 0);
  EXPECT_LT(worst->eigen, 30.0L);
  EXPECT_LT(worst->orthogonality, 30.0L);
}

// [[1, 0.5], [0.5, 0.75]] times `scale`: the largest entry is `scale`.
Matrix coupled(double scale) { return {scale, 0.5 * scale, 0.5 * scale, 0.75 * scale}; }

TEST(SymmetricEigenRangeTest, OrdinaryMatricesAreDecomposedAsDsyevrDoesThem) {
  // Largest entries inside [2^-100, 2^100], the bounds included: the result
  // must be DSYEVR's own, bit for bit. A subnormal entry would lose bits to any
  // scaling, even by 1/2.
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  const WideCase kCases[] = {
      {"largest entry 1", coupled(1.0)},
      {"largest entry 3e-7", coupled(3.0e-7)},
      {"largest entry 4e12", coupled(4.0e12)},
      {"largest entry 2^100", coupled(std::ldexp(1.0, 100))},
      {"largest entry 2^-100", coupled(std::ldexp(1.0, -100))},
      {"a subnormal entry beside 1", {1.0, 3 * kTiny, 3 * kTiny, 5 * kTiny}},
  };
  for (const WideCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Eigen got = decompose(2, c.A);
    const Eigen want = direct_dsyevr(2, c.A);
    EXPECT_EQ(got.info, want.info);
    EXPECT_EQ(got.w, want.w);
    EXPECT_EQ(got.Z, want.Z);
  }
}

TEST(SymmetricEigenRangeTest, ScalingIsExactOutsideTheOrdinaryRange) {
  // Matrices whose largest entries lie outside [2^-100, 2^100] and differ by a
  // power of two 2^k: the eigenvalues differ by exactly 2^k and the vectors
  // are the same, as the solver sees the same matrix in both.
  struct Case {
    const char* name;
    double scale;
    int k;
  };
  const Case kCases[] = {
      {"just above 2^100", std::nextafter(std::ldexp(1.0, 100), 1e300), 7},
      {"1e300", 1e300, -40},
      {"just below 2^-100", std::nextafter(std::ldexp(1.0, -100), 0.0), -9},
      {"1e-290", 1e-290, 60},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Eigen a = decompose(2, coupled(c.scale));
    const Eigen b = decompose(2, coupled(std::ldexp(c.scale, c.k)));
    ASSERT_EQ(a.info, 0);
    ASSERT_EQ(b.info, 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(std::ldexp(a.w[i], c.k), b.w[i]) << i;
    EXPECT_EQ(a.Z, b.Z);
    const Residuals r = residuals(2, coupled(c.scale), a);
    EXPECT_LT(r.eigen, 30.0L);
    EXPECT_LT(r.orthogonality, 30.0L);
  }
}

}  // namespace
}  // namespace zva::toolkit
