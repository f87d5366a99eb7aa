// The frame's helpers: status mapping and the row-major <-> column-major turns.
#include "analytics/api/frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zva_mirabo.h"

namespace {

using namespace zva::api;

// The sign of info decides the status: 0 gives 0, every negative value gives 5, and every positive
// value gives 6. INT32_MIN and INT32_MAX check the extremes.
TEST(StatusFromInfo, MapsSignToStatus) {
  const struct {
    int info;
    std::int32_t status;
  } kCases[] = {{0, 0}, {-1, 5}, {-103, 5}, {INT32_MIN, 5}, {1, 6}, {5, 6}, {INT32_MAX, 6}};
  for (const auto& c : kCases) EXPECT_EQ(status_from_info(c.info), c.status) << c.info;
}

// Row-major r x c with entry (i, j) = 100 i + j, so a swapped index shows.
std::vector<double> row_major(int r, int c) {
  // The size is formed in size_t before the product, so r * c is not computed in int.
  std::vector<double> m(static_cast<size_t>(r) * c);
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < c; ++j) m[i * c + j] = 100.0 * i + j;
  return m;
}

// The shapes cover 1 x 1, row and column vectors, and square and non-square matrices, so a swapped
// rows/cols argument fails somewhere.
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
    // Both in-place turns take the column-major buffer with the column count first, and each must
    // give back src exactly.
    to_row_major_in_place(back.data(), s.cols, s.rows);
    EXPECT_EQ(back, src);
    std::vector<double> cycles = cm;
    to_row_major_by_cycles(cycles.data(), s.cols, s.rows);
    EXPECT_EQ(cycles, src);
  }
}

// A zero or negative dimension means an empty matrix: nothing is read or written, so dst and m
// keep their values.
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

// A pair whose flag is true is a failed check. The first such pair in list order wins, even over a
// smaller code after it, and no failure gives 0.
TEST(FirstFailure, ReturnsTheEarliestFailedCheck) {
  EXPECT_EQ(first_failure({{false, 301}, {false, 302}}), 0);
  EXPECT_EQ(first_failure({{false, 301}, {true, 304}, {true, 302}}), 304);
}

// A model failure keeps its own info and maps to status 5 through the export:
// a base price below the floor stops the returns model with -103.
TEST(StatusMapping, ModelFailureReachesTheCallerWithItsInfo) {
  // The base price is 1e-31. With T = 2, N = 2 and L = 1, the output is (2 - 1) x 2 = 2 doubles,
  // both zeroed after the model fails.
  const double prices[4] = {1e-31, 1.0, 2.0, 1.0};  // 2 x 2, row-major
  const int32_t T = 2, N = 2, L = 1;
  double out[2] = {9, 9};
  int32_t info = 0;
  EXPECT_EQ(ZVAmodelingReturns(&T, &N, prices, &L, out, &info), ZVA_STATUS_MODEL_FAILURE);
  EXPECT_EQ(info, -103);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
}

// The first failed check in the list, 303, decides the call. The element-test callback is skipped,
// the six doubles of the 2 x 3 output are zeroed and the seventh kept, and workspaces and copies
// are refused. finish returns 303, ignoring the model info -7 and leaving info at 0.
TEST(ExportCall, RejectedCallZeroesAndDoesNothingElse) {
  std::vector<double> out(7, 9.0);
  std::int32_t info = 42;
  bool element_tests_ran = false;
  ExportCall call(
      {{false, 301}, {true, 303}, {true, 302}},
      [&] {
        element_tests_ran = true;
        return 304;
      },
      Output::matrix_of(out.data(), 2, 3), &info);
  EXPECT_FALSE(call.ready());
  EXPECT_FALSE(element_tests_ran);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 0, 0, 0, 9}));
  bool queried = false;
  call.workspaces_of([&](std::int64_t& iw, std::int64_t& rw) { queried = true, iw = rw = 1; });
  EXPECT_FALSE(queried);
  EXPECT_EQ(call.real_work(), nullptr);
  const double src[2] = {1, 2};
  EXPECT_EQ(call.column_major(src, 1, 2), nullptr);
  EXPECT_EQ(call.finish(-7), 303);
  EXPECT_EQ(info, 0);
}

// With every check passing, the element-test callback runs. Its 308 makes the call not ready,
// zeroes the scalar output, and is what finish returns regardless of the info passed.
TEST(ExportCall, ElementTestsRunOnlyAfterTheChecksPass) {
  double out = 9.0;
  std::int32_t info = 42;
  ExportCall call(
      {{false, 301}}, [] { return 308; }, Output::scalar(&out), &info);
  EXPECT_FALSE(call.ready());
  EXPECT_EQ(out, 0.0);
  EXPECT_EQ(call.finish(0), 308);
}

