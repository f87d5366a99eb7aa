// The three allocation models, run with workspaces of exactly the queried
// lengths (so that AddressSanitizer sees any segment that runs past them).
// Closed-form portfolios are computed by hand in the comments; optimality on
// random problems is judged by the Kuhn-Tucker conditions, with multipliers
// fitted here in long double from the constraints active at the weights.
#include "analytics/allocation/allocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analytics/allocation/qp_builders.h"
#include "toolkit/finite.h"

namespace zva::analytics {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A problem as the models take it: column-major Q and A.
struct Problem {
  int n;
  std::vector<double> Q;
  std::vector<double> mu;
  int meq = 0;
  int mineq = 0;
  std::vector<double> A = {};
  std::vector<double> b = {};
  std::vector<double> lb = {};
  std::vector<double> ub = {};

  // Appends the row a'x = c (equality) or a'x <= c, keeping equalities first.
  void add_row(const std::vector<double>& a, double c, bool equality) {
    const std::int64_t at = equality ? std::int64_t{meq} : std::int64_t{meq} + mineq;
    A.insert(A.begin() + at * n, a.begin(), a.end());
    b.insert(b.begin() + at, c);
    (equality ? meq : mineq) += 1;
  }
};

// Two assets with Q = diag(.04, .09), bounds [0, 1] and the budget row.
Problem two_assets(std::vector<double> mu) {
  Problem p{2, {0.04, 0.0, 0.0, 0.09}, std::move(mu)};
  p.lb = {0.0, 0.0};
  p.ub = {1.0, 1.0};
  p.add_row({1.0, 1.0}, 1.0, true);
  return p;
}

struct Result {
  std::vector<double> x;
  int info;
};

enum class Model { kIndexTracking, kMeanVariance, kSharpe };

// Runs a model with workspaces of exactly the queried lengths. level: target
// (mean-variance), rf (Sharpe) or d (index tracking, with r = mu, s and rb).
Result run(Model model, const Problem& p, double level, const std::vector<double>& s = {},
           double rb = 0.0) {
  std::int64_t li = 0, lr = 0;
  switch (model) {
    case Model::kIndexTracking:
      alloc_it_workspace_size(p.n, p.meq, p.mineq, li, lr);
      break;
    case Model::kMeanVariance:
      alloc_mv_workspace_size(p.n, p.meq, p.mineq, li, lr);
      break;
    case Model::kSharpe:
      alloc_sharpe_ratio_workspace_size(p.n, p.meq, p.mineq, li, lr);
      break;
  }
  std::vector<int> iw(li);
  std::vector<double> rw(lr);
  const std::vector<double> Q = p.Q;  // the models must not write it
  Result r{std::vector<double>(p.n, 0.0), 12345};
  switch (model) {
    case Model::kIndexTracking: {
      const std::vector<double> lin = s.empty() ? std::vector<double>(p.n, 0.0) : s;
      alloc_it_solve(p.n, p.Q.data(), p.mu.data(), lin.data(), rb, p.meq, p.mineq, p.A.data(),
                     p.b.data(), p.lb.data(), p.ub.data(), level, iw.data(), rw.data(), r.x.data(),
                     r.info);
      break;
    }
    case Model::kMeanVariance:
      alloc_mv_solve(p.n, p.Q.data(), p.mu.data(), p.meq, p.mineq, p.A.data(), p.b.data(),
                     p.lb.data(), p.ub.data(), level, iw.data(), rw.data(), r.x.data(), r.info);
      break;
    case Model::kSharpe:
      alloc_sharpe_ratio_solve(p.n, p.Q.data(), p.mu.data(), p.meq, p.mineq, p.A.data(), p.b.data(),
                               p.lb.data(), p.ub.data(), level, iw.data(), rw.data(), r.x.data(),
                               r.info);
      break;
  }
  EXPECT_EQ(std::memcmp(Q.data(), p.Q.data(), Q.size() * sizeof(double)), 0) << "Q was written";
  return r;
}

// ---- independent checks -------------------------------------------------

using LVec = std::vector<long double>;

long double dot(const std::vector<double>& a, const std::vector<double>& b) {
  long double s = 0.0L;
  for (std::size_t i = 0; i < a.size(); ++i) s += static_cast<long double>(a[i]) * b[i];
  return s;
}

std::vector<double> column(const Problem& p, int k) {
  return {p.A.begin() + std::int64_t{k} * p.n, p.A.begin() + std::int64_t{k + 1} * p.n};
}

LVec times_q(const Problem& p, const std::vector<double>& x) {
  LVec y(p.n, 0.0L);
  for (int j = 0; j < p.n; ++j) {
    for (int i = 0; i < p.n; ++i) y[i] += static_cast<long double>(p.Q[i + j * p.n]) * x[j];
  }
  return y;
}

// Largest violation of the rows and of lb' <= x <= ub'.
long double violation(const Problem& p, const std::vector<double>& x, const std::vector<double>& lb,
                      const std::vector<double>& ub) {
  long double worst = 0.0L;
  for (int k = 0; k < p.meq + p.mineq; ++k) {
    const long double r = dot(column(p, k), x) - p.b[k];
    worst = std::max(worst, k < p.meq ? std::fabs(r) : r);
  }
  for (int i = 0; i < p.n; ++i) {
    worst = std::max(
        {worst, static_cast<long double>(lb[i]) - x[i], static_cast<long double>(x[i]) - ub[i]});
  }
  return worst;
}

// Kuhn-Tucker conditions of minimising a function with gradient g at x over
// the rows of p and lb <= x <= ub: g + sum lambda_k n_k = 0 over the active
// constraints n_k'x <= beta_k (equalities any sign, the others lambda >= 0).
// The multipliers are the least-squares fit of that equation. Returns an empty
// string when the conditions hold to `tol` relative to |g|.
std::string kkt_failure(const Problem& p, const std::vector<double>& x, const LVec& g,
                        const std::vector<double>& lb, const std::vector<double>& ub,
                        long double tol = 1e-7L, long double scale = 0.0L) {
  const int n = p.n;
  std::vector<LVec> normals;
  std::vector<bool> signed_free;
  for (int k = 0; k < p.meq + p.mineq; ++k) {
    const std::vector<double> a = column(p, k);
    if (k < p.meq || dot(a, x) - p.b[k] > -1e-9L) {
      normals.emplace_back(a.begin(), a.end());
      signed_free.push_back(k < p.meq);
    }
  }
  for (int i = 0; i < n; ++i) {
    if (x[i] - lb[i] < 1e-9) {
      normals.emplace_back(n, 0.0L);
      normals.back()[i] = -1.0L;
      signed_free.push_back(false);
    } else if (ub[i] - x[i] < 1e-9) {
      normals.emplace_back(n, 0.0L);
      normals.back()[i] = 1.0L;
      signed_free.push_back(false);
    }
  }
  const int m = static_cast<int>(normals.size());
  // Normal equations (N'N) lambda = -N'g, Gaussian elimination with pivoting;
  // a dependent column gets lambda 0.
  std::vector<LVec> M(m, LVec(m + 1, 0.0L));
  for (int r = 0; r < m; ++r) {
    for (int c = 0; c < m; ++c) {
      for (int i = 0; i < n; ++i) M[r][c] += normals[r][i] * normals[c][i];
    }
    for (int i = 0; i < n; ++i) M[r][m] -= normals[r][i] * g[i];
  }
  LVec lambda(m, 0.0L);
  std::vector<int> pivot_col(m, -1);
  int row = 0;
  for (int c = 0; c < m && row < m; ++c) {
    int best = row;
    for (int r = row; r < m; ++r) {
      if (std::fabs(M[r][c]) > std::fabs(M[best][c])) best = r;
    }
    if (std::fabs(M[best][c]) < 1e-14L) continue;
    std::swap(M[best], M[row]);
    for (int r = 0; r < m; ++r) {
      if (r == row) continue;
      const long double f = M[r][c] / M[row][c];
      for (int k = c; k <= m; ++k) M[r][k] -= f * M[row][k];
    }
    pivot_col[row++] = c;
  }
  for (int r = 0; r < row; ++r) lambda[pivot_col[r]] = M[r][m] / M[r][pivot_col[r]];
  long double gmax = 0.0L, res = 0.0L;
  for (int i = 0; i < n; ++i) gmax = std::max(gmax, std::fabs(g[i]));
  for (int i = 0; i < n; ++i) {
    long double r = g[i];
    for (int k = 0; k < m; ++k) r += lambda[k] * normals[k][i];
    res = std::max(res, std::fabs(r));
  }
  if (scale == 0.0L) scale = gmax;
  if (res > tol * scale) return "stationarity residual " + std::to_string((double)(res / scale));
  for (int k = 0; k < m; ++k) {
    if (!signed_free[k] && lambda[k] < -tol * scale) {
      return "negative multiplier " + std::to_string((double)(lambda[k] / scale));
    }
  }
  return "";
}

// Random long-only problem: budget, a sector cap on the first third, bounds.
Problem random_problem(int n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.02, 0.15);
  const int k = n + 3;
  std::vector<double> G(std::int64_t{k} * n);
  for (double& v : G) v = 0.1 * normal(gen);
  Problem p{n, std::vector<double>(std::int64_t{n} * n), std::vector<double>(n)};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      long double s = 0.0L;
      for (int t = 0; t < k; ++t) s += static_cast<long double>(G[t + i * k]) * G[t + j * k];
      p.Q[i + j * n] = static_cast<double>(s / k) + (i == j ? 1e-3 : 0.0);
    }
    p.mu[i] = uniform(gen);
  }
  p.lb.assign(n, 0.0);
  p.ub.assign(n, 0.35);
  p.add_row(std::vector<double>(n, 1.0), 1.0, true);
  std::vector<double> sector(n, 0.0);
  for (int i = 0; i < n / 3; ++i) sector[i] = 1.0;
  p.add_row(sector, 0.3, false);
  return p;
}

