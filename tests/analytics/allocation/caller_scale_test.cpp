// The allocation exports judged where the caller put the problem.
//
// Bounds: a weight the solver leaves a rounding away from its bound comes back
// on it, so that a row with a large coefficient on that asset (a0 x0 below)
// does not multiply the rounding into a residual. The problem: n = 3, bounds
// 0 <= x <= 1 and the row a0 x0 + x1 + x2 = 1 beside the budget (explicit for
// index tracking and mean-variance, the model's own for the Sharpe ratio),
// which forces x0 = 0 for every a0 != 1. The optimum then lives on x1 + x2 = 1,
// where each model's answer has a closed form, formed here in long double.
//
// Rows no point can meet (a'x <= -inf, a'x = +-inf) are refused before any
// solve with ZVA_INFO_NOT_FINITE and zero weights, and a required return of
// +inf with -100 and zero weights. Data that leave no finite problem (rb and d
// infinite of opposite signs, whose sum is no number; rf = -inf, which makes
// every excess return infinite) are refused as a NaN is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zva_mirabo.h"

namespace {

using Real = long double;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTolerance = 1e-8;

enum class Model { kIndexTracking, kMeanVariance, kSharpe };

const char* model_name(Model m) {
  return m == Model::kIndexTracking ? "IT" : m == Model::kMeanVariance ? "MV" : "Sharpe";
}

// Row-major covariance, expected returns, the index-tracking linear term.
const double kQ[9] = {.04, .006, .002, .006, .09, .01, .002, .01, .16};
const double kMu[3] = {.05, .08, .11};
const double kS[3] = {0.0, .01, .03};
constexpr double kRf = .01;
constexpr double kTarget = .1;  // binds: mean-variance alone would hold less return

struct Result {
  std::int32_t status;
  std::int32_t info;
  std::vector<double> x;
};

// Calls `model` on n assets with the rows A (row-major, n x (meq + mineq)),
// b and bounds; level is d (rb = 0), target or rf.
Result call(Model model, std::int32_t n, const double* Q, std::int32_t meq, std::int32_t mineq,
            const std::vector<double>& A, const std::vector<double>& b,
            const std::vector<double>& lb, const std::vector<double>& ub, double level) {
  Result r{-1, 12345, std::vector<double>(n, 7.0)};
  const double rb = 0.0;
  switch (model) {
    case Model::kIndexTracking:
      r.status = ZVAallocIT(&n, Q, kMu, kS, &rb, &meq, &mineq, A.data(), b.data(), lb.data(),
                            ub.data(), &level, r.x.data(), &r.info);
      break;
    case Model::kMeanVariance:
      r.status = ZVAallocMV(&n, Q, kMu, &meq, &mineq, A.data(), b.data(), lb.data(), ub.data(),
                            &level, r.x.data(), &r.info);
      break;
    case Model::kSharpe:
      r.status = ZVAallocSharpeRatio(&n, Q, kMu, &meq, &mineq, A.data(), b.data(), lb.data(),
                                     ub.data(), &level, r.x.data(), &r.info);
      break;
  }
  return r;
}

// The optimum (x1, x2) on x1 + x2 = 1, x0 = 0, in closed form: with
// q(t) the objective along x1 = t, x2 = 1 - t, its minimiser.
void reference(Model model, Real& x1, Real& x2) {
  const Real q11 = kQ[4], q12 = kQ[5], q22 = kQ[8];
  switch (model) {
    case Model::kIndexTracking:
      // d/dt [x'Qx/2 - s'x] = 0: t (q11 - 2 q12 + q22) = q22 - q12 + s1 - s2.
      x1 = (q22 - q12 + Real(kS[1]) - kS[2]) / (q11 - 2 * q12 + q22);
      break;
    case Model::kMeanVariance:
      // The return row binds: mu1 t + mu2 (1 - t) = target.
      x1 = (Real(kMu[2]) - kTarget) / (Real(kMu[2]) - kMu[1]);
      break;
    case Model::kSharpe: {
      // Tangency weights Q22^-1 (mu - rf), normalised to the budget.
      const Real e1 = Real(kMu[1]) - kRf, e2 = Real(kMu[2]) - kRf;
      const Real w1 = q22 * e1 - q12 * e2, w2 = q11 * e2 - q12 * e1;
      x1 = w1 / (w1 + w2);
      break;
    }
  }
  x2 = 1 - x1;
}

// |a'x - b| over max(1, |b|, sum |a_i x_i|), in long double.
Real scaled_residual(const std::vector<Real>& a, Real b, const std::vector<double>& x) {
  Real value = 0, terms = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    value += a[i] * x[i];
    terms += std::fabs(a[i] * x[i]);
  }
  return std::fabs(value - b) / std::max({Real(1), std::fabs(b), terms});
}

