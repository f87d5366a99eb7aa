// Dense column-major routines: empty dimensions, aliasing, NaN handling of the
// minimum, index checks, and products against hand-worked values.
#include "toolkit/dense.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace zva::toolkit;
using V = std::vector<double>;
// NaN fills entries that must be ignored or overwritten. A surviving NaN fails EXPECT_EQ, because
// NaN never equals itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Fills, EmptyDimensionsWriteNothing) {
  V a(6, -1.0);
  matrix_fill(0, 5, a.data(), 3.0);
  matrix_fill(5, 0, a.data(), 3.0);
  vector_fill(0, a.data(), 3.0);
  scaled_identity(0, a.data(), 3.0);
  EXPECT_EQ(a, V(6, -1.0));
  // A 3-by-2 fill covers all 6 entries, so no -1 may remain.
  matrix_fill(3, 2, a.data(), 7.0);
  EXPECT_EQ(a, V(6, 7.0));
}

TEST(Fills, ScaledIdentityOverwritesNaN) {
  V a(9, kNaN);
  scaled_identity(3, a.data(), 2.5);
  // The off-diagonal zeros are written explicitly, so none of the NaN scratch survives.
  EXPECT_EQ(a, (V{2.5, 0, 0, 0, 2.5, 0, 0, 0, 2.5}));
}

TEST(Triangles, LowerTriangleIgnoresUpperEntriesAndWorksInPlace) {
  V a = {1, 2, 3, kNaN, 5, 6, kNaN, kNaN, 9};
  V l(9, -1.0);
  // Only entries with row >= column are read. The NaNs above the diagonal must come out as 0.
  lower_triangle(3, a.data(), l.data());
  EXPECT_EQ(l, (V{1, 2, 3, 0, 5, 6, 0, 0, 9}));
  // When the input and output are the same array, the zeros written above the diagonal do not
  // disturb the lower entries read afterwards.
  lower_triangle(3, a.data(), a.data());
  EXPECT_EQ(a, l);
}

TEST(Aliasing, InPlaceFormsGiveTheSameResultAsSeparateOutputs) {
  const V x = {1, 2, 3}, y = {10, 20, 30};
  V z = x;
  vector_subtract_vector(3, z.data(), y.data(), z.data());
  EXPECT_EQ(z, (V{-9, -18, -27}));
  z = y;
  vector_add_vector(3, x.data(), z.data(), z.data());
  EXPECT_EQ(z, (V{11, 22, 33}));
  z = x;
  // This computes x + 0.5 y into x itself, for example 1 + 0.5 * 10 = 6.
  vector_add_scaled(3, z.data(), y.data(), 0.5, z.data());
  EXPECT_EQ(z, (V{6, 12, 18}));
  z = x;
  vector_scale_copy(3, z.data(), -2.0, z.data());
  EXPECT_EQ(z, (V{-2, -4, -6}));
  V a = {1, 2, 3, 4};
  matrix_scale_copy(2, 2, a.data(), 3.0, a.data());
  EXPECT_EQ(a, (V{3, 6, 9, 12}));
  V b(4);
  // The diagonal of the 2-by-2 a = {3, 6, 9, 12} sits at offsets 0 and 3. Adding 1 gives 4 and 13,
  // and the other entries are copied unchanged.
  add_to_diagonal(2, a.data(), 1.0, b.data());
  EXPECT_EQ(b, (V{4, 6, 9, 13}));
  add_to_diagonal(2, a.data(), 1.0, a.data());
  EXPECT_EQ(a, b);
  z = x;
  vector_add_scalar(3, z.data(), 1.0, z.data());
  EXPECT_EQ(z, (V{2, 3, 4}));
}