// ---- closed forms -------------------------------------------------------

TEST(AllocationModels, TwoAssetClosedForms) {
  struct Case {
    const char* name;
    Model model;
    std::vector<double> mu;
    double level;
    double x1, x2;
  };
  const Case kCases[] = {
      // Minimum variance on the budget: x ~ (1/.04, 1/.09) = (9/13, 4/13).
      {"mean-variance, low target", Model::kMeanVariance, {0.05, 0.10}, 0.0, 9.0 / 13, 4.0 / 13},
      // .05 x1 + .10 x2 = .09 with x1 + x2 = 1: (.2, .8).
      {"mean-variance, target .09", Model::kMeanVariance, {0.05, 0.10}, 0.09, 0.2, 0.8},
      // Tangency Q^-1 (mu - rf) = (.06/.04, .09/.09) = (1.5, 1), normalised
      // (.6, .4).
      {"maximum Sharpe ratio", Model::kSharpe, {0.08, 0.11}, 0.02, 0.6, 0.4},
      // Index tracking with s = 0 and r'x >= rb + d = 0 + .09: as
      // mean-variance.
      {"index tracking, binding return", Model::kIndexTracking, {0.05, 0.10}, 0.09, 0.2, 0.8},
      {"index tracking, slack return",
       Model::kIndexTracking,
       {0.05, 0.10},
       0.01,
       9.0 / 13,
       4.0 / 13},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.model, two_assets(c.mu), c.level);
    EXPECT_EQ(r.info, 0);
    EXPECT_NEAR(r.x[0], c.x1, 1e-10);
    EXPECT_NEAR(r.x[1], c.x2, 1e-10);
  }
}

