// Calls of the three allocation exports, each reduced to a small input, that
// once ended in a wrong portfolio or a failure code although the problem has a
// clean optimum: equality rows repeated at another length, an equality also
// stated as two opposite inequalities, a return floor far away or infinite
// with unbounded assets, assets whose bounds meet, and small excess returns.
// Each must now reach the optimum that an independent interior-point solver
// found (data/allocation_cases.inc, made by data/allocation_cases.py; the case
// written out here has its optimum in closed form): weights
// within every row and bound to 1e-8 relative to the row's size, and the
// objective within 1e-7 of the optimum, relatively.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "zva_mirabo.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kFeasibility = 1e-8;
constexpr double kObjective = 1e-7;

enum class Export { kIndexTracking, kMeanVariance, kSharpe };

struct Case {
  const char* name;
  Export which;
  std::int32_t n, meq, mineq;
  std::vector<double> Q;        // row-major
  std::vector<double> returns;  // r (index tracking) or mu
  std::vector<double> s;        // index tracking only
  double rb;
  std::vector<double> A;  // n rows of meq + mineq columns, row-major
  std::vector<double> b, lb, ub;
  double level;    // d, target or rf
  double optimum;  // objective, or Sharpe ratio, at the optimum
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
#include "tests/analytics/allocation/data/allocation_cases.inc"
    // Found beside them: a floor 1e20 away, one row, two free assets. The
    // solver's first answer (objective 5e4) met stationarity only with a
    // multiplier off its row or of the wrong sign; the optimum is the free
    // minimiser Q^-1 s, objective -s'Q^-1 s / 2 formed in exact arithmetic.
    {"it_far_floor_and_a_row",
     Export::kIndexTracking,
     3,
     0,
     1,
     {0.19180010902887037, -0.09304302931250467, 0.12442504848588007, -0.09304302931250467,
      0.08591980096018578, -0.06347776863558302, 0.12442504848588007, -0.06347776863558302,
      0.13818140416928226},
     {0.09333794305033072, 0.07402213119391177, 0.14503772330780984},
     {0.07665659053982526, 0.007453460106234561, 0.05699310663153299},
     0.0,
     {-1.3237211824933242, 1.0867055164389896, 1.2784245092212614},
     {0.6456915052189002},
     {-kInf, -0.6318446182103002, -kInf},
     {kInf, kInf, kInf},
     -1e20,
     -0.04074484180476427},
    // Excess returns of 1e-4: the row x2 = 0 and the budget leave x = (1, 0),
    // at the upper bound of x1; the Sharpe ratio is (mu1 - rf) / sqrt(Q11),
    // formed in 40-digit decimals.
    {"sr_small_excess_single_portfolio",
     Export::kSharpe,
     2,
     1,
     0,
     {0.8306716843767235, -0.09329245226979871, -0.09329245226979871, 0.02406680203025793},
     {0.0015670075610943156, 0.002477052736884289},
     {},
     0.0,
     {0.0, 1.0},
     {0.0},
     {0.5765520121625956, 0.0},
     {1.0, 0.971079522087888},
     0.0014740775309531435,
     0.00010196271115179638},
};

using Real = long double;

Real dot(const std::vector<double>& u, const std::vector<double>& v) {
  Real sum = 0;
  for (std::size_t i = 0; i < u.size(); ++i) sum += Real(u[i]) * v[i];
  return sum;
}

Real quadratic(const Case& c, const std::vector<double>& x) {
  Real sum = 0;
  for (int i = 0; i < c.n; ++i) {
    for (int j = 0; j < c.n; ++j) sum += Real(x[i]) * c.Q[i * c.n + j] * x[j];
  }
  return sum;
}

// Largest violation of the caller's rows, the bounds and the model's own rows
// (return floor; budget and no short sale for the Sharpe ratio), each
// relative to the size of its terms.
double worst_violation(const Case& c, const std::vector<double>& x) {
  const int m = c.meq + c.mineq;
  Real worst = 0;
  auto row = [&](const std::vector<double>& a, int stride, int offset, Real rhs, bool equality) {
    Real value = 0, size = std::fabs(rhs);
    for (int i = 0; i < c.n; ++i) {
      const Real t = Real(a[i * stride + offset]) * x[i];
      value += t;
      size += std::fabs(t);
    }
    const Real r = value - rhs;
    worst = std::max(worst, (equality ? std::fabs(r) : r) / (1 + size));
  };
  for (int k = 0; k < m; ++k) row(c.A, m, k, c.b[k], k < c.meq);
  for (int i = 0; i < c.n; ++i) {
    worst = std::max(worst, (Real(c.lb[i]) - x[i]) / (1 + std::fabs(x[i])));
    worst = std::max(worst, (Real(x[i]) - c.ub[i]) / (1 + std::fabs(x[i])));
  }
  std::vector<double> minus(c.returns.size());
  for (std::size_t i = 0; i < minus.size(); ++i) minus[i] = -c.returns[i];
  const std::vector<double> ones(c.n, 1.0);
  switch (c.which) {
    case Export::kIndexTracking:
      row(minus, 1, 0, -(Real(c.rb) + c.level), false);
      break;
    case Export::kMeanVariance:
      row(minus, 1, 0, -Real(c.level), false);
      break;
    case Export::kSharpe:
      row(ones, 1, 0, 1, true);
      for (double v : x) worst = std::max(worst, Real(-v));
      break;
  }
  return static_cast<double>(worst);
}

class AllocationCases : public ::testing::TestWithParam<Case> {};

TEST_P(AllocationCases, ReachTheOptimum) {
  const Case& c = GetParam();
  std::vector<double> x(c.n, 7.0);
  std::int32_t info = 12345, status = -1;
  const double* s = c.s.empty() ? nullptr : c.s.data();
  // Without rows the exports still want A and b to point somewhere.
  const double none = 0.0;
  const double* A = c.A.empty() ? &none : c.A.data();
  const double* b = c.b.empty() ? &none : c.b.data();
  switch (c.which) {
    case Export::kIndexTracking:
      status = ZVAallocIT(&c.n, c.Q.data(), c.returns.data(), s, &c.rb, &c.meq, &c.mineq,
                          A, b, c.lb.data(), c.ub.data(), &c.level, x.data(),
                          &info);
      break;
    case Export::kMeanVariance:
      status = ZVAallocMV(&c.n, c.Q.data(), c.returns.data(), &c.meq, &c.mineq, A,
                          b, c.lb.data(), c.ub.data(), &c.level, x.data(), &info);
      break;
    case Export::kSharpe:
      status = ZVAallocSharpeRatio(&c.n, c.Q.data(), c.returns.data(), &c.meq, &c.mineq,
                                   A, b, c.lb.data(), c.ub.data(), &c.level,
                                   x.data(), &info);
      break;
  }
  ASSERT_EQ(status, 0);
  ASSERT_EQ(info, 0);
  for (double v : x) ASSERT_TRUE(std::isfinite(v));
  EXPECT_LE(worst_violation(c, x), kFeasibility);
  Real objective = 0;
  switch (c.which) {
    case Export::kIndexTracking:
      objective = quadratic(c, x) / 2 - dot(c.s, x);
      break;
    case Export::kMeanVariance:
      objective = quadratic(c, x) / 2;
      break;
    case Export::kSharpe:
      objective = (dot(c.returns, x) - c.level) / std::sqrt(quadratic(c, x));
      break;
  }
  EXPECT_NEAR(static_cast<double>(objective), c.optimum, kObjective * std::fabs(c.optimum));
}

INSTANTIATE_TEST_SUITE_P(Reduced, AllocationCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
