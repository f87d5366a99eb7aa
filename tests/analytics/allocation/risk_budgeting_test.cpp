// Risk budgeting against its closed forms, against a bisection in long double
// for two assets, and against its promise on random inputs: the risk
// contributions w_i (Sigma w)_i are proportional to the budgets.
#include "analytics/allocation/risk_budgeting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace zva::analytics {
namespace {

struct Result {
  std::vector<double> x;
  int info = 0;
};

Result solve(int n, const std::vector<double>& Sigma, const std::vector<double>& b, int mode = 1,
             double x_fill = 0.0) {
  std::int64_t liw = 0, lrw = 0;
  risk_budgeting_workspace_size(n, liw, lrw);
  std::vector<int> iw(static_cast<std::size_t>(liw) + 1, -7);
  std::vector<double> rw(static_cast<std::size_t>(lrw) + 1,
                         std::numeric_limits<double>::quiet_NaN());
  Result r;
  r.x.assign(n > 0 ? n : 1, x_fill);
  r.info = 12345;
  risk_budgeting_solve(n, Sigma.data(), b.data(), mode, iw.data(), rw.data(), r.x.data(), r.info);
  return r;
}

// Sigma_ij = s_i s_j (i == j ? 1 : rho).
std::vector<double> equicorrelated(const std::vector<double>& s, double rho) {
  const std::size_t n = s.size();
  std::vector<double> Sigma(n * n);
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = 0; i < n; ++i) Sigma[i + j * n] = s[i] * s[j] * (i == j ? 1.0 : rho);
  }
  return Sigma;
}

// Largest |c_i / sum c - b_i / sum b| / (b_i / sum b), c_i = w_i (Sigma w)_i,
// in long double.
double budget_error(int n, const std::vector<double>& Sigma, const std::vector<double>& b,
                    const std::vector<double>& w) {
  std::vector<long double> c(n);
  long double total_c = 0, total_b = 0;
  for (int i = 0; i < n; ++i) {
    long double sw = 0;
    for (int j = 0; j < n; ++j) sw += static_cast<long double>(Sigma[i + j * n]) * w[j];
    c[i] = w[i] * sw;
    total_c += c[i];
    total_b += b[i];
  }
  long double worst = 0;
  for (int i = 0; i < n; ++i) {
    const long double share = b[i] / total_b;
    worst = std::max(worst, std::fabs(c[i] / total_c - share) / share);
  }
  return static_cast<double>(worst);
}

TEST(RiskBudgeting, WorkspaceSize) {
  struct Case {
    int n;
    std::int64_t liw, lrw;
  };
  const Case cases[] = {
      {1, 2, 10}, {3, 6, 40}, {10, 20, 271}, {0, 0, 0}, {-4, 0, 0}};  // 0 for n < 1
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    std::int64_t liw = -1, lrw = -1;
    risk_budgeting_workspace_size(c.n, liw, lrw);
    EXPECT_EQ(liw, c.liw);
    EXPECT_EQ(lrw, c.lrw);  // n(2n + 7) + 1
  }
}

// F, g and H at a point, by hand: Sigma = [[4, 2], [2, 9]] has rho = 1/3,
// b = (1, 2), x = (1, 2).
TEST(RiskBudgeting, EvaluateByHand) {
  const double Sigma[4] = {4, 2, 2, 9};
  const double b[2] = {1, 2};
  const double x[2] = {1, 2};
  double F = 0, g[2], H[4];
  risk_budgeting_evaluate(2, Sigma, b, x, F, g, H);
  // y'Ry / 2 = (1 + 4 + 2 * 2 / 3) / 2 = 19/6; minus 1 ln 1 + 2 ln 2.
  EXPECT_NEAR(F, 19.0 / 6.0 - 2.0 * std::log(2.0), 1e-15);
  EXPECT_NEAR(g[0], -1.0 + 1.0 + 2.0 / 3.0, 1e-15);
  EXPECT_NEAR(g[1], -1.0 + 1.0 / 3.0 + 2.0, 1e-15);
  EXPECT_NEAR(H[0], 1.0 + 1.0, 1e-15);
  EXPECT_NEAR(H[1], 1.0 / 3.0, 1e-15);
  EXPECT_NEAR(H[2], 1.0 / 3.0, 1e-15);
  EXPECT_NEAR(H[3], 1.0 + 2.0 / 4.0, 1e-15);
}