// Index tracking's linear term: minimise 1/2 x'Qx - s'x on the budget.
// With Q = diag(.04, .09) and s = (.05, 0): stationarity .04 x1 - .05 = .09 x2
// + nu, x1 + x2 = 1 gives x1 = (.09 + .05) / .13 = 14/13 > 1, so x = (1, 0) at
// the bound. With s = (.01, 0): x1 = .10 / .13 = 10/13.
TEST(AllocationModels, IndexTrackingLinearTerm) {
  const Result at_bound = run(Model::kIndexTracking, two_assets({0.05, 0.10}), 0.0, {0.05, 0.0});
  EXPECT_EQ(at_bound.info, 0);
  EXPECT_NEAR(at_bound.x[0], 1.0, 1e-10);
  const Result inside = run(Model::kIndexTracking, two_assets({0.05, 0.10}), 0.0, {0.01, 0.0});
  EXPECT_EQ(inside.info, 0);
  EXPECT_NEAR(inside.x[0], 10.0 / 13, 1e-10);
  EXPECT_NEAR(inside.x[1], 3.0 / 13, 1e-10);
}

// The largest attainable return is .10 (x = (0, 1)); rb = .03.
TEST(AllocationModels, IndexTrackingReturnShortfall) {
  const Problem p = two_assets({0.05, 0.10});
  const Result met = run(Model::kIndexTracking, p, 0.07, {}, 0.03);
  EXPECT_EQ(met.info, 0);
  EXPECT_NEAR(met.x[1], 1.0, 1e-10);
  const Result missed = run(Model::kIndexTracking, p, 0.07 + 2e-8, {}, 0.03);
  EXPECT_EQ(missed.info, -100);
}

