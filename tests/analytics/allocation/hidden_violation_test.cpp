// Rows and return floors whose arithmetic in doubles hides a violation, judged
// where the caller put the problem.
//
// Products that overflow: n = 3, Q = I, s = 0, and either a row
// M (x0 + x1 + x2) <= b or the returns r = mu = (M, M, M) with a floor, M the
// largest double. A weight beyond 1 in magnitude makes its product overflow,
// and a sum holding one infinite product beside finite ones is that infinity:
// with x0 = -1.5 and x1 = x2 = 1 the row's value M/2 sums to -inf in doubles
// and the row looks met; with x0 = 1.5 and x1 = x2 = -1 the return -M/2 sums
// to +inf and looks above any floor. The expected answer comes from the
// box alone, in long double (whose range holds every such product): where the
// row misses b (the floor) over the whole box, no point meets it and the call
// is refused; where the row holds at the box's point nearest the origin, that
// point is the optimum (the objective is |x|^2 / 2).
//
// A floor that cancels: index tracking with rb = +-1e308 and d = -+1e308, so
// that rb + d = 0, where d - (r'x - rb) rounds to 0 for every ordinary return
// r'x. The budget, 0 <= x0, x1 <= 1, and a third asset held at 0 by its bounds
// whose expected return R is large: the solver sees the return row scaled to
// unit length, where a shortfall of 0.05 is 0.05 / R, so only the check at
// the caller's scale can find it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "zva_mirabo.h"

namespace {

using Real = long double;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kM = std::numeric_limits<double>::max();
constexpr double kTolerance = 1e-8;

enum class Model { kIndexTracking, kMeanVariance };

// Where the coefficients M stand: in the row (M, M, M) <= level, or in the
// returns with the floor r'x >= level (d with rb = 0, or the target).
enum class Where { kRow, kReturns };

struct OverflowCase {
  const char* name;
  Model model;
  Where where;
  double lb[3], ub[3];
  double level;
};

void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

class OverflowingProducts : public ::testing::TestWithParam<OverflowCase> {};

// The left side minus the right side of the row (the floor's right side
// minus its left side), so that a positive value is a violation.
Real excess(const OverflowCase& c, const Real* x) {
  const Real value = Real(kM) * x[0] + Real(kM) * x[1] + Real(kM) * x[2];
  return c.where == Where::kRow ? value - c.level : c.level - value;
}

// The size max(1, |level|, sum |M x_i|) the row is held to.
Real size(const OverflowCase& c, const Real* x) {
  Real terms = 0;
  for (int i = 0; i < 3; ++i) terms += std::fabs(Real(kM) * x[i]);
  return std::max({Real(1), std::fabs(Real(c.level)), terms});
}

TEST_P(OverflowingProducts, RefusedOrSolvedAsTheBoxSays) {
  const OverflowCase& c = GetParam();
  // The smallest excess over the box: each x_i at the bound that lowers it.
  const bool row = c.where == Where::kRow;
  Real least[3], nearest[3];
  for (int i = 0; i < 3; ++i) {
    least[i] = row ? c.lb[i] : c.ub[i];
    nearest[i] = std::clamp(Real(0), Real(c.lb[i]), Real(c.ub[i]));
  }
  const bool unmeetable = excess(c, least) > kTolerance * size(c, least);
  ASSERT_TRUE(unmeetable || excess(c, nearest) <= 0) << "the table holds no other kind of case";

  std::int32_t n = 3, meq = 0, mineq = row ? 1 : 0, info = 12345;
  const double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, zero[3] = {0, 0, 0};
  const double big[3] = {kM, kM, kM}, ordinary[3] = {.05, .08, .11};
  const double* returns = row ? ordinary : big;
  const double rhs = row ? c.level : 0.0;
  const double level = row ? -kInf : c.level;
  const double rb = 0.0;
  std::vector<double> x(3, 7.0);
  const std::int32_t status =
      c.model == Model::kIndexTracking
          ? ZVAallocIT(&n, Q, returns, zero, &rb, &meq, &mineq, big, &rhs, c.lb, c.ub, &level,
                       x.data(), &info)
          : ZVAallocMV(&n, Q, returns, &meq, &mineq, big, &rhs, c.lb, c.ub, &level, x.data(),
                       &info);
  if (unmeetable) {
    EXPECT_EQ(status, ZVA_STATUS_MODEL_FAILURE);
    // Index tracking holds its rows and floor itself (-100); mean-variance
    // refuses in its feasibility pre-check (-100) or at the caller's scale
    // (-120).
    if (c.model == Model::kIndexTracking) {
      EXPECT_EQ(info, -100);
    } else {
      EXPECT_TRUE(info == -100 || info == -120) << "info " << info;
    }
    for (double v : x) EXPECT_TRUE(std::isfinite(v));
    return;
  }
  ASSERT_EQ(status, 0);
  ASSERT_EQ(info, 0);
  const Real got[3] = {x[0], x[1], x[2]};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], static_cast<double>(nearest[i]), kTolerance);
  EXPECT_LE(excess(c, got), kTolerance * size(c, got));
}