struct ForcedCase {
  Model model;
  double a0;
};

class ForcedZero : public ::testing::TestWithParam<ForcedCase> {};

TEST_P(ForcedZero, WeightOnItsBoundAndRowsAsWritten) {
  const ForcedCase& c = GetParam();
  const std::int32_t n = 3;
  // Columns: the row (a0, 1, 1) = 1, then the budget where the model has none.
  const bool budget = c.model != Model::kSharpe;
  const std::int32_t meq = budget ? 2 : 1;
  std::vector<double> A, b = {1.0};
  for (int i = 0; i < n; ++i) {
    A.push_back(i == 0 ? c.a0 : 1.0);
    if (budget) A.push_back(1.0);
  }
  if (budget) b.push_back(1.0);
  const std::vector<double> lb(n, 0.0), ub(n, 1.0);
  const double level = c.model == Model::kIndexTracking ? -kInf
                       : c.model == Model::kMeanVariance ? kTarget
                                                         : kRf;
  const Result r = call(c.model, n, kQ, meq, 0, A, b, lb, ub, level);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.info, 0);
  EXPECT_EQ(r.x[0], 0.0) << "the weight forced to its bound lies on it";
  for (double v : r.x) EXPECT_GE(v, 0.0);
  Real x1 = 0, x2 = 0;
  reference(c.model, x1, x2);
  EXPECT_NEAR(r.x[1], static_cast<double>(x1), kTolerance);
  EXPECT_NEAR(r.x[2], static_cast<double>(x2), kTolerance);
  EXPECT_LE(scaled_residual({c.a0, 1, 1}, 1, r.x), kTolerance);
  EXPECT_LE(scaled_residual({1, 1, 1}, 1, r.x), kTolerance);
}