TEST(RiskBudgeting, ClosedForms) {
  struct Case {
    const char* name;
    std::vector<double> sigma;
    double rho;
    std::vector<double> b;
    std::vector<double> want;  // before normalising to sum 1
  };
  const Case cases[] = {
      // Uncorrelated: w_i proportional to sqrt(b_i) / sigma_i.
      {"uncorrelated", {0.1, 0.2, 0.3}, 0.0, {1, 4, 9}, {1 / 0.1, 2 / 0.2, 3 / 0.3}},
      {"uncorrelated skewed", {0.3, 0.05, 1.0, 0.2}, 0.0, {1e-4, 0.5, 0.2, 3}, {}},
      // Equal budgets and one common correlation: w_i proportional to 1/sigma_i,
      // (0.545, 0.273, 0.182) for sigma = (.1, .2, .3).
      {"equicorrelated", {0.1, 0.2, 0.3}, 0.5, {1, 1, 1}, {6.0 / 11, 3.0 / 11, 2.0 / 11}},
      {"equicorrelated negative", {0.1, 0.2, 0.3}, -0.3, {2, 2, 2}, {10, 5, 10.0 / 3}},
      // Equal variances too: 1/n.
      {"all equal", {0.2, 0.2, 0.2, 0.2}, 0.4, {3, 3, 3, 3}, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.sigma.size());
    std::vector<double> want = c.want;
    if (want.empty()) {
      for (int i = 0; i < n; ++i) want.push_back(std::sqrt(c.b[i]) / c.sigma[i]);
    }
    double total = 0;
    for (double v : want) total += v;
    const Result r = solve(n, equicorrelated(c.sigma, c.rho), c.b);
    ASSERT_EQ(r.info, 0);
    // Stopping on a step below 1e-6 in y leaves an error of that order.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(r.x[i], want[i] / total, 1e-6) << i;
  }
}

// Two assets: w1 (w1 + rho w2) b2 = w2 (rho w1 + w2) b1 with w2 = 1 - w1,
// solved by bisection in long double. The skewed case used to end on the
// mixed-sign root (-1.06, 2.06) with info 0.
TEST(RiskBudgeting, TwoAssetsAgainstBisection) {
  struct Case {
    double rho, b1, b2;
  };
  const Case cases[] = {{0.5, 0.01, 0.99}, {0.5, 1e-6, 1},  {0.9, 0.001, 0.999},
                        {-0.8, 0.3, 0.7},  {0.0, 0.5, 0.5}, {0.95, 0.99, 0.01}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rho << " " << c.b1);
    auto excess = [&](long double w1) {
      const long double w2 = 1 - w1;
      return w1 * (w1 + c.rho * w2) * c.b2 - w2 * (c.rho * w1 + w2) * c.b1;
    };
    long double lo = 0, hi = 1;  // excess(0) < 0 < excess(1)
    for (int k = 0; k < 200; ++k) {
      const long double mid = (lo + hi) / 2;
      (excess(mid) < 0 ? lo : hi) = mid;
    }
    const Result r = solve(2, {1, c.rho, c.rho, 1}, {c.b1, c.b2});
    ASSERT_EQ(r.info, 0);
    EXPECT_NEAR(r.x[0], static_cast<double>(lo), 1e-6);
    EXPECT_NEAR(r.x[1], static_cast<double>(1 - lo), 1e-6);
  }
  const Result r = solve(2, {1, 0.5, 0.5, 1}, {0.01, 0.99});
  EXPECT_NEAR(r.x[0], 0.0193, 5e-5);
}

// Scaling the budgets changes nothing; budgets of 1e-10 used to stop at once.
TEST(RiskBudgeting, BudgetScaleDoesNotMatter) {
  const std::vector<double> Sigma = equicorrelated({0.1, 0.25, 0.4}, 0.3);
  const std::vector<double> b = {1, 2, 5};
  const Result ref = solve(3, Sigma, b);
  ASSERT_EQ(ref.info, 0);
  for (double scale : {1e-10, 1e-300, 1e10, 1e250}) {
    SCOPED_TRACE(scale);
    const Result r = solve(3, Sigma, {b[0] * scale, b[1] * scale, b[2] * scale});
    ASSERT_EQ(r.info, 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.x[i], ref.x[i], 1e-12);
  }
}

