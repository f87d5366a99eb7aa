// Triangles, blocks, gathers, scatters and segments: positions at, below and
// past the ends (including starts near INT_MAX that would wrap in 32 bits),
// errors that write nothing, index-list errors that keep what was written
// before, and a diagonal matrix built over scratch holding NaN.
#include "toolkit/blocks.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace zva::toolkit;
using V = std::vector<double>;
using I = std::vector<int>;
// NaN goes into entries a routine must not read. A vector holding NaN never compares equal under
// EXPECT_EQ, so any such read that reaches the output fails the test.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Triangles, CopiesReadOnlyTheirTriangle) {
  // 3-by-3, column-major; the triangle not read holds NaN.
  const V lower = {1, 2, 3, kNaN, 4, 5, kNaN, kNaN, 6};
  // This is the same matrix as lower, stored column-major with NaN below the diagonal. Column 1 is
  // (1, NaN, NaN), column 2 is (2, 4, NaN) and column 3 is (3, 5, 6).
  const V upper = {1, kNaN, kNaN, 2, 4, kNaN, 3, 5, 6};
  V b(9, -1.0);
  symmetric_from_lower(3, lower.data(), b.data());
  EXPECT_EQ(b, (V{1, 2, 3, 2, 4, 5, 3, 5, 6}));
  b.assign(9, -1.0);
  symmetric_from_upper(3, upper.data(), b.data());
  EXPECT_EQ(b, (V{1, 2, 3, 2, 4, 5, 3, 5, 6}));
  // The output is preset to NaN so upper_triangle has to write explicit zeros below the diagonal
  // rather than leave the scratch as it is.
  b.assign(9, kNaN);
  upper_triangle(3, upper.data(), b.data());
  EXPECT_EQ(b, (V{1, 0, 0, 2, 4, 0, 3, 5, 6}));
  V d(3, -1.0);
  // The diagonal sits at offsets 0, 4 and 8 of a 3-by-3 column-major array, giving 1, 4 and 6 from
  // upper.
  matrix_diagonal(3, upper.data(), d.data());
  EXPECT_EQ(d, (V{1, 4, 6}));
  b.assign(9, -1.0);
  // Orders 0 and -1 must make every routine return without touching b. That includes
  // diagonal_matrix, which would otherwise write d's entries and zeros.
  for (int n : {0, -1}) {
    symmetric_from_lower(n, lower.data(), b.data());
    symmetric_from_upper(n, upper.data(), b.data());
    upper_triangle(n, upper.data(), b.data());
    matrix_diagonal(n, upper.data(), b.data());
    diagonal_matrix(n, d.data(), b.data());
  }
  EXPECT_EQ(b, V(9, -1.0));
}

TEST(Triangles, DiagonalMatrixStoresZerosOverAnyScratch) {
  // Scaling by 0.0 would keep NaN from NaN and inf, and turn -5 into -0.0.
  V D = {kNaN, kInf, -5.0, -kInf};
  const V d = {2.0, 3.0};
  diagonal_matrix(2, d.data(), D.data());
  EXPECT_EQ(D, (V{2, 0, 0, 3}));
  // Both off-diagonal zeros must be +0.0. This rules out getting them by multiplying the scratch
  // by zero.
  EXPECT_FALSE(std::signbit(D[1]) || std::signbit(D[2]));
}

TEST(Triangles, TransposeHasLeadingDimensionN) {
  // 2-by-3 with rows (1, 2, 3) and (4, 5, 6).
  const V a = {1, 4, 2, 5, 3, 6};
  V b(6, -1.0);
  // The 3-by-2 result has leading dimension 3, so its first column (1, 2, 3) is the first row of
  // a.
  transpose(2, 3, a.data(), b.data());
  EXPECT_EQ(b, (V{1, 2, 3, 4, 5, 6}));
  b.assign(6, -1.0);
  transpose(0, 3, a.data(), b.data());
  // Two negative sizes must not be multiplied into a positive count of 6.
  transpose(-2, -3, a.data(), b.data());
  EXPECT_EQ(b, V(6, -1.0));
}