TEST(Reductions, VectorMinTiesAndNaN) {
  const struct {
    V x;
    double expected;
    bool nan;
  } kCases[] = {{{3.0, 1.0, 1.0}, 1.0, false},
                {{4.0}, 4.0, false},
                {{kNaN, 1.0}, 0.0, true},
                {{1.0, kNaN}, 1.0, false},
                {{2.0, -0.0, 0.0}, 0.0, false}};
  for (const auto& c : kCases) {
    double m = 99.0;
    vector_min(static_cast<int>(c.x.size()), c.x.data(), m);
    if (c.nan) {
      EXPECT_TRUE(std::isnan(m));
    } else {
      // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is checked separately below.
      EXPECT_EQ(m, c.expected);
    }
  }
  // Ties keep the earlier entry: -0.0 before 0.0 stays -0.0.
  const V signed_zero = {2.0, -0.0, 0.0};
  double m = 1.0;
  vector_min(3, signed_zero.data(), m);
  EXPECT_TRUE(std::signbit(m));
}

TEST(Reductions, EmptySumsAndMeans) {
  double r = 7.0;
  // The mean of no entries is 0/0 and comes out NaN. r is not reset before matrix_trace, so a
  // trace that failed to write would leave NaN and fail the check.
  vector_mean(0, nullptr, r);
  EXPECT_TRUE(std::isnan(r));
  matrix_trace(0, nullptr, r);
  EXPECT_EQ(r, 0.0);
  r = 7.0;
  // Resetting r to 7 makes sure each empty reduction actually writes its 0.
  vector_dot(0, nullptr, nullptr, r);
  EXPECT_EQ(r, 0.0);
  r = 7.0;
  quadratic_form(0, nullptr, nullptr, r);
  EXPECT_EQ(r, 0.0);
}

TEST(Reductions, MeansTraceAndQuadraticForm) {
  const V a = {1, 2, 3, 5};
  V means(2);
  column_means(2, 2, a.data(), means.data());
  // The column means are (1 + 2) / 2 = 1.5 and (3 + 5) / 2 = 4. The trace is 1 + 5 = 6.
  EXPECT_EQ(means, (V{1.5, 4.0}));
  double t = 0;
  matrix_trace(2, a.data(), t);
  EXPECT_EQ(t, 6.0);
  // Q = [1 3; 2 5] as stored (not symmetric): w'Qw with w = (1, 2) = 1*7 + 2*12 = 31.
  const V w = {1, 2};
  quadratic_form(2, a.data(), w.data(), t);
  EXPECT_EQ(t, 31.0);
  // The mean is a division by the count: (0.1 + 0.2 + 0.4) / 3 in that order.
  const V x = {0.1, 0.2, 0.4};
  vector_mean(3, x.data(), t);
  EXPECT_EQ(t, ((0.1 + 0.2) + 0.4) / 3.0);
}

TEST(Products, AgainstHandWorkedValues) {
  // A is 3x2 column-major: [1 4; 2 5; 3 6].
  const V a = {1, 2, 3, 4, 5, 6};
  const V x = {1, 1, 1};
  V y(2);
  transpose_times_vector(3, 2, a.data(), x.data(), y.data());
  // These are the column sums of A: 1 + 2 + 3 = 6 and 4 + 5 + 6 = 15.
  EXPECT_EQ(y, (V{6, 15}));
  V c(4);
  gram(3, 2, a.data(), c.data());
  // A'A gives 1 + 4 + 9 = 14, 4 + 10 + 18 = 32 and 16 + 25 + 36 = 77. The result is written as a
  // full symmetric matrix.
  EXPECT_EQ(c, (V{14, 32, 32, 77}));
  const V v = {1, 2};
  outer_product_self(2, v.data(), c.data());
  EXPECT_EQ(c, (V{1, 2, 2, 4}));
  // [1 3; 2 4] * [5 7; 6 8] = [23 31; 34 46].
  const V p = {1, 2, 3, 4}, q = {5, 6, 7, 8};
  matrix_multiply_square(2, p.data(), q.data(), c.data());
  EXPECT_EQ(c, (V{23, 34, 31, 46}));
}

TEST(Products, LowerTimesVectorIgnoresTheUpperTriangleAndWorksInPlace) {
  V l = {1, 2, 3, kNaN, 4, 5, kNaN, kNaN, 6};
  V x = {1, 1, 1}, y(3);
  lower_times_vector(3, l.data(), x.data(), y.data());
  // The lower triangle [1 0 0; 2 4 0; 3 5 6] times (1, 1, 1) gives 1, 6 and 14. The in-place call
  // that follows must match, even though it overwrites x while reading it.
  EXPECT_EQ(y, (V{1, 6, 14}));
  lower_times_vector(3, l.data(), x.data(), x.data());
  EXPECT_EQ(x, y);
}

