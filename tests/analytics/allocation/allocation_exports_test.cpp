// The allocation exports: row-major inputs, the lower triangle of Q as the
// matrix that counts, and the status that each information code maps to.
// Portfolios are the two-asset closed forms (Q = diag(.04, .09), budget row,
// 0 <= x <= 1): minimum variance (9/13, 4/13), target .09 with mu = (.05, .10)
// gives (.2, .8), maximum Sharpe with mu = (.08, .11), rf = .02 gives (.6, .4).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zva_mirabo.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Export { kIndexTracking, kMeanVariance, kSharpe };

struct Call {
  std::int32_t status;
  std::int32_t info;
  std::vector<double> x;
};

// Two assets, row-major Q, the budget as the one equality row.
Call call(Export which, std::vector<double> Q, std::vector<double> mu, double level) {
  const std::int32_t n = 2, meq = 1, mineq = 0;
  const std::vector<double> A = {1.0, 1.0}, b = {1.0}, lb = {0.0, 0.0}, ub = {1.0, 1.0};
  const std::vector<double> s = {0.0, 0.0};
  const double rb = 0.0;
  Call c{-1, 12345, {7.0, 7.0}};
  switch (which) {
    case Export::kIndexTracking:
      c.status = ZVAallocIT(&n, Q.data(), mu.data(), s.data(), &rb, &meq, &mineq, A.data(),
                            b.data(), lb.data(), ub.data(), &level, c.x.data(), &c.info);
      break;
    case Export::kMeanVariance:
      c.status = ZVAallocMV(&n, Q.data(), mu.data(), &meq, &mineq, A.data(), b.data(), lb.data(),
                            ub.data(), &level, c.x.data(), &c.info);
      break;
    case Export::kSharpe:
      c.status = ZVAallocSharpeRatio(&n, Q.data(), mu.data(), &meq, &mineq, A.data(), b.data(),
                                     lb.data(), ub.data(), &level, c.x.data(), &c.info);
      break;
  }
  return c;
}

TEST(AllocationExports, PortfoliosAndStatuses) {
  const std::vector<double> diag = {0.04, 0.0, 0.0, 0.09};
  struct Case {
    const char* name;
    Export which;
    std::vector<double> Q;  // row-major
    std::vector<double> mu;
    double level;
    std::int32_t status, info;
    double x1, x2;
  };
  const Case kCases[] = {
      {"mean-variance", Export::kMeanVariance, diag, {0.05, 0.10}, 0.09, 0, 0, 0.2, 0.8},
      {"maximum Sharpe", Export::kSharpe, diag, {0.08, 0.11}, 0.02, 0, 0, 0.6, 0.4},
      {"index tracking", Export::kIndexTracking, diag, {0.05, 0.10}, 0.0, 0, 0, 9.0 / 13, 4.0 / 13},
      // Row 2, column 1 (lower) is 10: the solver would see [[1, 10], [10, 1]].
      {"indefinite lower triangle",
       Export::kMeanVariance,
       {1, 0, 10, 1},
       {0.05, 0.10},
       0.0,
       5,
       -108,
       0,
       0},
      {"indefinite lower triangle",
       Export::kSharpe,
       {1, 0, 10, 1},
       {0.08, 0.11},
       0.02,
       5,
       -108,
       0,
       0},
      {"indefinite lower triangle",
       Export::kIndexTracking,
       {1, 0, 10, 1},
       {0.05, 0.10},
       0.0,
       5,
       -108,
       0,
       0},
      // The upper triangle is never read.
      {"NaN above the diagonal",
       Export::kMeanVariance,
       {0.04, kNaN, 0.0, 0.09},
       {0.05, 0.10},
       0.09,
       0,
       0,
       0.2,
       0.8},
      {"NaN below the diagonal",
       Export::kMeanVariance,
       {0.04, 0.0, kNaN, 0.09},
       {0.05, 0.10},
       0.09,
       5,
       ZVA_INFO_NOT_FINITE,
       0,
       0},
      {"unreachable target", Export::kMeanVariance, diag, {0.05, 0.10}, 0.11, 5, -100, kNaN, kNaN},
      {"rf above every return", Export::kSharpe, diag, {0.08, 0.11}, 0.12, 5, -100, kNaN, kNaN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " export " + std::to_string(static_cast<int>(c.which)));
    const Call r = call(c.which, c.Q, c.mu, c.level);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.info, c.info);
    if (c.x1 == c.x1) {
      EXPECT_NEAR(r.x[0], c.x1, 1e-10);
      EXPECT_NEAR(r.x[1], c.x2, 1e-10);
    }
  }
}

}  // namespace

namespace {

// Rows that no point meets, beside a finite row along the same direction: an
// equality a'x = +inf and an inequality a'x <= -inf. Every export must fail;
// mean-variance once dropped them as repeats and returned 0.
TEST(AllocationExports, RowsNoPointMeetsNeverSucceed) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::int32_t meq, mineq;
    std::vector<double> A;  // 3 x 2, row-major
    std::vector<double> b;
  };
  const Case kCases[] = {
      {"equality at +inf beside the budget", 2, 0, {1, 1, 1, 1, 1, 1}, {1, kInf}},
      {"inequality at -inf along an equality", 1, 1, {1, 1, 1, 1, 0, 0}, {1, -kInf}},
  };
  const std::int32_t n = 3;
  const std::vector<double> Q = {.04, 0, 0, 0, .09, 0, 0, 0, .16}, mu = {.05, .1, .15};
  const std::vector<double> s = {0, 0, 0}, lb = {0, 0, 0}, ub = {1, 1, 1};
  const double rb = 0.0, level = 0.0, target = .08, rf = 0.0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x(3);
    std::int32_t info = 0;
    EXPECT_EQ(ZVAallocMV(&n, Q.data(), mu.data(), &c.meq, &c.mineq, c.A.data(), c.b.data(),
                         lb.data(), ub.data(), &target, x.data(), &info),
              5);
    EXPECT_EQ(ZVAallocIT(&n, Q.data(), mu.data(), s.data(), &rb, &c.meq, &c.mineq, c.A.data(),
                         c.b.data(), lb.data(), ub.data(), &level, x.data(), &info),
              5);
    EXPECT_EQ(ZVAallocSharpeRatio(&n, Q.data(), mu.data(), &c.meq, &c.mineq, c.A.data(),
                                  c.b.data(), lb.data(), ub.data(), &rf, x.data(), &info),
              5);
  }
}

}  // namespace