// Random covariances and budgets spread over four orders of magnitude: the
// contributions follow the budgets, every weight is positive and they sum to 1.
TEST(RiskBudgeting, ContributionsFollowBudgets) {
  std::mt19937_64 rng(20261214);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> exponent(-4, 0);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 2 + trial % 9;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
    // Sigma = A A' / n + diag(0.01), with scaled rows for unequal volatilities.
    std::vector<double> A(n * n), Sigma(n * n), b(n), scale(n);
    for (double& a : A) a = normal(rng);
    for (int i = 0; i < n; ++i) scale[i] = std::exp(normal(rng));
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        double s = 0;
        for (int k = 0; k < n; ++k) s += A[i + k * n] * A[j + k * n];
        Sigma[i + j * n] = scale[i] * scale[j] * (s / n + (i == j ? 0.01 : 0.0));
      }
    }
    for (double& v : b) v = std::pow(10.0, exponent(rng));
    const Result r = solve(n, Sigma, b);
    ASSERT_EQ(r.info, 0);
    double sum = 0;
    for (double w : r.x) {
      EXPECT_GT(w, 0.0);
      sum += w;
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);
    // The iteration stops once a Newton step in y is below 1e-6 (budgets
    // summing to 1) and keeps the point before that step, so y is known to
    // about 1e-6 and a contribution, through y_i and (Ry)_i, to about
    // n 1e-6 / y_i, y_i of the order of sqrt(share) times the conditioning.
    double total = 0, smallest = 1;
    for (double v : b) total += v;
    for (double v : b) smallest = std::min(smallest, v / total);
    EXPECT_LT(budget_error(n, Sigma, b, r.x), 1e-4 / std::sqrt(smallest));
  }
}

// Rejected arguments leave x untouched and never reach LAPACK.
TEST(RiskBudgeting, RejectedArguments) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> Sigma = equicorrelated({0.1, 0.2}, 0.3);
  struct Case {
    const char* name;
    int n;
    std::vector<double> Sigma;
    std::vector<double> b;
    int mode;
    int want;
  };
  const Case cases[] = {
      {"n = 0", 0, {1.0}, {1.0}, 1, kRiskBudgetingBadOrder},
      {"n < 0", -3, {1.0}, {1.0}, 1, kRiskBudgetingBadOrder},
      {"zero budget", 2, Sigma, {0.0, 1.0}, 1, kRiskBudgetingBadBudget},
      {"negative budget", 2, Sigma, {1.0, -1.0}, 1, kRiskBudgetingBadBudget},
      {"NaN budget", 2, Sigma, {nan, 1.0}, 1, kRiskBudgetingBadBudget},
      {"infinite budget", 2, Sigma, {1.0, inf}, 1, kRiskBudgetingBadBudget},
      {"budgets overflow their sum", 2, Sigma, {1e308, 1e308}, 1, kRiskBudgetingBadBudget},
      {"mode 0", 2, Sigma, {1.0, 1.0}, 0, kRiskBudgetingBadMode},
      {"mode 2", 2, Sigma, {1.0, 1.0}, 2, kRiskBudgetingBadMode},
      {"singular", 2, {1, 1, 1, 1}, {1.0, 1.0}, 1, kRiskBudgetingNotPositiveDefinite},
      {"indefinite", 2, {1, 2, 2, 1}, {1.0, 1.0}, 1, kRiskBudgetingNotPositiveDefinite},
      // The smallest eigenvalue 1e-13 lies below 1e-12 in single precision.
      {"nearly singular",
       2,
       {1, 1 - 1e-13, 1 - 1e-13, 1},
       {1, 1},
       1,
       kRiskBudgetingNotPositiveDefinite},
      {"NaN in Sigma", 2, {1, nan, nan, 1}, {1.0, 1.0}, 1, kRiskBudgetingNotPositiveDefinite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = solve(c.n, c.Sigma, c.b, c.mode, 42.0);
    EXPECT_EQ(r.info, c.want);
    for (double v : r.x) EXPECT_EQ(v, 42.0);
  }
}

}  // namespace
}  // namespace zva::analytics