// ---- information codes --------------------------------------------------

TEST(AllocationModels, CovarianceRefusedBeforeAnySolve) {
  struct Case {
    const char* name;
    std::vector<double> Q;  // column-major
    int info;
  };
  const Case kCases[] = {
      {"eigenvalue 1e-13 below the threshold", {1, 0, 0, 1e-13}, -108},
      {"indefinite", {1, 2, 2, 1}, -108},
      // Lower triangle 10: the solver would work on [[1, 10], [10, 1]].
      {"indefinite lower triangle, harmless upper", {1, 10, 0, 1}, -108},
      {"NaN in the lower triangle", {1, kNaN, 0, 1}, toolkit::kNotFinite},
      {"infinity on the diagonal", {kInf, 0, 0, 1}, toolkit::kNotFinite},
  };
  for (const Case& c : kCases) {
    for (Model model : {Model::kIndexTracking, Model::kMeanVariance, Model::kSharpe}) {
      SCOPED_TRACE(std::string(c.name) + " model " + std::to_string(static_cast<int>(model)));
      Problem p = two_assets({0.05, 0.10});
      p.Q = c.Q;
      const Result r = run(model, p, 0.0);
      EXPECT_EQ(r.info, c.info);
      EXPECT_EQ(r.x, (std::vector<double>{0.0, 0.0}));
    }
  }
}

// A NaN in the data beside Q (a row, a right-hand side, a bound, the returns,
// the linear term, the target, rf, rb or d) answers no comparison: the solver
// came back with NaN weights, or weights that ignore the row, and index
// tracking reported them as a success. Each is refused before any solve.
TEST(AllocationModels, NaNDataRefusedBeforeAnySolve) {
  struct Case {
    const char* name;
    void (*spoil)(Problem&, double& level, std::vector<double>& s, double& rb);
  };
  const Case kCases[] = {
      {"row", [](Problem& p, double&, std::vector<double>&, double&) { p.A[1] = kNaN; }},
      {"right-hand side",
       [](Problem& p, double&, std::vector<double>&, double&) { p.b[0] = kNaN; }},
      {"lower bound", [](Problem& p, double&, std::vector<double>&, double&) { p.lb[0] = kNaN; }},
      {"upper bound", [](Problem& p, double&, std::vector<double>&, double&) { p.ub[1] = kNaN; }},
      {"returns", [](Problem& p, double&, std::vector<double>&, double&) { p.mu[0] = kNaN; }},
      {"target, rf or d",
       [](Problem&, double& level, std::vector<double>&, double&) { level = kNaN; }},
  };
  for (const Case& c : kCases) {
    for (Model model : {Model::kIndexTracking, Model::kMeanVariance, Model::kSharpe}) {
      SCOPED_TRACE(std::string(c.name) + " model " + std::to_string(static_cast<int>(model)));
      Problem p = two_assets({0.05, 0.10});
      double level = 0.0;
      std::vector<double> lin(2, 0.0);
      double rb = 0.0;
      c.spoil(p, level, lin, rb);
      const Result r = run(model, p, level, lin, rb);
      EXPECT_EQ(r.info, toolkit::kNotFinite);
      EXPECT_EQ(r.x, (std::vector<double>{0.0, 0.0}));
    }
  }
  // Index tracking's own data: the linear term and the benchmark return.
  const Result s = run(Model::kIndexTracking, two_assets({0.05, 0.10}), 0.0, {kNaN, 0.0});
  EXPECT_EQ(s.info, toolkit::kNotFinite);
  const Result rb = run(Model::kIndexTracking, two_assets({0.05, 0.10}), 0.0, {}, kNaN);
  EXPECT_EQ(rb.info, toolkit::kNotFinite);
}

