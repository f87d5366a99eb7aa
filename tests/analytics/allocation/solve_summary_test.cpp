// The models' code as a pure function of what a solve found (export_code), and
// the summary a model call hands back.
#include "analytics/allocation/solve_summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "analytics/allocation/allocation.h"
#include "toolkit/finite.h"

namespace zva::analytics {
namespace {

constexpr ModelRules kSharpeRules = sharpe_rules(true);

struct CodeCase {
  const char* name;
  ModelRules rules;
  SolveSummary summary;
  int code;
};

// A summary of weights judged after a solve that ended on `solver`.
SolveSummary judged(int solver, Verdict verdict, int checks = 0, double worst = 0.0) {
  SolveSummary s;
  s.solver = solver;
  s.judged = true;
  s.checks = checks;
  s.verdict = verdict;
  s.worst_ratio = worst;
  return s;
}

SolveSummary refused(int code) {
  SolveSummary s;
  s.refused = code;
  return s;
}

SolveSummary unjudged(int solver, bool kappa_usable = true) {
  SolveSummary s;
  s.solver = solver;
  s.kappa_usable = kappa_usable;
  return s;
}

SolveSummary not_finite() {
  SolveSummary s = judged(0, Verdict::kOptimal);
  s.finite = false;
  return s;
}

const CodeCase kCodeCases[] = {
    {"refused_before_any_solve", kMeanVarianceRules, refused(-100), -100},
    {"optimum", kMeanVarianceRules, judged(0, Verdict::kOptimal), 0},
    {"feasible_only", kMeanVarianceRules, judged(0, Verdict::kFeasible), kAllocNotOptimal},
    {"infeasible", kIndexTrackingRules, judged(0, Verdict::kInfeasible), kAllocNotOptimal},
    {"checks_fail", kIndexTrackingRules, judged(0, Verdict::kInfeasible, -100), -100},
    // After a limit: the warning for weights shown feasible, and for weights
    // shown optimal unless the model clears it (index tracking); never for
    // weights shown infeasible.
    {"mv_limit_optimal", kMeanVarianceRules, judged(1007, Verdict::kOptimal), 1007},
    {"sharpe_limit_optimal", kSharpeRules, judged(10077, Verdict::kOptimal), 10077},
    {"it_limit_optimal", kIndexTrackingRules, judged(1007, Verdict::kOptimal), 0},
    {"mv_limit_feasible", kMeanVarianceRules, judged(1007, Verdict::kFeasible), 1007},
    {"it_limit_feasible", kIndexTrackingRules, judged(10077, Verdict::kFeasible), 10077},
    {"mv_limit_infeasible", kMeanVarianceRules, judged(1007, Verdict::kInfeasible),
     kAllocNotOptimal},
    {"sharpe_limit_infeasible", kSharpeRules, judged(1007, Verdict::kInfeasible), kAllocNotOptimal},
    {"mv_limit_checks_fail", kMeanVarianceRules, judged(1007, Verdict::kInfeasible, -100), -100},
    // A solver failure stands unless its weights are shown optimal.
    {"failure_optimal", kMeanVarianceRules, judged(-1003, Verdict::kOptimal), 0},
    {"failure_feasible", kIndexTrackingRules, judged(-1004, Verdict::kFeasible), -1004},
    {"failure_checks_fail", kIndexTrackingRules, judged(-1004, Verdict::kOptimal, -100), -1004},
    // Codes that leave nothing to judge.
    {"mv_no_feasible_point", kMeanVarianceRules, unjudged(1001), kAllocNoFeasiblePoint},
    {"it_no_feasible_point_judged", kIndexTrackingRules, judged(1001, Verdict::kOptimal), 0},
    {"kappa_unusable", kSharpeRules, unjudged(0, false), kAllocKappaTooSmall},
    {"singular_factors", kMeanVarianceRules, unjudged(-6), -6},
    // In the caller's units: weights that are no numbers, a row broken at its
    // own size.
    {"not_finite", kMeanVarianceRules, not_finite(), toolkit::kNotFinite},
    {"it_row_at_own_size", kIndexTrackingRules, judged(0, Verdict::kOptimal, 0, 2e-8), -100},
    {"mv_row_at_own_size", kMeanVarianceRules, judged(0, Verdict::kOptimal, 0, 2e-8),
     kAllocNotOptimal},
    {"mv_limit_row_at_own_size", kMeanVarianceRules, judged(1007, Verdict::kFeasible, 0, 2e-8),
     kAllocNotOptimal},
    {"row_within_tolerance", kMeanVarianceRules, judged(0, Verdict::kOptimal, 0, 1e-9), 0},
};

class ExportCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ExportCode, FollowsFromTheSummary) {
  const CodeCase& c = GetParam();
  EXPECT_EQ(export_code(c.summary, c.rules), c.code);
}

INSTANTIATE_TEST_SUITE_P(Allocation, ExportCode, ::testing::ValuesIn(kCodeCases),
                         [](const ::testing::TestParamInfo<CodeCase>& info) {
                           return std::string(info.param.name);
                         });

// Mean-variance, n = 3, Q = diag(.04, .09, .16), the budget t and x0 = 0 as a
// row: the summary of a call says what the code says, and where the weights
// were solved (units of 2^-k for a budget of 2^k).
TEST(SolveSummaryOfACall, ReportsTheSolve) {
  const int n = 3, meq = 2, mineq = 0;
  const double Q[9] = {.04, 0, 0, 0, .09, 0, 0, 0, .16};
  const double mu[3] = {.05, .08, .11};
  const double A[6] = {1, 1, 1, 1, 0, 0};  // column-major: the budget, then x0
  const double lb[3] = {-1, -1, -1};
  std::int64_t ni = 0, nr = 0;
  alloc_mv_workspace_size(n, meq, mineq, ni, nr);
  for (int k : {0, 20, -30}) {
    SCOPED_TRACE(k);
    const double t = std::ldexp(1.0, k);
    const double b[2] = {t, 0.0}, ub[3] = {t, t, t}, lower[3] = {lb[0] * t, lb[1] * t, lb[2] * t};
    std::vector<int> iw(ni);
    std::vector<double> rw(nr), x(n);
    int info = 12345;
    SolveSummary summary;
    alloc_mv_solve(n, Q, mu, meq, mineq, A, b, lower, ub, -std::numeric_limits<double>::infinity(),
                   iw.data(), rw.data(), x.data(), info, summary);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(export_code(summary, kMeanVarianceRules), info);
    EXPECT_EQ(summary.solver, 0);
    EXPECT_TRUE(summary.judged);
    EXPECT_EQ(summary.verdict, Verdict::kOptimal);
    EXPECT_LE(summary.measures.stationarity, kVerdictStationarityTolerance);
    EXPECT_LE(summary.worst_ratio, kSolutionTolerance);
    EXPECT_EQ(summary.scale.weights_shift, -k);
    EXPECT_EQ(summary.path, SolvePath::kOnce);
    // Q^-1 1 on x1, x2 under x1 + x2 = t: (.16, .09) t / .25.
    EXPECT_NEAR(x[0], 0.0, 1e-15 * t);  // held at 0 by its row, to rounding
    EXPECT_NEAR(x[1], 0.64 * t, 1e-14 * t);
    EXPECT_NEAR(x[2], 0.36 * t, 1e-14 * t);
  }
}

}  // namespace
}  // namespace zva::analytics