// An output with a negative dimension is left as it was, yet info is still reset to 0.
TEST(ExportCall, NegativeExtentIsNotZeroed) {
  std::vector<double> out(3, 9.0);
  std::int32_t info = 42;
  ExportCall call({{true, 304}}, Output::matrix_of(out.data(), -1, 3), &info);
  EXPECT_EQ(out, (std::vector<double>(3, 9.0)));
  EXPECT_EQ(info, 0);
}

// Any number of inputs get their own copies, all freed by the call (the
// sanitizer build reports a leak otherwise).
TEST(ExportCall, ManyCopiesThenRowMajorOutputAndStatus) {
  std::vector<double> out(6, 9.0);
  std::int32_t info = 42;
  ExportCall call({{false, 301}}, Output::matrix_of(out.data(), 2, 3), &info);
  ASSERT_TRUE(call.ready());
  // workspaces(4, 0) must still give non-null integer and real work areas, even with a real count
  // of 0, as the asserts below require.
  call.workspaces(4, 0);
  ASSERT_TRUE(call.ready());
  ASSERT_NE(call.int_work(), nullptr);
  ASSERT_NE(call.real_work(), nullptr);
  std::vector<const double*> copies;
  std::vector<std::vector<double>> sources;
  for (int k = 0; k < 6; ++k) sources.push_back(row_major(2 + k, 3));
  // Copy k is a (2 + k) x 3 input turned column-major, so each copy has its own shape.
  for (int k = 0; k < 6; ++k) copies.push_back(call.column_major(sources[k].data(), 2 + k, 3));
  for (int k = 0; k < 6; ++k) {
    ASSERT_NE(copies[k], nullptr);
    for (int i = 0; i < 2 + k; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_EQ(copies[k][i + j * (2 + k)], 100.0 * i + j);
    }
  }
  // The model writes column-major; finish turns it to row-major.
  for (int i = 0; i < 2; ++i) {
    // Writes the model's column-major layout into the caller's buffer. finish with info 3 turns it
    // row-major, returns the warning status and stores 3 in info.
    for (int j = 0; j < 3; ++j) out[i + 2 * j] = 100.0 * i + j;
  }
  EXPECT_EQ(call.finish(3), ZVA_STATUS_MODEL_WARNING);
  EXPECT_EQ(info, 3);
  EXPECT_EQ(out, row_major(2, 3));
}

TEST(ExportCall, CountsBeyondTheCoreGiveStatus2AndStopTheCall) {
  struct Case {
    const char* name;
    std::int64_t int_count, real_count, copy_cols;
    bool in_place;  // the input read in place instead of copied
  };
  // Counts of 2^31 integers, 2^32 reals or 1 x 2^31 elements, and any negative dimension, are
  // refused before allocation. The call is then not ready, finish returns the out-of-memory
  // status, and output and info read 0.
  const Case kCases[] = {
      {"integer workspace of 2^31", std::int64_t{1} << 31, 0, 1, false},
      {"real workspace of 2^32", 0, std::int64_t{1} << 32, 1, false},
      {"copy of 2^31 elements", 0, 0, std::int64_t{1} << 31, false},
      {"copy with a negative dimension", 0, 0, -1, false},
      {"input of 2^31 elements read in place", 0, 0, std::int64_t{1} << 31, true},
      {"input read in place with a negative dimension", 0, 0, -1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    double out = 9.0;
    std::int32_t info = 42;
    ExportCall call({{false, 301}}, Output::scalar(&out), &info);
    call.workspaces(c.int_count, c.real_count);
    const double src = 1.0;  // never read: the count is refused first
    EXPECT_EQ(
        c.in_place ? call.in_place(&src, 1, c.copy_cols) : call.column_major(&src, 1, c.copy_cols),
        nullptr);
    EXPECT_FALSE(call.ready());
    EXPECT_EQ(call.finish(0), ZVA_STATUS_OUT_OF_MEMORY);
    EXPECT_EQ(out, 0.0);
    EXPECT_EQ(info, 0);
  }
}

TEST(ExportCall, AnInputReadInPlaceIsTheCallersOwn) {
  double out = 9.0;
  std::int32_t info = 42;
  ExportCall call({{false, 301}}, Output::rows_of(&out, 1, 1), &info);
  const double src[6] = {1, 2, 3, 4, 5, 6};
  // in_place hands back the caller's own pointer with no copy, and the call stays ready.
  EXPECT_EQ(call.in_place(src, 2, 3), src);
  EXPECT_TRUE(call.ready());
  // rows_of marks the output as already row-major, so finish leaves the 7.0 written here
  // untouched.
  out = 7.0;  // a row-major output is not turned back
  EXPECT_EQ(call.finish(0), ZVA_STATUS_OK);
  EXPECT_EQ(out, 7.0);
}

}  // namespace