// Infinities keep their meaning (a row or target that binds nothing), but
// weights that come back infinite or NaN are never a result: an infinite
// entry in a row or in index tracking's linear term gave NaN weights with
// info 0.
TEST(AllocationModels, NonFiniteWeightsAreNeverAResult) {
  // x1 <= inf binds nothing: the minimum-variance budget portfolio of
  // diag(.04, .09) stays x1 = .09 / .13 = 9/13.
  Problem unbinding = two_assets({0.05, 0.10});
  unbinding.add_row({1.0, 0.0}, kInf, false);
  const Result free_row = run(Model::kIndexTracking, unbinding, -kInf);
  EXPECT_EQ(free_row.info, 0);
  EXPECT_NEAR(free_row.x[0], 9.0 / 13.0, 1e-12);
  auto expect_no_infinite_result = [](const Result& r) {
    const bool finite = std::isfinite(r.x[0]) && std::isfinite(r.x[1]);
    EXPECT_TRUE(r.info < 0 || finite) << r.info << " " << r.x[0] << " " << r.x[1];
  };
  for (Model model : {Model::kIndexTracking, Model::kMeanVariance, Model::kSharpe}) {
    SCOPED_TRACE(static_cast<int>(model));
    Problem p = two_assets({0.05, 0.10});
    p.add_row({1.0, kInf}, 1.0, false);  // x1 + inf x2 <= 1
    expect_no_infinite_result(run(model, p, model == Model::kIndexTracking ? 0.0 : 0.06));
  }
  for (double v : {kInf, -kInf}) {
    SCOPED_TRACE(v);
    expect_no_infinite_result(run(Model::kIndexTracking, two_assets({v, 0.10}), 0.0, {v, 0.0}));
  }
}

// Only the lower triangle counts: an upper triangle of garbage (even a NaN)
// gives the portfolio of the symmetric matrix, and eigenvalue 1e-12 passes.
TEST(AllocationModels, UpperTriangleIsNotRead) {
  Problem p = two_assets({0.05, 0.10});
  p.Q = {0.04, 0.0, kNaN, 0.09};
  const Result r = run(Model::kMeanVariance, p, 0.0);
  EXPECT_EQ(r.info, 0);
  EXPECT_NEAR(r.x[0], 9.0 / 13, 1e-10);

  p.Q = {1.0, 0.0, 0.0, 1e-12};
  EXPECT_EQ(run(Model::kMeanVariance, p, 0.0).info, 0);
}

