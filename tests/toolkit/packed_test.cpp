/*
 * Tests the routines for symmetric matrices held in packed form, the upper triangle stored column
 * by column, against full column-major matrices built independently by Symmetric. Outputs are
 * filled with NaN beforehand, so an entry left unwritten stays NaN and an entry written where it
 * should not be loses its NaN. Larger orders are compared to sums in long double, with tolerances
 * that grow with the order.
 */
#include "toolkit/packed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zva::toolkit {
namespace {

// NaN marks entries that a routine must neither read into a result nor write.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEps = std::numeric_limits<double>::epsilon();

// A full symmetric n-by-n matrix with entries from a formula, and its packed
// form read off entry by entry (independent of the routines under test).
struct Symmetric {
  int n;
  std::vector<double> full, packed;
  // For order 3 the packed order is (1,1), (1,2), (2,2), (1,3), (2,3), (3,3), that is n(n+1)/2 = 6
  // entries.
  Symmetric(int order, double seed)
      : n(order), full(order * order), packed(order * (order + 1) / 2) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i <= j; ++i) {
        const double v = std::sin(seed + 1.7 * i + 0.31 * j * j) * (1.0 + i + j);
        // Each upper entry is copied to its mirror, so the full matrix is symmetric by
        // construction.
        full[i + n * j] = full[j + n * i] = v;
      }
    }
    int k = 0;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i <= j; ++i) packed[k++] = full[i + n * j];
    }
  }
};

TEST(PackedTest, PackStoresTheUpperTriangleColumnByColumn) {
  // Column-major 3x3 whose lower triangle is NaN: it must not be read.
  const std::vector<double> A{11, kNaN, kNaN, 12, 22, kNaN, 13, 23, 33};
  std::vector<double> AP(6, kNaN);
  pack_upper(3, A.data(), AP.data());
  EXPECT_EQ(AP, (std::vector<double>{11, 12, 22, 13, 23, 33}));

  std::vector<double> B(9, kNaN);
  unpack_symmetric(3, AP.data(), B.data());
  EXPECT_EQ(B, (std::vector<double>{11, 12, 13, 12, 22, 23, 13, 23, 33}));

  std::vector<double> d(3, kNaN);
  // The diagonal sits at packed positions 0, 2 and 5.
  packed_diagonal(3, AP.data(), d.data());
  EXPECT_EQ(d, (std::vector<double>{11, 22, 33}));
}

TEST(PackedTest, RoundTripAndPositionsForLargerOrders) {
  for (int n : {1, 2, 5, 9}) {
    SCOPED_TRACE(n);
    const Symmetric S(n, 0.5);
    std::vector<double> AP(S.packed.size(), kNaN), B(n * n, kNaN);
    pack_upper(n, S.full.data(), AP.data());
    EXPECT_EQ(AP, S.packed);
    unpack_symmetric(n, AP.data(), B.data());
    EXPECT_EQ(B, S.full);
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= n; ++i) {
        // Every (i, j), below the diagonal too, must map to the packed entry of the same value, so
        // packed_at_symmetric takes 1-based indices in either order.
        EXPECT_EQ(S.packed[packed_at_symmetric(i, j)], S.full[(i - 1) + n * (j - 1)]);
      }
    }
  }
}

TEST(PackedTest, DiagonalMatrix) {
  std::vector<double> AP(6, kNaN);
  const std::vector<double> d{1, 2, 3};
  packed_diagonal_matrix(3, d.data(), AP.data());
  EXPECT_EQ(AP, (std::vector<double>{1, 0, 2, 0, 0, 3}));
  std::vector<double> one{kNaN, kNaN};
  // For order 1 only one entry is written and the second stays NaN.
  packed_diagonal_matrix(1, d.data(), one.data());
  EXPECT_EQ(one[0], 1.0);
  EXPECT_TRUE(std::isnan(one[1]));
}

TEST(PackedTest, InnerProductNormAndDistanceMatchTheFullMatrices) {
  // n = 2, A = B = (1, 2, 3): 1 + 2*2*2 + 9 = 18.
  const std::vector<double> small{1, 2, 3};
  double s = kNaN, norm = kNaN;
  // The off-diagonal 2 is counted twice, since the full matrix holds it at (1,2) and (2,1).
  packed_inner_product(2, small.data(), small.data(), s);
  packed_norm_frobenius(2, small.data(), norm);
  EXPECT_EQ(s, 18.0);
  EXPECT_EQ(norm, std::sqrt(18.0));

  for (int n : {1, 3, 7}) {
    SCOPED_TRACE(n);
    const Symmetric A(n, 0.1), B(n, 2.3);
    long double inner = 0.0L, sq = 0.0L, dist = 0.0L;
    for (int k = 0; k < n * n; ++k) {
      inner += static_cast<long double>(A.full[k]) * B.full[k];
      sq += static_cast<long double>(A.full[k]) * A.full[k];
      const long double diff = static_cast<long double>(A.full[k]) - B.full[k];
      dist += diff * diff;
    }
    double got = kNaN;
    packed_inner_product(n, A.packed.data(), B.packed.data(), got);
    EXPECT_NEAR(got, static_cast<double>(inner),
                4 * n * n * kEps * std::sqrt(static_cast<double>(sq)) * n);
    packed_norm_frobenius(n, A.packed.data(), got);
    EXPECT_NEAR(got, std::sqrt(static_cast<double>(sq)), 4 * n * n * kEps * got);
    packed_distance(n, A.packed.data(), B.packed.data(), got);
    EXPECT_NEAR(got, std::sqrt(static_cast<double>(dist)), 4 * n * n * kEps * got);
  }
}