std::vector<ForcedCase> forced_cases() {
  std::vector<ForcedCase> cases;
  for (Model m : {Model::kIndexTracking, Model::kMeanVariance, Model::kSharpe}) {
    for (double a0 : {2.0, 10.0, 1e4, 1e8, 1e10, 1e12, 1e14}) cases.push_back({m, a0});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Allocation, ForcedZero, ::testing::ValuesIn(forced_cases()),
                         [](const ::testing::TestParamInfo<ForcedCase>& info) {
                           const double a0 = info.param.a0;
                           const std::string size =
                               a0 < 100 ? std::to_string(static_cast<int>(a0))
                                        : "1e" + std::to_string(std::lround(std::log10(a0)));
                           return std::string(model_name(info.param.model)) + "_a0_" + size;
                         });

struct UnmeetableCase {
  const char* name;
  Model model;
  double rhs;     // right-hand side of the second row
  bool equality;  // the second row an equality
  bool free;      // bounds absent
};

class UnmeetableRow : public ::testing::TestWithParam<UnmeetableCase> {};

// n = 3, Q = diag(.04, .09, .16), the budget and the row x0 (<= or =) rhs.
TEST_P(UnmeetableRow, RefusedWithZeroWeights) {
  const UnmeetableCase& c = GetParam();
  const double Q[9] = {.04, 0, 0, 0, .09, 0, 0, 0, .16};
  const std::int32_t meq = c.equality ? 2 : 1, mineq = c.equality ? 0 : 1;
  const std::vector<double> A = {1, 1, 1, 0, 1, 0};
  const std::vector<double> b = {1.0, c.rhs};
  const std::vector<double> lb(3, c.free ? -kInf : 0.0), ub(3, c.free ? kInf : 1.0);
  const double level = c.model == Model::kIndexTracking ? 0.0 : c.model == Model::kSharpe ? kRf : .06;
  const Result r = call(c.model, 3, Q, meq, mineq, A, b, lb, ub, level);
  EXPECT_EQ(r.status, ZVA_STATUS_MODEL_FAILURE);
  EXPECT_EQ(r.info, ZVA_INFO_NOT_FINITE);
  for (double v : r.x) EXPECT_EQ(v, 0.0);
}

const UnmeetableCase kUnmeetable[] = {
    {"IT_below_minus_inf", Model::kIndexTracking, -kInf, false, false},
    {"MV_below_minus_inf", Model::kMeanVariance, -kInf, false, false},
    {"Sharpe_below_minus_inf", Model::kSharpe, -kInf, false, false},
    {"IT_below_minus_inf_free", Model::kIndexTracking, -kInf, false, true},
    {"MV_below_minus_inf_free", Model::kMeanVariance, -kInf, false, true},
    {"Sharpe_below_minus_inf_free", Model::kSharpe, -kInf, false, true},
    {"IT_equal_plus_inf", Model::kIndexTracking, kInf, true, false},
    {"MV_equal_plus_inf", Model::kMeanVariance, kInf, true, false},
    {"Sharpe_equal_plus_inf", Model::kSharpe, kInf, true, false},
    {"IT_equal_minus_inf_free", Model::kIndexTracking, -kInf, true, true},
    {"MV_equal_minus_inf_free", Model::kMeanVariance, -kInf, true, true},
    {"Sharpe_equal_minus_inf_free", Model::kSharpe, -kInf, true, true},
};

INSTANTIATE_TEST_SUITE_P(Allocation, UnmeetableRow, ::testing::ValuesIn(kUnmeetable),
                         [](const ::testing::TestParamInfo<UnmeetableCase>& info) {
                           return std::string(info.param.name);
                         });

struct UnreachableCase {
  const char* name;
  Model model;
  double r0;     // expected return of the first asset
  double rb, d;  // index tracking; mean-variance takes rb + d as its target
};

class UnreachableReturn : public ::testing::TestWithParam<UnreachableCase> {};

// n = 3, Q = diag(.04, .09, .16), the budget, 1 <= x0 <= 2 (so r0 x0 overflows
// to +inf where r0 is near the largest double): no return reaches +inf.
TEST_P(UnreachableReturn, RefusedWithZeroWeights) {
  const UnreachableCase& c = GetParam();
  std::int32_t n = 3, meq = 1, mineq = 0;
  const double Q[9] = {.04, 0, 0, 0, .09, 0, 0, 0, .16};
  const double r[3] = {c.r0, .08, .11};
  const double A[3] = {1, 1, 1}, b[1] = {1.0};
  const double lb[3] = {1.0, -kInf, -kInf}, ub[3] = {2.0, kInf, kInf};
  std::int32_t info = 12345;
  std::vector<double> x(n, 7.0);
  const double target = c.rb + c.d;
  const std::int32_t status =
      c.model == Model::kIndexTracking
          ? ZVAallocIT(&n, Q, r, kS, &c.rb, &meq, &mineq, A, b, lb, ub, &c.d, x.data(), &info)
          : ZVAallocMV(&n, Q, r, &meq, &mineq, A, b, lb, ub, &target, x.data(), &info);
  EXPECT_EQ(status, ZVA_STATUS_MODEL_FAILURE);
  EXPECT_EQ(info, -100);
  for (double v : x) EXPECT_EQ(v, 0.0);
}

constexpr double kHuge = 1.7e308;

// rb + d with rb and d infinite of opposite signs, and rf = -inf: ZVA_INFO_NOT_FINITE,
// zero weights, before any solve.
TEST(NoFiniteProblem, RefusedAsNotFinite) {
  struct Case {
    const char* name;
    Model model;
    double rb, level;  // level: d or rf
  };
  const Case kCases[] = {
      {"IT rb = +inf, d = -inf", Model::kIndexTracking, kInf, -kInf},
      {"IT rb = -inf, d = +inf", Model::kIndexTracking, -kInf, kInf},
      {"Sharpe rf = -inf", Model::kSharpe, 0.0, -kInf},
  };
  std::int32_t n = 3, meq = 1, mineq = 0;
  const double A[3] = {1, 1, 1}, b[1] = {1.0};
  const double lb[3] = {0, 0, 0}, ub[3] = {1, 1, 1};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::int32_t info = 12345;
    std::vector<double> x(n, 7.0);
    const std::int32_t status =
        c.model == Model::kIndexTracking
            ? ZVAallocIT(&n, kQ, kMu, kS, &c.rb, &meq, &mineq, A, b, lb, ub, &c.level, x.data(),
                         &info)
            : ZVAallocSharpeRatio(&n, kQ, kMu, &meq, &mineq, A, b, lb, ub, &c.level, x.data(),
                                  &info);
    EXPECT_EQ(status, ZVA_STATUS_MODEL_FAILURE);
    EXPECT_EQ(info, ZVA_INFO_NOT_FINITE);
    for (double v : x) EXPECT_EQ(v, 0.0);
  }
}

const UnreachableCase kUnreachable[] = {
    {"IT_excess_inf", Model::kIndexTracking, .05, 0.0, kInf},
    {"IT_benchmark_inf", Model::kIndexTracking, .05, kInf, 0.0},
    {"IT_sum_overflows", Model::kIndexTracking, .05, kHuge, kHuge},
    {"IT_return_overflows_too", Model::kIndexTracking, kHuge, 1e-8, kInf},
    {"MV_target_inf", Model::kMeanVariance, .05, 0.0, kInf},
    {"MV_return_overflows_too", Model::kMeanVariance, kHuge, 0.0, kInf},
};

INSTANTIATE_TEST_SUITE_P(Allocation, UnreachableReturn, ::testing::ValuesIn(kUnreachable),
                         [](const ::testing::TestParamInfo<UnreachableCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