TEST(AllocationModels, UnreachableTargets) {
  const Problem p = two_assets({0.05, 0.10});
  // No budget portfolio earns .11: the pre-check fails.
  EXPECT_EQ(run(Model::kMeanVariance, p, 0.11).info, -100);
  // No budget portfolio earns more than rf.
  for (double rf : {0.10, 0.12}) {
    SCOPED_TRACE(rf);
    EXPECT_EQ(run(Model::kSharpe, p, rf).info, -100);
  }
  // With lb = -1, x = (-1, 2) earns .15 > rf, but the Sharpe weights are never
  // negative and no long portfolio earns more than .10: the same -100 as
  // without the short positions, for every rf at or above .10.
  Problem shortable = p;
  shortable.lb = {-1.0, -1.0};
  shortable.ub = {2.0, 2.0};
  for (double rf : {0.12, 0.10, 0.10 - 5e-11}) {
    SCOPED_TRACE(rf);
    EXPECT_EQ(run(Model::kSharpe, shortable, rf).info, -100);
  }
  // Just below .10 by more than the margin, it solves: all in the second asset.
  for (double below : {2e-10, 1e-8, 3e-8, 1e-7, 3e-7}) {
    SCOPED_TRACE(below);
    const Result r = run(Model::kSharpe, shortable, 0.10 - below);
    EXPECT_EQ(r.info, 0);
    EXPECT_NEAR(r.x[1], 1.0, 1e-12);
  }
}

// A solver failure reaches the caller unchanged: bounds crossed (the exports
// refuse them, the model hands them to the solver).
TEST(AllocationModels, SolverFailurePassesThrough) {
  Problem p = two_assets({0.05, 0.10});
  p.lb = {0.6, 0.0};
  p.ub = {0.5, 1.0};
  EXPECT_EQ(run(Model::kIndexTracking, p, 0.0).info, -1005);
}

// ---- maximum Sharpe ratio ------------------------------------------------

// Sharpe ratio of x, in long double.
long double sharpe(const Problem& p, const std::vector<double>& x, double rf) {
  const LVec qx = times_q(p, x);
  long double v = 0.0L;
  for (int i = 0; i < p.n; ++i) v += qx[i] * x[i];
  return (dot(p.mu, x) - rf) / std::sqrt(v);
}

// Kuhn-Tucker conditions of maximising the Sharpe ratio over the rows and the
// bounds max(lb, 0) <= x <= ub, with the budget sum x = 1: the gradient of -S
// is proportional to (mu'x - rf) Qx - (x'Qx) mu.
std::string sharpe_kkt_failure(const Problem& caller, const std::vector<double>& x, double rf) {
  Problem p = caller;
  p.add_row(std::vector<double>(p.n, 1.0), 1.0, true);
  const LVec qx = times_q(p, x);
  long double v = 0.0L;
  for (int i = 0; i < p.n; ++i) v += qx[i] * x[i];
  const long double e = dot(p.mu, x) - rf;
  LVec g(p.n);
  for (int i = 0; i < p.n; ++i) g[i] = e * qx[i] - v * p.mu[i];
  std::vector<double> lb(p.n);
  for (int i = 0; i < p.n; ++i) lb[i] = std::max(p.lb[i], 0.0);
  std::vector<double> ub = p.ub;
  for (double& u : ub) u = std::isfinite(u) ? u : 1e300;
  return kkt_failure(p, x, g, lb, ub, 1e-6L);
}

// The caller's equality rows hold at the weights: the first asset's weight is
// fixed at .25, and that row and the budget are repeated up to 3n + 10 times
// beside the sector cap, in workspaces of exactly the queried length.
TEST(AllocationModels, SharpeHonoursManyEqualityRows) {
  for (int n : {2, 3, 10}) {
    for (int meq : {1, 2 * n + 4, 3 * n + 10}) {
      SCOPED_TRACE("n " + std::to_string(n) + " meq " + std::to_string(meq));
      Problem p = random_problem(n, 100 + n);
      std::vector<double> first(n, 0.0);
      first[0] = 1.0;
      for (int k = 0; k < meq; ++k) {
        p.add_row(k % 2 == 0 ? first : std::vector<double>(n, 1.0), k % 2 == 0 ? 0.25 : 1.0, true);
      }
      p.ub.assign(n, 1.0);
      const Result r = run(Model::kSharpe, p, 0.01);
      ASSERT_EQ(r.info, 0);
      EXPECT_NEAR(r.x[0], 0.25, 1e-9);
      EXPECT_LT(violation(p, r.x, p.lb, p.ub), 1e-9L);
      EXPECT_EQ(sharpe_kkt_failure(p, r.x, 0.01), "");
    }
  }
}