TEST(PackedTest, ScalarResultsOfTheEmptyMatrix) {
  const double x[1] = {5.0};
  // mean starts at 0 so that the NaN check below proves the routine wrote it: the mean of no
  // entries is NaN while the sums, norm and distance of no entries are 0.
  double s = kNaN, norm = kNaN, d = kNaN, t = kNaN, mean = 0.0;
  packed_inner_product(0, x, x, s);
  packed_norm_frobenius(0, x, norm);
  packed_distance(0, x, x, d);
  packed_trace(0, x, t);
  packed_mean(0, x, mean);
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(norm, 0.0);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(t, 0.0);
  EXPECT_TRUE(std::isnan(mean));
}

TEST(PackedTest, EmptyOrderWritesNothing) {
  std::vector<double> out(4, kNaN);
  const std::vector<double> in(4, 1.0);
  // Zero and negative orders leave every output NaN.
  for (int n : {0, -3}) {
    pack_upper(n, in.data(), out.data());
    unpack_symmetric(n, in.data(), out.data());
    packed_diagonal(n, in.data(), out.data());
    packed_diagonal_matrix(n, in.data(), out.data());
    packed_add(n, in.data(), in.data(), out.data());
    packed_fill(n, out.data(), 2.0);
    packed_subtract(n, in.data(), in.data(), out.data());
    packed_product(n, in.data(), in.data(), out.data());
    packed_square(n, in.data(), out.data());
  }
  for (double v : out) EXPECT_TRUE(std::isnan(v));
}

TEST(PackedTest, AddAndSubtractInPlace) {
  std::vector<double> A{1, 2, 3, 4, 5, 6}, B{10, 20, 30, 40, 50, 60};
  // The output may be one of the inputs: B becomes A + B, then A becomes A - B, for example 1 - 11
  // = -10.
  packed_add(3, A.data(), B.data(), B.data());
  EXPECT_EQ(B, (std::vector<double>{11, 22, 33, 44, 55, 66}));
  packed_subtract(3, A.data(), B.data(), A.data());
  EXPECT_EQ(A, (std::vector<double>{-10, -20, -30, -40, -50, -60}));
  std::vector<double> C(7, kNaN);
  // Order 3 fills 6 entries, so C[6] stays NaN.
  packed_fill(3, C.data(), 0.5);
  EXPECT_EQ(C[5], 0.5);
  EXPECT_TRUE(std::isnan(C[6]));
}

TEST(PackedTest, TraceAndMean) {
  const std::vector<double> small{1, 2, 3};
  double mean = kNaN, t = kNaN;
  packed_mean(2, small.data(), mean);
  EXPECT_EQ(mean, 2.0);  // (1 + 2*2 + 3) / 4
  packed_trace(2, small.data(), t);
  EXPECT_EQ(t, 4.0);
  const Symmetric S(6, 1.1);
  long double sum = 0.0L, trace = 0.0L;
  for (int k = 0; k < 36; ++k) sum += S.full[k];
  // In a 6-by-6 column-major array the diagonal entry i sits at i + 6i = 7i.
  for (int i = 0; i < 6; ++i) trace += S.full[i * 7];
  packed_mean(6, S.packed.data(), mean);
  packed_trace(6, S.packed.data(), t);
  EXPECT_NEAR(mean, static_cast<double>(sum / 36), 1e-14);
  EXPECT_NEAR(t, static_cast<double>(trace), 1e-13);
}

TEST(PackedTest, ProductAndSquareMatchFullMultiplication) {
  for (int n : {1, 2, 4, 6}) {
    SCOPED_TRACE(n);
    const Symmetric A(n, 0.7), B(n, -1.9);
    std::vector<double> C(n * n, kNaN), Q(n * (n + 1) / 2, kNaN);
    // The product comes back as a full n-by-n matrix and the square in packed form, so the square
    // is checked only for r <= s.
    packed_product(n, A.packed.data(), B.packed.data(), C.data());
    packed_square(n, A.packed.data(), Q.data());
    for (int s = 0; s < n; ++s) {
      for (int r = 0; r < n; ++r) {
        long double ab = 0.0L, aa = 0.0L;
        for (int k = 0; k < n; ++k) {
          ab += static_cast<long double>(A.full[r + n * k]) * B.full[k + n * s];
          aa += static_cast<long double>(A.full[r + n * k]) * A.full[k + n * s];
        }
        EXPECT_NEAR(C[r + n * s], static_cast<double>(ab), 1e-13 * n * n);
        if (r <= s) {
          EXPECT_NEAR(Q[packed_at(r + 1, s + 1)], static_cast<double>(aa), 1e-13 * n * n);
        }
      }
    }
  }
  // The identity: the product is the full form of B, the square the identity.
  const std::vector<double> I{1, 0, 1, 0, 0, 1};
  const Symmetric B(3, 0.2);
  std::vector<double> C(9, kNaN), Q(6, kNaN);
  // Multiplying by the packed identity must give B's full form exactly, and its square the packed
  // identity itself.
  packed_product(3, I.data(), B.packed.data(), C.data());
  EXPECT_EQ(C, B.full);
  packed_square(3, I.data(), Q.data());
  EXPECT_EQ(Q, I);
}

}  // namespace
}  // namespace zva::toolkit