// Every bound is a power of two or a sum of two, so each box corner is exact.
const OverflowCase kOverflow[] = {
    // M (x0 + x1 + x2) >= M / 4 > b over the box.
    {"IT_row_above_zero", Model::kIndexTracking, Where::kRow, {-1.75, 1, 1}, {-1.5, 1, 1}, 0.0},
    {"MV_row_above_zero", Model::kMeanVariance, Where::kRow, {-1.75, 1, 1}, {-1.5, 1, 1}, 0.0},
    {"IT_row_above_its_own_scale", Model::kIndexTracking, Where::kRow, {-1.75, 1, 1},
     {-1.5, 1, 1}, -kM / 4},
    {"MV_row_above_its_own_scale", Model::kMeanVariance, Where::kRow, {-1.75, 1, 1},
     {-1.5, 1, 1}, -kM / 4},
    // r'x <= -M / 4 < the floor over the box.
    {"IT_return_below_zero", Model::kIndexTracking, Where::kReturns, {1.5, -1, -1},
     {1.75, -1, -1}, 0.0},
    {"MV_return_below_zero", Model::kMeanVariance, Where::kReturns, {1.5, -1, -1},
     {1.75, -1, -1}, 0.0},
    {"IT_return_below_one", Model::kIndexTracking, Where::kReturns, {1.5, -1, -1},
     {1.75, -1, -1}, 1.0},
    // The same products overflow at the optimum, where the row holds:
    // x = (-1.5, 0.5, 0.5) with the row at -M/2, (1.5, -0.5, -0.5) with the
    // return at M/2.
    {"IT_row_met", Model::kIndexTracking, Where::kRow, {-1.75, 0.5, 0.5}, {-1.5, 1, 1}, 0.0},
    {"MV_row_met", Model::kMeanVariance, Where::kRow, {-1.75, 0.5, 0.5}, {-1.5, 1, 1}, 0.0},
    {"IT_return_met", Model::kIndexTracking, Where::kReturns, {1.5, -1, -1}, {1.75, -0.5, -0.5},
     0.0},
    {"MV_return_met", Model::kMeanVariance, Where::kReturns, {1.5, -1, -1}, {1.75, -0.5, -0.5},
     0.0},
};

INSTANTIATE_TEST_SUITE_P(Allocation, OverflowingProducts, ::testing::ValuesIn(kOverflow),
                         [](const ::testing::TestParamInfo<OverflowCase>& info) {
                           return std::string(info.param.name);
                         });

struct CancellingCase {
  const char* name;
  double r0;     // expected return of the first asset; the second's is -0.1
  double held;   // expected return of the third asset, held at 0
  double rb, d;  // benchmark return and required excess, rb + d = 0
};

void PrintTo(const CancellingCase& c, std::ostream* os) { *os << c.name; }

class CancellingFloor : public ::testing::TestWithParam<CancellingCase> {};

TEST_P(CancellingFloor, HeldAtZero) {
  const CancellingCase& c = GetParam();
  std::int32_t n = 3, meq = 1, mineq = 0, info = 12345;
  const double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double r[3] = {c.r0, -0.1, c.held}, s[3] = {0.01, 0.02, 0.0};
  const double A[3] = {1, 1, 1}, b[1] = {1.0};
  const double lb[3] = {0, 0, 0}, ub[3] = {1, 1, 0};
  std::vector<double> x(3, 7.0);
  const std::int32_t status =
      ZVAallocIT(&n, Q, r, s, &c.rb, &meq, &mineq, A, b, lb, ub, &c.d, x.data(), &info);

  // On x0 + x1 = 1, x2 = 0 the return r0 x0 - 0.1 x1 is at most max(r0, -0.1).
  const Real floor = Real(c.rb) + c.d;
  ASSERT_EQ(floor, 0);
  if (std::max(Real(c.r0), Real(-0.1)) < floor) {
    EXPECT_EQ(status, ZVA_STATUS_MODEL_FAILURE);
    EXPECT_EQ(info, -100);
    for (double v : x) EXPECT_TRUE(std::isfinite(v));
    return;
  }
  // Reachable: the minimiser of |x|^2 / 2 - s'x on the budget,
  // x0 = (1 + s0 - s1) / 2, unless the floor binds at x0 = 0.1 / (r0 + 0.1).
  const Real free_x0 = (1 + Real(s[0]) - s[1]) / 2;
  const Real floor_x0 = Real(0.1) / (Real(c.r0) + Real(0.1));
  const Real x0 = std::max(free_x0, floor_x0);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(info, 0);
  EXPECT_NEAR(x[0], static_cast<double>(x0), kTolerance);
  EXPECT_NEAR(x[1], static_cast<double>(1 - x0), kTolerance);
  EXPECT_EQ(x[2], 0.0);
  EXPECT_GE(Real(r[0]) * x[0] + Real(r[1]) * x[1], floor - kTolerance);
}

const CancellingCase kCancelling[] = {
    // The best return, -0.05 (all in the first asset), is below rb + d = 0.
    {"benchmark_plus_1e308", -0.05, 1e8, 1e308, -1e308},
    {"benchmark_minus_1e308", -0.05, 1e8, -1e308, 1e308},
    {"held_return_1e200", -0.05, 1e200, 1e308, -1e308},
    // The third weight is locked at 0: a rounding of 1e-16 left on it, times
    // 1e20, would seem to meet the floor.
    {"held_return_1e20", -0.05, 1e20, 1e308, -1e308},
    {"held_return_1e20_no_offset", -0.05, 1e20, 0.0, 0.0},
    // Reachable, and binding: x = (2/3, 1/3, 0).
    {"floor_binds", 0.05, 0.0, 1e308, -1e308},
};

INSTANTIATE_TEST_SUITE_P(Allocation, CancellingFloor, ::testing::ValuesIn(kCancelling),
                         [](const ::testing::TestParamInfo<CancellingCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
