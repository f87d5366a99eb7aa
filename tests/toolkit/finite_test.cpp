/*
 * Checks that finite_check sets info to kNotFinite when a NaN or an infinity lies in the part of a
 * column-major m-by-n matrix named by uplo ('A' whole, 'U' upper, 'L' lower, lower case accepted),
 * and to 0 otherwise. Entries outside the named triangle are never flagged, and empty or negative
 * sizes are accepted even with a null pointer.
 */
#include "toolkit/finite.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zva::toolkit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Subnormal and largest finite values sit in the test matrix so that finite extremes are shown to
// pass.
constexpr double kDenormal = std::numeric_limits<double>::denorm_min();
constexpr double kMax = std::numeric_limits<double>::max();

TEST(FiniteCheckTest, RefusesANonFiniteEntryInThePartNamed) {
  struct Case {
    const char* name;
    char uplo;
    int m, n;
    int row, col;  // 0-based position of the bad entry, -1 for none
    double bad;
    int info;
  };
  // A 3-by-3 matrix of ordinary and extreme finite values; each case puts one
  // bad value at (row, col).
  const Case kCases[] = {
      {"finite extremes pass", 'A', 3, 3, -1, -1, 0.0, 0},
      {"NaN on the diagonal, whole", 'A', 3, 3, 1, 1, kNaN, kNotFinite},
      {"+inf in the last entry, whole", 'A', 3, 3, 2, 2, kInf, kNotFinite},
      {"-inf in the first entry, whole", 'A', 3, 3, 0, 0, -kInf, kNotFinite},
      {"NaN above the diagonal, upper", 'U', 3, 3, 0, 2, kNaN, kNotFinite},
      {"NaN on the diagonal, upper", 'U', 3, 3, 2, 2, kNaN, kNotFinite},
      {"NaN below the diagonal, upper: not read", 'U', 3, 3, 2, 0, kNaN, 0},
      {"inf below the diagonal, lower", 'L', 3, 3, 2, 1, kInf, kNotFinite},
      {"NaN on the diagonal, lower", 'l', 3, 3, 0, 0, kNaN, kNotFinite},
      {"NaN above the diagonal, lower: not read", 'L', 3, 3, 1, 2, kNaN, 0},
      {"NaN in the last column of a wide matrix", 'A', 2, 3, 1, 2, kNaN, kNotFinite},
      {"NaN below the triangle of a tall matrix, upper: not read", 'U', 3, 2, 2, 1, kNaN, 0},
      {"NaN in the last row of a tall matrix, lower", 'L', 3, 2, 2, 1, kNaN, kNotFinite},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Nine values fill the 3-by-3 case; resize keeps the first six for the 2-by-3 and 3-by-2
    // cases, and row + m * col addresses column-major storage, e.g. (1, 2) of the wide matrix is
    // entry 1 + 2 * 2 = 5, its last.
    std::vector<double> A{1.0, -0.0, kDenormal, -kMax, 1e308, -1e-300, 0.5, 2.0, kMax};
    A.resize(static_cast<std::size_t>(c.m) * c.n);
    if (c.row >= 0) A[c.row + c.m * c.col] = c.bad;
    // A start value of -99 matches no expected result, so a call that leaves info unset fails.
    int info = -99;
    finite_check(c.uplo, c.m, c.n, A.data(), info);
    EXPECT_EQ(info, c.info);
  }
}

TEST(FiniteCheckTest, EmptyMatrixIsNotRead) {
  // Zero or negative dimensions with a null pointer: the call must return 0 before touching A.
  for (const auto& [m, n] : {std::pair{0, 3}, {3, 0}, {-1, 2}, {2, -5}}) {
    int info = -99;
    finite_check('A', m, n, nullptr, info);
    EXPECT_EQ(info, 0) << m << " x " << n;
  }
}

}  // namespace
}  // namespace zva::toolkit