TEST(Products, EigenRebuild) {
  const V identity = {1, 0, 0, 1};
  const V d = {2, 3};
  V t(4), c(4);
  eigen_rebuild(2, identity.data(), d.data(), t.data(), c.data());
  EXPECT_EQ(c, (V{2, 0, 0, 3}));
  // Rotation by 45 degrees: V diag(1, 3) V' = [2 -1; -1 2].
  const double h = std::sqrt(0.5);
  const V rot = {h, h, -h, h};
  const V d2 = {1, 3};
  eigen_rebuild(2, rot.data(), d2.data(), t.data(), c.data());
  // A tolerance is used because h * h only rounds to 0.5.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(c[k], (V{2, -1, -1, 2})[k], 1e-15);
  const V zero = {0, 0};
  eigen_rebuild(2, rot.data(), zero.data(), t.data(), c.data());
  // Zero eigenvalues must give exact zeros with no rounding residue.
  EXPECT_EQ(c, V(4, 0.0));
}

// BLAS ends the process on a leading dimension of 0, so every BLAS-backed
// routine must return before BLAS on an empty dimension; two negative sizes
// must not multiply into a positive count.
TEST(Products, EmptyDimensionsNeverReachBlas) {
  V a(4, 2.0), x(4, 1.0), y(4, -1.0), c(4, -1.0), t(4, -1.0);
  transpose_times_vector(0, 2, a.data(), x.data(), y.data());
  // With no rows, A'x is the empty sum, so only y's first 2 entries become 0.
  EXPECT_EQ(y, (V{0.0, 0.0, -1.0, -1.0}));  // no observation: the empty sums
  y.assign(4, -1.0);
  transpose_times_vector(2, 0, a.data(), x.data(), y.data());
  lower_times_vector(0, a.data(), x.data(), y.data());
  EXPECT_EQ(y, V(4, -1.0));
  outer_product_self(0, x.data(), c.data());
  matrix_multiply_square(0, a.data(), a.data(), c.data());
  // With 0 columns the Gram matrix is 0-by-0, so c keeps its -1 preset.
  gram(3, 0, a.data(), c.data());
  eigen_rebuild(0, a.data(), x.data(), t.data(), c.data());
  EXPECT_EQ(c, V(4, -1.0));
  gram(0, 2, a.data(), c.data());
  // With 0 rows and 2 columns, the 2-by-2 Gram matrix is all empty sums, which are zeros.
  EXPECT_EQ(c, V(4, 0.0));

  V one(1, 5.0), out(1, -1.0);
  // -2 times -3 would be a count of 6, which would overrun these one-entry buffers.
  matrix_copy(-2, -3, one.data(), out.data());
  matrix_scale(-2, -3, out.data(), 2.0);
  matrix_scale_copy(-2, -3, one.data(), 2.0, out.data());
  EXPECT_EQ(out, V(1, -1.0));
  double m = 7.0;
  // With no entries vector_min writes nothing, and m keeps 7.
  vector_min(0, one.data(), m);
  EXPECT_EQ(m, 7.0);
}

TEST(IndexOperations, SubmatrixScatterPermutes) {
  const V s = {11, 21, 12, 22};  // S(1,1), S(2,1), S(1,2), S(2,2)
  const int idx[2] = {2, 1};
  V a(4, 0.0);
  int info = 9;
  submatrix_scatter(2, s.data(), 2, idx, a.data(), info);
  EXPECT_EQ(info, 0);
  // A(2,2)=S11, A(1,2)=S21, A(2,1)=S12, A(1,1)=S22.
  EXPECT_EQ(a, (V{22, 12, 21, 11}));
}

