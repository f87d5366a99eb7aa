// Conditioning of a built problem's constraints: the rows come back of unit
// length, with what binds nothing or repeats another row gone, and admit
// exactly the points that the rows given admitted (judged on a grid of points
// in long double, with a margin that keeps rounding out of the verdict).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "analytics/allocation/qp_builders.h"

namespace zva::analytics {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  const char* name;
  int meq, mineq;
  std::vector<double> A;  // columns of 3 entries, equalities first
  std::vector<double> b;
  std::vector<double> lb, ub;
  int meq_out, mineq_out;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<double> kBox0 = {0, 0, 0}, kBox1 = {1, 1, 1};
const std::vector<double> kFreeLo = {-kInf, -kInf, -kInf}, kFreeUp = {kInf, kInf, kInf};

const Case kCases[] = {
    {"lengths_become_one", 1, 1, {2, 0, 0, 0, 3, 4}, {1, 3}, kFreeLo, kFreeUp, 1, 1},
    {"repeated_equality_at_another_length_goes", 2, 0, {1, 1, 1, 100, 100, 100}, {1, 100},
     kFreeLo, kFreeUp, 1, 0},
    {"negated_equality_goes", 2, 0, {1, 1, 1, -2, -2, -2}, {1, -2}, kFreeLo, kFreeUp, 1, 0},
    {"contradicting_equalities_stay", 2, 0, {1, 1, 1, 2, 2, 2}, {1, 4}, kFreeLo, kFreeUp, 2, 0},
    {"opposite_inequalities_become_an_equality", 0, 2, {1, 2, 0, -2, -4, 0}, {3, -6}, kFreeLo,
     kFreeUp, 1, 0},
    {"equality_and_opposite_pair_leave_one_equality", 1, 2, {1, 1, 1, 10, 10, 10, -3, -3, -3},
     {1, 10, -3}, kFreeLo, kFreeUp, 1, 0},
    {"a_range_stays", 0, 2, {1, 0, 0, -1, 0, 0}, {0.5, 0.5}, kFreeLo, kFreeUp, 0, 2},
    {"an_empty_range_stays", 0, 2, {1, 0, 0, -1, 0, 0}, {0.5, -1}, kFreeLo, kFreeUp, 0, 2},
    {"the_looser_of_two_parallel_inequalities_goes", 0, 2, {1, 1, 0, 3, 3, 0}, {6, 1.5},
     kFreeLo, kFreeUp, 0, 1},
    {"inequality_implied_by_an_equality_goes", 1, 1, {1, 1, 1, 2, 2, 2}, {1, 5}, kFreeLo, kFreeUp,
     1, 0},
    {"inequality_contradicting_an_equality_stays", 1, 1, {1, 1, 1, -1, -1, -1}, {1, -2}, kFreeLo,
     kFreeUp, 1, 1},
    {"infinite_floor_goes", 0, 1, {-1, -1, 0}, {kInf}, kFreeLo, kFreeUp, 0, 0},
    {"row_the_bounds_imply_goes", 0, 2, {1, 1, 1, 1, 1, 1}, {3, 2.5}, kBox0, kBox1, 0, 1},
    {"absent_bound_keeps_the_row", 0, 1, {-1, 0, 0}, {5}, {-kInf, 0, 0}, kBox1, 0, 1},
    // A row that no point meets stays for the solver to report, also when it
    // runs along a finite one.
    {"equality_with_an_infinite_side_stays", 2, 0, {1, 1, 1, 1, 1, 1}, {1, kInf}, kFreeLo, kFreeUp,
     2, 0},
    {"inequality_below_minus_infinity_stays", 1, 1, {1, 1, 0, 1, 1, 0}, {1, -kInf}, kFreeLo,
     kFreeUp, 1, 1},
    {"zero_rows_that_bind_nothing_go", 1, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 2}, kFreeLo,
     kFreeUp, 0, 0},
    {"zero_rows_that_cannot_hold_stay", 1, 1, {0, 0, 0, 0, 0, 0}, {1, -1}, kFreeLo, kFreeUp, 1,
     1},
};

// Whether x satisfies the rows (a_k'x - b_k within +-margin for equalities,
// at most -margin... +margin for inequalities); the margin is the grid's.
bool admits(int meq, int mineq, const std::vector<double>& A, const std::vector<double>& b,
            const std::vector<double>& x) {
  constexpr long double kMargin = 1e-12L;
  for (int k = 0; k < meq + mineq; ++k) {
    long double r = -static_cast<long double>(b[k]);
    for (int i = 0; i < 3; ++i) r += static_cast<long double>(A[3 * k + i]) * x[i];
    if (k < meq ? std::fabs(r) > kMargin : r > kMargin) return false;
  }
  return true;
}

class Conditioning : public ::testing::TestWithParam<Case> {};

TEST_P(Conditioning, KeepsThePointsAndDropsWhatBindsNothing) {
  const Case& c = GetParam();
  std::vector<double> A = c.A, b = c.b;
  int meq = c.meq, mineq = c.mineq;
  condition_constraints(3, meq, mineq, A.data(), b.data(), c.lb.data(), c.ub.data());
  EXPECT_EQ(meq, c.meq_out);
  EXPECT_EQ(mineq, c.mineq_out);
  for (int k = 0; k < meq + mineq; ++k) {
    const double length = std::hypot(A[3 * k], A[3 * k + 1], A[3 * k + 2]);
    if (length != 0.0) {
      EXPECT_NEAR(length, 1.0, 1e-15) << "row " << k;
    }
  }
  // Every point of a grid that meets all the equalities given lies on them,
  // so the grid holds points on both sides of every row here.
  const double values[] = {-1.0, 0.0, 0.5, 1.0, 1.5, 2.0, 3.0};
  for (double x1 : values) {
    for (double x2 : values) {
      for (double x3 : values) {
        const std::vector<double> x = {x1, x2, x3};
        bool inside = admits(c.meq, c.mineq, c.A, c.b, x);
        for (int i = 0; i < 3; ++i) inside = inside && c.lb[i] <= x[i] && x[i] <= c.ub[i];
        bool kept = admits(meq, mineq, A, b, x);
        for (int i = 0; i < 3; ++i) kept = kept && c.lb[i] <= x[i] && x[i] <= c.ub[i];
        EXPECT_EQ(kept, inside) << "x = (" << x1 << ", " << x2 << ", " << x3 << ")";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Conditioning, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zva::analytics