TEST(RowsAndColumns, PositionsAtAndPastTheEnds) {
  // 2-by-3 with columns (1, 2), (3, 4), (5, 6).
  const V a = {1, 2, 3, 4, 5, 6};
  const struct {
    int k, column_info, row_info;
  } kCases[] = {{INT_MIN, -2, -2}, {0, -2, -2}, {1, 0, 0},        {2, 0, 0},
                {3, 0, -2},        {4, -2, -2}, {INT_MAX, -2, -2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.k);
    V column(2, -1.0), row(3, -1.0);
    int info = 99;
    matrix_get_column(2, 3, a.data(), c.k, column.data(), info);
    EXPECT_EQ(info, c.column_info);
    EXPECT_EQ(column,
              c.column_info == 0 ? (V{a[2 * (c.k - 1)], a[2 * (c.k - 1) + 1]}) : V(2, -1.0));
    V target = a;
    const V x = {-8, -9};
    // set_column works on a copy, so a rejected k can be checked to leave every entry of the
    // target unchanged.
    matrix_set_column(2, 3, target.data(), x.data(), c.k, info);
    EXPECT_EQ(info, c.column_info);
    if (c.column_info == 0) {
      V expected = a;
      expected[2 * (c.k - 1)] = -8;
      expected[2 * (c.k - 1) + 1] = -9;
      EXPECT_EQ(target, expected);
    } else {
      EXPECT_EQ(target, a);
    }
    matrix_get_row(2, 3, a.data(), c.k, row.data(), info);
    EXPECT_EQ(info, c.row_info);
    // Row k is read with stride 2, the leading dimension. For k = 2 that is a[1], a[3] and a[5],
    // which hold 2, 4 and 6.
    EXPECT_EQ(row, c.row_info == 0 ? (V{a[c.k - 1], a[c.k + 1], a[c.k + 3]}) : V(3, -1.0));
  }
}