// Infinite bounds (absent for the solver) give the portfolio of the problem
// without them; negative lower bounds still give non-negative weights.
TEST(AllocationModels, SharpeBoundsAbsentOrNegative) {
  const Problem finite = two_assets({0.08, 0.11});
  Problem open = finite;
  open.lb = {-kInf, -0.5};
  open.ub = {kInf, kInf};
  const Result a = run(Model::kSharpe, finite, 0.02);
  const Result b = run(Model::kSharpe, open, 0.02);
  ASSERT_EQ(b.info, 0);
  EXPECT_NEAR(b.x[0], a.x[0], 1e-10);
  EXPECT_NEAR(b.x[1], a.x[1], 1e-10);

  // mu of the second asset below rf: the unconstrained tangency would short it.
  Problem shortable = two_assets({0.08, 0.01});
  shortable.lb = {-1.0, -1.0};
  const Result c = run(Model::kSharpe, shortable, 0.02);
  ASSERT_EQ(c.info, 0);
  EXPECT_GE(c.x[1], 0.0);
  EXPECT_NEAR(c.x[0], 1.0, 1e-10);
}

// An asset held at zero (ub = 0, whatever its floor) beside capped ones: the
// portfolio is the same for every rf below the best return 0.05, however
// close, and rf at 0.05 leaves nothing that beats it.
TEST(AllocationModels, SharpeAssetHeldAtZero) {
  const std::vector<double> vol = {0.27, 0.11, 0.16, 0.12};
  Problem p{4, std::vector<double>(16), {0.05, 0.05, 0.02, 0.05}};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) p.Q[i + 4 * j] = (i == j ? 1.0 : 0.3) * vol[i] * vol[j];
  }
  p.add_row({1.0, 1.0, 1.0, 1.0}, 1.0, true);
  p.ub = {0.0, 0.5, 0.5, 0.5};
  struct Case {
    double lb0;
    double rf;
    int info;
  };
  const Case kCases[] = {
      {0.0, 0.0, 0},        {0.0, 0.04, 0},     {0.0, 0.049, 0},  {0.0, 0.0499, 0},
      {0.0, 0.04999, 0},    {0.0, 0.049999, 0}, {-0.2, 0.0499, 0}, {-0.2, 0.049, 0},
      {0.0, 0.05, -100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("lb0 " + std::to_string(c.lb0) + " rf " + std::to_string(c.rf));
    Problem q = p;
    q.lb = {c.lb0, 0.0, 0.0, 0.0};
    const Result r = run(Model::kSharpe, q, c.rf);
    ASSERT_EQ(r.info, c.info);
    if (c.info != 0) continue;
    const std::vector<double> expected = {0.0, 0.5, 0.0, 0.5};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.x[i], expected[i], 1e-9);
    EXPECT_EQ(sharpe_kkt_failure(q, r.x, c.rf), "");
  }
}

// An infinite risk-free return leaves no finite problem: refused as data that
// are not numbers, x zero, before any solve.
TEST(AllocationModels, SharpeInfiniteRiskFreeIsNotFinite) {
  const Result r = run(Model::kSharpe, two_assets({0.08, 0.11}), -kInf);
  EXPECT_EQ(r.info, toolkit::kNotFinite);
  EXPECT_EQ(r.x[0], 0.0);
  EXPECT_EQ(r.x[1], 0.0);
}

// ---- random problems ----------------------------------------------------

