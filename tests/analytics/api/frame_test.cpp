// The frame's helpers: status mapping and the row-major <-> column-major turns.
#include "analytics/api/frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "zva_mirabo.h"

namespace {

using namespace zva::api;

TEST(StatusFromInfo, MapsSignToStatus) {
  const struct {
    int info;
    std::int32_t status;
  } kCases[] = {{0, 0}, {-1, 5}, {-103, 5}, {INT32_MIN, 5}, {1, 6}, {5, 6}, {INT32_MAX, 6}};
  for (const auto& c : kCases) EXPECT_EQ(status_from_info(c.info), c.status) << c.info;
}

// Row-major r x c with entry (i, j) = 100 i + j, so a swapped index shows.
std::vector<double> row_major(int r, int c) {
  std::vector<double> m(static_cast<size_t>(r) * c);
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < c; ++j) m[i * c + j] = 100.0 * i + j;
  return m;
}

TEST(MatrixTurns, ColumnMajorCopyThenRowMajorRestoresTheMatrix) {
  const struct {
    int rows, cols;
  } kShapes[] = {{1, 1}, {1, 5}, {5, 1}, {3, 3}, {2, 7}, {7, 2}, {4, 6}, {13, 17}};
  for (const auto& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.rows << "x" << s.cols);
    const std::vector<double> src = row_major(s.rows, s.cols);
    std::vector<double> cm(src.size(), -1.0);
    to_column_major_copy(src.data(), s.rows, s.cols, cm.data());
    for (int i = 0; i < s.rows; ++i)
      for (int j = 0; j < s.cols; ++j) EXPECT_EQ(cm[i + j * s.rows], 100.0 * i + j);
    std::vector<double> back = cm;
    to_row_major_in_place(back.data(), s.cols, s.rows);
    EXPECT_EQ(back, src);
    std::vector<double> cycles = cm;
    to_row_major_by_cycles(cycles.data(), s.cols, s.rows);
    EXPECT_EQ(cycles, src);
  }
}

TEST(MatrixTurns, EmptyShapesTouchNothing) {
  std::vector<double> m = {1, 2, 3};
  std::vector<double> dst = {7, 7, 7};
  to_column_major_copy(m.data(), 0, 3, dst.data());
  to_column_major_copy(m.data(), 3, -1, dst.data());
  EXPECT_EQ(dst, (std::vector<double>{7, 7, 7}));
  to_row_major_in_place(m.data(), 3, 0);
  to_row_major_in_place(m.data(), -1, 3);
  EXPECT_EQ(m, (std::vector<double>{1, 2, 3}));
}

TEST(FirstFailure, ReturnsTheEarliestFailedCheck) {
  EXPECT_EQ(first_failure({{false, 301}, {false, 302}}), 0);
  EXPECT_EQ(first_failure({{false, 301}, {true, 304}, {true, 302}}), 304);
}

// A model failure keeps its own info and maps to status 5 through the export:
// a base price below the floor stops the returns model with -103.
TEST(StatusMapping, ModelFailureReachesTheCallerWithItsInfo) {
  const double prices[4] = {1e-31, 1.0, 2.0, 1.0};  // 2 x 2, row-major
  const int32_t T = 2, N = 2, L = 1;
  double out[2] = {9, 9};
  int32_t info = 0;
  EXPECT_EQ(ZVAmodelingReturns(&T, &N, prices, &L, out, &info), ZVA_STATUS_MODEL_FAILURE);
  EXPECT_EQ(info, -103);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
}

}  // namespace
