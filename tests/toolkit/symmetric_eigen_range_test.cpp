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
#include "tests/support/unconverged_matrices.h"
#include "tests/support/wide_range_matrices.h"
#include "toolkit/blas_lapack.h"
#include "toolkit/psd.h"
#include "toolkit/symmetric_eigen.h"

namespace zva::toolkit {
namespace {

constexpr int kMaxOrder = 4;  // of the random matrices
constexpr int kLargestOrder = 7;
constexpr double kEps = std::numeric_limits<double>::epsilon();

// One decomposition, small enough to come back from a child process.
struct Eigen {
  int info;
  std::array<double, kLargestOrder> w;
  std::array<double, kLargestOrder * kLargestOrder> Z;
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

// The same through DSYEV, whose vectors overwrite the matrix.
Eigen direct_dsyev(int n, Matrix A) {
  std::vector<double> work(26 * n);
  Eigen e{-99, {}, {}};
  lapack::dsyev('V', 'U', n, A.data(), n, e.w.data(), work.data(), 26 * n, e.info);
  std::copy(A.begin(), A.end(), e.Z.begin());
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

// Matrices of tiny entries beside one ordinary diagonal entry, on which the
// reference DSYEVR loops for ever: the first is the copy handed to it after
// scaling a matrix with -1e308 on its diagonal (entries near 2^-962 and
// subnormal ones); the others came from a random search, the first of them
// without any subnormal entry.
struct TinyEntriesCase {
  const char* name;
  int n;
  Matrix A;  // row-major, symmetric, so the same in column-major order
};

const TinyEntriesCase kTinyEntriesCases[] = {
    {"scaled copy with subnormal entries",
     5,
     {-2.8475015836546605e-290, 4.6355705385566699e-308, 5.2874476455412015e-308,
      2.3177852692783512e-310,  2.3177852692783512e-310, 4.6355705385566699e-308,
      -2.8425575935343081e-290, 2.3177852692783512e-310, 2.3177852692783512e-310,
      2.3177852692783512e-310,  5.2874476455412015e-308, 2.3177852692783512e-310,
      -2.8425575935343063e-290, 2.3177852692783512e-310, 2.3177852692783512e-310,
      2.3177852692783512e-310,  2.3177852692783512e-310, 2.3177852692783512e-310,
      -2.8475015836546201e-290, 2.3177852692783512e-310, 2.3177852692783512e-310,
      2.3177852692783512e-310,  2.3177852692783512e-310, 2.3177852692783512e-310,
      -0.57944631731958374}},
    {"normal entries near 2^-950 beside -0.53",
     6,
     {-1.1040899152230644e-286, 5.3895593712260332e-302,  3.1509055032860552e-302,
      4.9232898488844612e-304,  1.9693159395537845e-303,  4.6186050750794362e-302,
      5.3895593712260332e-302,  -1.1040899152230644e-286, 6.1541123111055765e-305,
      6.1541123111055765e-305,  4.8815001753336911e-305,  -3.1509055032860552e-302,
      3.1509055032860552e-302,  6.1541123111055765e-305,  -1.1046241381425612e-286,
      2.8192745891562285e-303,  6.3586722533621732e-304,  3.1509055032860552e-302,
      4.9232898488844612e-304,  6.1541123111055765e-305,  2.8192745891562285e-303,
      -1.1049796573465829e-286, -3.1509055032860552e-302, -3.6708913852711466e-305,
      1.9693159395537845e-303,  4.8815001753336911e-305,  6.3586722533621732e-304,
      -3.1509055032860552e-302, -1.1040899152230644e-286, -5.1780827847541517e-302,
      4.6186050750794362e-302,  -3.1509055032860552e-302, 3.1509055032860552e-302,
      -3.6708913852711466e-305, -5.1780827847541517e-302, -0.52742618809307806}},
    {"subnormal entries beside 0.85",
     6,
     {-5.2868456149998158e-287, 1.5252315839156204e-314,  1.5252315839156204e-314,
      1.6794562157560829e-314,  1.9354689041194114e-314,  1.5252315839156204e-314,
      1.5252315839156204e-314,  -5.2911407445314888e-287, 5.7015175530079851e-317,
      9.6200549558292464e-317,  1.5252315839156204e-314,  1.6808231353208563e-316,
      1.5252315839156204e-314,  5.7015175530079851e-317,  -5.2868456149998158e-287,
      1.5252315839156204e-314,  1.5252315839156204e-314,  5.1623677746983852e-316,
      1.6794562157560829e-314,  9.6200549558292464e-317,  1.5252315839156204e-314,
      -5.2868456149998158e-287, 1.9065394811296897e-315,  1.1915871787939663e-316,
      1.9354689041194114e-314,  1.5252315839156204e-314,  1.5252315839156204e-314,
      1.9065394811296897e-315,  -5.2868456149998158e-287, 2.7317372265639165e-314,
      1.5252315839156204e-314,  1.6808231353208563e-316,  5.1623677746983852e-316,
      1.1915871787939663e-316,  2.7317372265639165e-314,  0.85390562337857256}},
    {"order 3, subnormal entries beside -0.74",
     3,
     {-2.3284220666380961e-292, -9.5885352880807176e-311, 5.9170346784392386e-311,
      -9.5885352880807176e-311, -2.3284220666380961e-292, 2.8891770889137543e-314,
      5.9170346784392386e-311, 2.8891770889137543e-314, -0.7398145124982427}},
};

TEST(SymmetricEigenRangeTest, TinyEntriesBesideAnOrdinaryOneReturnAccurately) {
  for (const TinyEntriesCase& c : kTinyEntriesCases) {
    SCOPED_TRACE(c.name);
    const auto e = test_support::run_with_deadline([&] { return decompose(c.n, c.A); });
    ASSERT_TRUE(e.has_value()) << zva::test_support::kNoAnswer;
    EXPECT_EQ(e->info, 0);
    EXPECT_TRUE(std::is_sorted(e->w.begin(), e->w.begin() + c.n));
    const Residuals r = residuals(c.n, c.A, *e);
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

// Matrices on which DSYEV, handed them as they are, stops without converging:
// the decomposition must still come back, accurate to a scaled residual, with
// its extreme eigenvalues those of a 2000-bit reference (the others lie below
// 1e-130 of them and are judged by the residual alone).
TEST(SymmetricEigenRangeTest, MatricesDsyevDoesNotConvergeOnReturnAccurately) {
  for (const test_support::UnconvergedMatrix& c : test_support::kUnconvergedMatrices) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    const Matrix A(c.A.begin(), c.A.begin() + n * n);
    const auto e = test_support::run_with_deadline([&] { return decompose(n, A); });
    ASSERT_TRUE(e.has_value()) << zva::test_support::kNoAnswer;
    ASSERT_EQ(e->info, 0);
    EXPECT_TRUE(std::is_sorted(e->w.begin(), e->w.begin() + n));
    const Residuals r = residuals(n, A, *e);
    EXPECT_LT(r.eigen, 30.0L);
    EXPECT_LT(r.orthogonality, 30.0L);
    // Within a few n eps ||A||, the bound of a backward-stable solver.
    const double bound = 4 * n * kEps * std::fabs(c.largest_eigenvalue);
    EXPECT_NEAR(e->w[0], c.smallest_eigenvalue, bound);
    EXPECT_NEAR(e->w[n - 1], c.largest_eigenvalue, bound);
    for (int k = 1; k + 1 < n; ++k) EXPECT_LE(std::fabs(e->w[k]), bound) << k;
  }
}

// [[1, 0.5], [0.5, 0.75]] times `scale`: the largest entry is `scale`.
Matrix coupled(double scale) { return {scale, 0.5 * scale, 0.5 * scale, 0.75 * scale}; }

TEST(SymmetricEigenRangeTest, OrdinaryMatricesAreDecomposedAsLapackDoesThem) {
  // Largest entries inside [2^-100, 2^100], the bounds included: the result
  // must be LAPACK's own, bit for bit: DSYEVR's, or DSYEV's where a nonzero
  // entry lies below 2^-500 times the largest. Any scaling, even by 1/2, would
  // lose bits of a subnormal entry.
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  const double kSpan = std::ldexp(1.0, -500);
  struct Case {
    const char* name;
    Matrix A;
    bool by_qr;  // DSYEV's result
  };
  const Case kCases[] = {
      {"largest entry 1", coupled(1.0), false},
      {"largest entry 3e-7", coupled(3.0e-7), false},
      {"largest entry 4e12", coupled(4.0e12), false},
      {"largest entry 2^100", coupled(std::ldexp(1.0, 100)), false},
      {"largest entry 2^-100", coupled(std::ldexp(1.0, -100)), false},
      {"an entry at 2^-500 beside 1", {1.0, kSpan, kSpan, 0.5}, false},
      {"an entry just below 2^-500 beside 1",
       {1.0, -std::nextafter(kSpan, 0.0), -std::nextafter(kSpan, 0.0), 0.5},
       true},
      {"subnormal entries beside 1", {1.0, 3 * kTiny, 3 * kTiny, 5 * kTiny}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Eigen got = decompose(2, c.A);
    const Eigen want = c.by_qr ? direct_dsyev(2, c.A) : direct_dsyevr(2, c.A);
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

TEST(SymmetricEigenRangeTest, DivideAndConquerOnlyWhereItsWorkFitsLapacksInteger) {
  // DSYEVD with eigenvectors asks for 1 + 6n + 2n^2 reals in a 32-bit LWORK:
  // 2,147,418,109 at n = 32,766, 2,147,549,181 (beyond 2^31 - 1) at 32,767.
  struct Case {
    std::int64_t n;
    bool fits;
  };
  const Case kCases[] = {{1, true}, {32766, true}, {32767, false}, {46340, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(divide_conquer_fits(c.n), c.fits);
    const long double length = 1.0L + 6.0L * c.n + 2.0L * c.n * c.n;
    EXPECT_EQ(length <= 2147483647.0L, c.fits);
  }
}

}  // namespace
}  // namespace zva::toolkit
