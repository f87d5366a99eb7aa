// The twelve calls of hard_cases.h, once answered wrongly, as table cases:
// each either solves to the independent solver's optimum (status 0, the
// independent judge agrees, the objective or Sharpe ratio within 1e-7 of
// `best`; a warning with feasible weights) or ends with a documented failure
// code. Never status 0 with other weights.
#include "hard_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "allocation_calls.h"
#include "kkt_judge.h"

namespace zva::analytics {
namespace hard_cases {
void PrintTo(const HardCase& c, std::ostream* os) { *os << c.name; }
}  // namespace hard_cases

namespace {

using calls::Model;
using hard_cases::HardCase;

// The codes that say why the allocation was refused (zva_mirabo.h).
const std::set<int> kDocumentedFailures = {-100,  -101,  -108,  -113,  -120,  -9998,
                                           -1002, -1003, -1004, -1005, -1006, -1008};

Model model_of(hard_cases::Export e) {
  switch (e) {
    case hard_cases::Export::kIndexTracking:
      return Model::kIndexTracking;
    case hard_cases::Export::kMeanVariance:
      return Model::kMeanVariance;
    default:
      return Model::kSharpe;
  }
}

calls::Problem problem_of(const HardCase& c) {
  calls::Problem p;
  p.n = c.n;
  p.Q = c.Q;
  p.mu = c.mu;
  p.s = c.s;
  p.rb = c.rb;
  p.lb = c.lb;
  p.ub = c.ub;
  p.level = c.level;
  const int m = c.meq + c.mineq;
  for (int k = 0; k < m; ++k) {
    std::vector<double> a(c.n);
    for (int i = 0; i < c.n; ++i) a[i] = c.A[std::size_t(i) * m + k];
    calls::add_row(p, a, c.b[k], k < c.meq);
  }
  return p;
}

// The objective the reference reports: 1/2 x'Qx - s'x, 1/2 x'Qx, or the
// Sharpe ratio, in long double.
judge::Real objective(Model model, const calls::Problem& p, const std::vector<double>& x) {
  judge::Real quad = 0, lin = 0, ret = 0;
  for (int i = 0; i < p.n; ++i) {
    for (int j = 0; j < p.n; ++j) quad += (judge::Real)x[i] * p.q(i, j) * x[j];
    if (model == Model::kIndexTracking) lin += (judge::Real)p.s[i] * x[i];
    ret += (judge::Real)p.mu[i] * x[i];
  }
  if (model == Model::kSharpe) return (ret - p.level) / std::sqrt(quad);
  return quad / 2 - lin;
}

class HardCases : public ::testing::TestWithParam<HardCase> {};

TEST_P(HardCases, OptimumOrDocumentedFailure) {
  const HardCase& c = GetParam();
  const Model model = model_of(c.which);
  const calls::Problem p = problem_of(c);
  const calls::Call r = calls::run(model, p);
  const judge::Judgement j = calls::judge_result(model, p, r.x);
  switch (r.status) {
    case 0: {
      EXPECT_TRUE(j.holds(calls::kJudgeTolerance, calls::kJudgeStationarity))
          << "infeasibility " << (double)j.infeasibility << " stationarity "
          << (double)j.stationarity;
      EXPECT_NEAR((double)objective(model, p, r.x), c.best, 1e-7 * std::fabs(c.best));
      break;
    }
    case 6:
      EXPECT_LE(j.infeasibility, calls::kJudgeTolerance);
      break;
    default:
      EXPECT_EQ(r.status, 5);
      EXPECT_EQ(kDocumentedFailures.count(r.info), 1u) << r.info;
  }
  std::printf("%s: status %d info %d\n", c.name, r.status, r.info);
}

INSTANTIATE_TEST_SUITE_P(Reduced, HardCases, ::testing::ValuesIn(hard_cases::cases()),
                         [](const ::testing::TestParamInfo<HardCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zva::analytics