// With order 2, index 3 is out of range. The earlier index 1 has already written A(1,1) = S(1,1) =
// 11 when the call stops with -2.
TEST(IndexOperations, SubmatrixScatterStopsAtTheFirstIndexBeyondK) {
  const V s = {11, 21, 12, 22};
  const int idx[2] = {1, 3};
  V a(4, 0.0);
  int info = 0;
  submatrix_scatter(2, s.data(), 2, idx, a.data(), info);
  EXPECT_EQ(info, -2);
  EXPECT_EQ(a, (V{11, 0, 0, 0}));
  V b(1, 5.0);
  // With the order argument cut to 1 the call is refused before any write. The one-entry b keeps
  // 5.
  submatrix_scatter(2, s.data(), 1, idx, b.data(), info);
  EXPECT_EQ(info, -2);
  EXPECT_EQ(b, V(1, 5.0));
}

TEST(IndexOperations, CopyBlockBoundsAndEmptyBlocks) {
  const V a = {1, 2, 3, 4, 5, 6};  // 3x2
  const struct {
    int m, n, ra, ca, rb, cb, info;
  } kCases[] = {
      {2, 2, 2, 1, 1, 1, 0},   // rows 2..3 of A into B(1..2, 1..2)
      {2, 2, 3, 1, 1, 1, -2},  // past the last row of A
      {1, 2, 1, 2, 1, 1, -2},  // past the last column of A
      {2, 1, 1, 1, 2, 1, -2},  // past the last row of B
      {1, 1, 1, 1, 1, 3, -2},  // past the last column of B
      {0, 2, 1, 1, 1, 1, 0},   // empty block
  };
  for (const auto& c : kCases) {
    V b(4, -1.0);
    int info = 9;
    matrix_copy_block(c.m, c.n, 3, 2, a.data(), c.ra, c.ca, 2, 2, b.data(), c.rb, c.cb, info);
    EXPECT_EQ(info, c.info);
    // Failed copies and empty blocks must leave B at its -1 preset.
    if (c.info != 0 || c.m == 0) {
      EXPECT_EQ(b, V(4, -1.0));
    }
  }
  V b(4, -1.0);
  int info = 9;
  // Rows 2 to 3 and columns 1 to 2 of A are copied into B starting at (1,1). That gives columns
  // (2, 3) and (5, 6).
  matrix_copy_block(2, 2, 3, 2, a.data(), 2, 1, 2, 2, b.data(), 1, 1, info);
  EXPECT_EQ(b, (V{2, 3, 5, 6}));
}

TEST(IndexOperations, SetRowChecksTheRow) {
  V a(6, 0.0);  // 2x3
  const V x = {1, 2, 3};
  int info = 9;
  // A 2-row matrix rejects rows 0 and 3 and writes nothing.
  for (int k : {0, 3}) {
    matrix_set_row(2, 3, a.data(), x.data(), k, info);
    EXPECT_EQ(info, -2);
    EXPECT_EQ(a, V(6, 0.0));
  }
  // Setting a row of a matrix with zero columns succeeds.
  matrix_set_row(2, 0, a.data(), x.data(), 1, info);
  EXPECT_EQ(info, 0);
  matrix_set_row(2, 3, a.data(), x.data(), 2, info);
  EXPECT_EQ(info, 0);
  // Row 2 sits at offsets 1, 3 and 5 in the column-major 2-by-3 array.
  EXPECT_EQ(a, (V{0, 1, 0, 2, 0, 3}));
}

TEST(Copies, MatrixAddAndScale) {
  V a = {1, 2, 3, 4}, b = {10, 20, 30, 40};
  matrix_add(2, 2, a.data(), b.data(), a.data());
  EXPECT_EQ(a, (V{11, 22, 33, 44}));
  matrix_scale(2, 2, a.data(), 0.5);
  EXPECT_EQ(a, (V{5.5, 11, 16.5, 22}));
  V c(4, -1.0);
  matrix_copy(2, 2, a.data(), c.data());
  EXPECT_EQ(c, a);
  // A copy with 0 rows leaves c as it was.
  matrix_copy(0, 2, b.data(), c.data());
  EXPECT_EQ(c, a);
}

}  // namespace