TEST(Blocks, GetBlockRanges) {
  // 3-by-3 holding 1..9 column by column.
  const V a = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const struct {
    const char* name;
    int rows, cols, r0, c0, info;
    V b;  // the written part of a 9-entry buffer preset to -1
  } kCases[] = {
      {"whole matrix", 3, 3, 1, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"lower right corner", 2, 2, 2, 2, 0, {5, 6, 8, 9}},
      {"last row", 1, 3, 3, 1, 0, {3, 6, 9}},
      {"rows past the end", 3, 1, 2, 1, -2, {}},
      {"columns past the end", 1, 2, 1, 3, -2, {}},
      {"row start 0", 1, 1, 0, 1, -2, {}},
      {"column start 0", 1, 1, 1, 0, -2, {}},
      {"start near INT_MAX", 2, 1, INT_MAX, 1, -2, {}},
      {"no rows", 0, 3, 1, 1, 0, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    V b(9, -1.0);
    int info = 99;
    // The block is written packed, with leading dimension rows. The lower right corner therefore
    // fills b[0..3] with 5, 6, 8 and 9.
    matrix_get_block(3, 3, a.data(), c.rows, c.cols, c.r0, c.c0, b.data(), info);
    EXPECT_EQ(info, c.info);
    V expected = c.b;
    // Padding the expected values with -1 checks that nothing is written past the block.
    expected.resize(9, -1.0);
    EXPECT_EQ(b, expected);
  }
}

TEST(IndexLists, SubmatrixGather) {
  // 3-by-3 holding 11, 21, 31, 12, ... (row digit then column digit).
  const V a = {11, 21, 31, 12, 22, 32, 13, 23, 33};
  const struct {
    const char* name;
    int k, n;
    I idx;
    int info;
    V s;  // the written part of a 4-entry buffer preset to -1
  } kCases[] = {
      {"reversed pair", 3, 2, {3, 1}, 0, {33, 13, 31, 11}},
      {"repeated index", 3, 2, {2, 2}, 0, {22, 22, 22, 22}},
      {"second index past k", 3, 2, {1, 4}, -2, {11}},
      {"first index past k", 3, 2, {4, 1}, -2, {}},
      {"index 0", 3, 2, {2, 0}, -2, {22}},
      {"k below n", 1, 2, {1, 1}, -2, {}},
      {"empty list", 3, 0, {}, 0, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    V s(4, -1.0);
    int info = 99;
    submatrix_gather(c.k, a.data(), c.n, c.idx.data(), s.data(), info);
    EXPECT_EQ(info, c.info);
    V expected = c.s;
    expected.resize(4, -1.0);
    EXPECT_EQ(s, expected);
  }
}

TEST(IndexLists, VectorAndColumnGathers) {
  const V x = {10, 20, 30};
  // The same list gathers entries of x and columns of the 2-by-3 matrix A.
  const V a = {1, 2, 3, 4, 5, 6};
  const struct {
    const char* name;
    I idx;
    int info;
    V y;  // entries of x written into a 3-entry buffer preset to -1
  } kCases[] = {
      {"reordered", {3, 1}, 0, {30, 10}},  {"all, repeated", {2, 2, 2}, 0, {20, 20, 20}},
      {"index past the end", {4}, -1, {}}, {"bad index after good ones", {1, 2, 9}, -1, {10, 20}},
      {"index 0", {2, 0}, -1, {20}},       {"more indices than entries", {1, 1, 1, 1}, -1, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const int k = static_cast<int>(c.idx.size());
    V y(4, -1.0);
    int info = 99;
    vector_gather(3, x.data(), k, c.idx.data(), y.data(), info);
    EXPECT_EQ(info, c.info);
    V expected = c.y;
    expected.resize(4, -1.0);
    EXPECT_EQ(y, expected);
    V b(8, -1.0);
    info = 99;
    // The same list picks whole columns of A. Each gathered value of x divided by 10 recovers its
    // index, which rebuilds the expected columns below.
    matrix_gather_columns(2, 3, a.data(), k, c.idx.data(), b.data(), info);
    EXPECT_EQ(info, c.info);
    V columns(8, -1.0);
    for (std::size_t i = 0; i < c.y.size(); ++i) {
      const int j = static_cast<int>(c.y[i] / 10);
      columns[2 * i] = a[2 * (j - 1)];
      columns[2 * i + 1] = a[2 * (j - 1) + 1];
    }
    EXPECT_EQ(b, columns);
  }
}

TEST(IndexLists, VectorScatter) {
  const V x = {1, 2, 3};
  const struct {
    const char* name;
    I idx;
    int info;
    V y;
  } kCases[] = {
      {"permutation", {3, 1, 2}, 0, {2, 3, 1}},
      {"repeated index keeps the later value", {2, 2, 1}, 0, {3, 2, -1}},
      {"index past the end after a good one", {1, 4, 2}, -1, {1, -1, -1}},
      {"index 0", {0, 1, 1}, -1, {-1, -1, -1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    V y(3, -1.0);
    int info = 99;
    vector_scatter(3, x.data(), 3, c.idx.data(), y.data(), info);
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(y, c.y);
  }
  // More indices than y has entries: rejected before anything is written.
  const I idx = {1, 1, 1};
  V y(2, -1.0);
  int info = 99;
  vector_scatter(3, x.data(), 2, idx.data(), y.data(), info);
  EXPECT_EQ(info, -2);
  EXPECT_EQ(y, V(2, -1.0));
}

TEST(Segments, StartsAndLengthsAtAndPastTheEnd) {
  const V x = {1, 2, 3, 4};
  const struct {
    int start, len, info;
  } kCases[] = {{4, 1, 0},  {3, 2, 0},        {4, 2, -2},       {5, 1, -2}, {1, 4, 0}, {1, 5, -2},
                {0, 1, -2}, {INT_MAX, 2, -2}, {INT_MIN, 2, -2}, {2, 0, 0},  {5, 0, 0}, {3, -1, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " len " << c.len);
    // copies is true only when something should be written. Every other outcome is expected to
    // leave the preset -1 in place.
    const bool copies = c.info == 0 && c.len > 0;
    // Get: y(i) := x(start+i-1).
    V y(4, -1.0);
    int info = 99;
    vector_get_segment(4, x.data(), c.start, c.len, y.data(), info);
    EXPECT_EQ(info, c.info);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(y[i], copies && i < c.len ? x[c.start - 1 + i] : -1.0);
    }
    // Set: target(start+i-1) := x(i).
    V target(4, -1.0);
    info = 99;
    vector_set_segment(c.len, x.data(), 4, c.start, target.data(), info);
    EXPECT_EQ(info, c.info);
    for (int i = 0; i < 4; ++i) {
      // This is computed in long long because start - 1 overflows int when start is INT_MIN.
      const long long offset = i - (static_cast<long long>(c.start) - 1);
      EXPECT_EQ(target[i], copies && offset >= 0 && offset < c.len ? x[offset] : -1.0);
    }
    // Copy with the range on either side.
    for (bool source_side : {true, false}) {
      V z(4, -1.0);
      info = 99;
      if (source_side) {
        vector_copy_segment(c.len, 4, x.data(), c.start, 4, z.data(), 1, info);
      } else {
        vector_copy_segment(c.len, 4, x.data(), 1, 4, z.data(), c.start, info);
      }
      EXPECT_EQ(info, c.info);
      // For successful copies this loop checks only info. The exact result of one copy is checked
      // after the loop.
      if (!copies) {
        EXPECT_EQ(z, V(4, -1.0));
      }
    }
  }
  V z(4, -1.0);
  int info = 99;
  // Two entries from x starting at position 3 go into z starting at position 2. That sets z(2) = 3
  // and z(3) = 4.
  vector_copy_segment(2, 4, x.data(), 3, 4, z.data(), 2, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(z, (V{-1, 3, 4, -1}));
}

}  // namespace