TEST(AllocationModels, RandomProblemsSatisfyKuhnTucker) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const int n = 4 + static_cast<int>(seed % 5) * 3;
    SCOPED_TRACE("seed " + std::to_string(seed) + " n " + std::to_string(n));
    const Problem p = random_problem(n, seed);
    // Mean-variance at a target between the minimum-variance return and the
    // largest attainable one.
    const Result low = run(Model::kMeanVariance, p, 0.0);
    ASSERT_EQ(low.info, 0);
    EXPECT_LT(violation(p, low.x, p.lb, p.ub), 1e-9L);
    const LVec g0 = times_q(p, low.x);
    EXPECT_EQ(kkt_failure(p, low.x, g0, p.lb, p.ub), "");

    const Result best = run(Model::kSharpe, p, 0.01);
    ASSERT_EQ(best.info, 0);
    EXPECT_LT(violation(p, best.x, p.lb, p.ub), 1e-9L);
    EXPECT_EQ(sharpe_kkt_failure(p, best.x, 0.01), "");

    const double target = static_cast<double>(dot(p.mu, best.x)) + 0.004;
    const Result mv = run(Model::kMeanVariance, p, target);
    if (mv.info == -100) continue;  // above the attainable returns
    ASSERT_EQ(mv.info, 0);
    Problem with_return = p;
    std::vector<double> minus_mu(n);
    for (int i = 0; i < n; ++i) minus_mu[i] = -p.mu[i];
    with_return.add_row(minus_mu, -target, false);
    EXPECT_LT(violation(with_return, mv.x, p.lb, p.ub), 1e-9L);
    EXPECT_EQ(kkt_failure(with_return, mv.x, times_q(p, mv.x), p.lb, p.ub), "");
    // The maximum Sharpe ratio beats the mean-variance portfolios.
    EXPECT_GE(sharpe(p, best.x, 0.01), sharpe(p, mv.x, 0.01) - 1e-9L);
    EXPECT_GE(sharpe(p, best.x, 0.01), sharpe(p, low.x, 0.01) - 1e-9L);

    // Index tracking of an equally weighted benchmark w: s = Q w. The
    // benchmark, where feasible, is its own best tracker; with a required
    // excess return d over rb = mu'w the return row binds.
    std::vector<double> w(n, 1.0 / n);
    const LVec qw = times_q(p, w);
    const std::vector<double> s(qw.begin(), qw.end());
    const double rb = static_cast<double>(dot(p.mu, w));
    const Result same = run(Model::kIndexTracking, p, 0.0, s, rb);
    ASSERT_EQ(same.info, 0);
    if (violation(p, w, p.lb, p.ub) <= 0.0L) {
      for (int i = 0; i < n; ++i) EXPECT_NEAR(same.x[i], w[i], 1e-9);
    }
    const double d = 0.002;
    const Result it = run(Model::kIndexTracking, p, d, s, rb);
    if (it.info == -100) continue;  // above the attainable returns
    ASSERT_EQ(it.info, 0);
    EXPECT_GE(static_cast<double>(dot(p.mu, it.x)) - rb, d - 1e-9);
    LVec g = times_q(p, it.x);
    long double scale = 0.0L;
    for (int i = 0; i < n; ++i) {
      scale = std::max({scale, std::fabs(g[i]), std::fabs(static_cast<long double>(s[i]))});
      g[i] -= s[i];
    }
    Problem it_rows = p;
    it_rows.add_row(minus_mu, -(rb + d), false);
    EXPECT_LT(violation(it_rows, it.x, p.lb, p.ub), 1e-9L);
    EXPECT_EQ(kkt_failure(it_rows, it.x, g, p.lb, p.ub, 1e-7L, scale), "");
  }
}

// ---- workspace sizes ------------------------------------------------------

TEST(AllocationModels, SizeQueriesGrowWithTheProblemAndNeverWrap) {
  std::int64_t iw = 0, rw = 0, iw2 = 0, rw2 = 0;
  for (auto query :
       {alloc_it_workspace_size, alloc_mv_workspace_size, alloc_sharpe_ratio_workspace_size}) {
    query(10, 2, 3, iw, rw);
    query(10, 3, 3, iw2, rw2);
    EXPECT_GT(rw2, rw);
    EXPECT_GE(iw2, iw);
    // 50000 assets and 100000 rows need more than 2^31 doubles: the length
    // must say so rather than wrap to something small.
    query(50000, 100000, 0, iw, rw);
    EXPECT_GT(rw, std::int64_t{INT32_MAX});
    query(INT32_MAX, INT32_MAX, INT32_MAX, iw, rw);
    EXPECT_GT(rw, std::int64_t{INT32_MAX});
    EXPECT_GT(iw, std::int64_t{INT32_MAX});
  }
}

}  // namespace
}  // namespace zva::analytics
