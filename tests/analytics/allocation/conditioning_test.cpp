// Conditioning of a built problem's constraints: the rows come back of unit
// length, with what binds nothing or repeats another row gone, and admit
// exactly the points that the rows given admitted (judged on a grid of points
// in long double, with a margin that keeps rounding out of the verdict).
// Then the equalities that depend on others: a budget beside one row per
// sector, at sizes where the rounding of the dependence grows, goes when its
// right-hand side agrees, and the set is refused when it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "analytics/allocation/row_conditioning.h"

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

// Equalities of n assets in sectors (asset i in sector i % sectors, each with
// a weight from a benchmark that sums to 1), with or without the budget row
// (first, with its right-hand side 1 + budget_offset), then two inequalities
// that must follow the kept equalities unchanged.
struct DependenceCase {
  const char* name;
  int n, sectors;
  bool budget;
  double budget_offset;
  int repeats;  // the first sector row given again, times 3, this many times
  bool consistent;
  int meq_out;
};

void PrintTo(const DependenceCase& c, std::ostream* os) { *os << c.name; }

const DependenceCase kDependenceCases[] = {
    {"sectors_alone_stay", 40, 12, false, 0.0, 0, true, 12},
    {"budget_beside_sectors_goes", 49, 12, true, 0.0, 0, true, 12},
    {"budget_beside_sectors_at_300_goes", 300, 15, true, 0.0, 0, true, 15},
    {"budget_beside_sectors_at_500_goes", 500, 10, true, 0.0, 0, true, 10},
    {"a_rounding_gap_in_the_budget_goes", 300, 13, true, 1e-13, 0, true, 13},
    {"a_contradicting_budget_is_refused", 300, 13, true, 1e-6, 0, false, 14},
    {"repeats_of_a_sector_go", 60, 10, true, 0.0, 3, true, 10},
    {"four_assets_two_sectors_and_the_budget", 4, 2, true, 0.0, 0, true, 2},
};

class Dependence : public ::testing::TestWithParam<DependenceCase> {};

TEST_P(Dependence, DropsDependentEqualitiesThatAgree) {
  const DependenceCase& c = GetParam();
  const int n = c.n;
  std::vector<double> w(n);
  double total = 0.0;
  for (int i = 0; i < n; ++i) total += w[i] = 1.0 + (i * 7919 % 13);
  for (double& v : w) v /= total;
  std::vector<double> A, b;
  auto add = [&](std::vector<double> a, double rhs) {
    A.insert(A.end(), a.begin(), a.end());
    b.push_back(rhs);
  };
  if (c.budget) add(std::vector<double>(n, 1.0), 1.0 + c.budget_offset);
  std::vector<double> first;
  for (int s = 0; s < c.sectors; ++s) {
    std::vector<double> a(n, 0.0);
    long double rhs = 0;
    for (int i = s; i < n; i += c.sectors) {
      a[i] = 1.0;
      rhs += w[i];
    }
    if (s == 0) first = a;
    add(a, static_cast<double>(rhs));
  }
  for (int r = 0; r < c.repeats; ++r) {
    std::vector<double> a = first;
    for (double& v : a) v *= 3.0;
    add(a, 3.0 * b[c.budget ? 1 : 0]);
  }
  const int meq_in = static_cast<int>(b.size());
  std::vector<double> up(n, 0.0), down(n, 0.0);
  up[0] = 1.0;
  down[n - 1] = -1.0;
  add(up, 0.5);
  add(down, -1e-3);
  const std::vector<double> lb(n, 0.0), ub(n, 1.0);
  int meq = meq_in, mineq = 2;
  condition_constraints(n, meq, mineq, A.data(), b.data(), lb.data(), ub.data());
  ASSERT_EQ(meq, meq_in - c.repeats);  // the repeats go already, at their own length
  ASSERT_EQ(mineq, 2);
  const std::vector<double> before_A = A, before_b = b;
  std::vector<double> work(static_cast<std::size_t>(dependence_work_length(n, meq)));
  std::vector<int> iwork(meq);
  const bool ok = drop_dependent_equalities(n, meq, mineq, A.data(), b.data(), work.data(),
                                            iwork.data());
  EXPECT_EQ(ok, c.consistent);
  EXPECT_EQ(meq, c.meq_out);
  ASSERT_EQ(mineq, 2);
  if (!ok) {
    EXPECT_EQ(A, before_A);
    EXPECT_EQ(b, before_b);
    return;
  }
  // The benchmark weights meet every kept equality; the inequalities follow
  // them unchanged.
  for (int k = 0; k < meq; ++k) {
    long double r = -static_cast<long double>(b[k]);
    for (int i = 0; i < n; ++i) r += static_cast<long double>(A[std::size_t(k) * n + i]) * w[i];
    EXPECT_LE(std::fabs(r), 1e-14L) << "row " << k;
  }
  const std::size_t tail = std::size_t(n) * 2;
  EXPECT_TRUE(std::equal(A.begin() + std::size_t(n) * meq, A.begin() + std::size_t(n) * meq + tail,
                         before_A.end() - tail));
  EXPECT_EQ(b[meq], before_b[before_b.size() - 2]);
  EXPECT_EQ(b[meq + 1], before_b.back());
}

INSTANTIATE_TEST_SUITE_P(Rows, Dependence, ::testing::ValuesIn(kDependenceCases),
                         [](const ::testing::TestParamInfo<DependenceCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zva::analytics
