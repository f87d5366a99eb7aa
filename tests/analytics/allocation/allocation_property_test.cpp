// Seeded random problems for the three allocation exports, each feasible and
// bounded by construction (a point x0 within every row and bound is drawn
// first, and the rows and bounds are placed around it), drawn with: n from 2
// to 60; factor, dense and near-singular covariances; covariance and return
// scales from 1e-4 to 1e3; budget rows, the budget again times 2, 10 or 100,
// a row given once as an equality and once as two opposite inequalities,
// further equality and inequality rows; infinite, negative and equal bounds;
// return floors from -inf and -1e10 through inactive ones to the largest
// attainable return.
//
// Every status 0 is judged by the independent long-double judge of
// kkt_judge.h (not by the library's verdict): no false success is allowed,
// and every warning must come with feasible weights. Failure codes on these
// problems (all have a clean optimum) must stay below 1%. The counts by kind
// are printed once per model.
//
// Under AddressSanitizer (the Debug sanitizer build, about ten times slower
// here: 3000 problems per export take some 25 s there against 3 s) the same
// generator runs on the first 1000 seeds per export (kProblemsPerModel); the
// RelWithDebInfo build runs all 3000.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "allocation_calls.h"
#include "kkt_judge.h"
#include "portfolio_shapes.h"

namespace zva::analytics {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kProblemsPerModel = 1000;
#else
constexpr int kProblemsPerModel = 3000;
#endif

using calls::add_row;
using calls::Call;
using calls::dot;
using calls::judge_result;
using calls::kInf;
using calls::kJudgeStationarity;
using calls::kJudgeTolerance;
using calls::Model;
using calls::model_name;
using calls::Problem;
using calls::run;

using shapes::Rng;

// Ranges of the draw: the largest n, and the decimal exponents of the
// covariance's and the returns' scales.
struct Ranges {
  int max_n = 60;
  double q_low = -4.0, q_high = 3.0;
  double mu_low = -2.0, mu_high = 1.0;
};

// Covariance: factor model, dense sample-like, or near-singular factor model
// (smallest eigenvalue about 1e-8 of the largest), times a scale.
void draw_covariance(Rng& rng, const Ranges& ranges, Problem& p) {
  const int n = p.n;
  const int kind = rng.below(3);
  const int k = kind == 1 ? n + 3 : 1 + rng.below(std::min(n, 5));
  std::vector<double> B(std::size_t(n) * k);
  for (double& v : B) v = rng.normal() * (kind == 1 ? 0.2 / std::sqrt(double(k)) : 0.15);
  const double scale = std::pow(10.0, rng.uniform(ranges.q_low, ranges.q_high));
  p.Q.assign(std::size_t(n) * n, 0.0);
  double trace = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      long double t = 0;
      for (int f = 0; f < k; ++f) t += (long double)B[i * k + f] * B[j * k + f];
      p.Q[std::size_t(i) * n + j] = p.Q[std::size_t(j) * n + i] = double(t) * scale;
    }
    trace += p.Q[std::size_t(i) * n + i];
  }
  const double floor = kind == 2 ? 1e-8 * trace : (kind == 1 ? 1e-3 : 0.02) * trace / n;
  for (int i = 0; i < n; ++i) {
    p.Q[std::size_t(i) * n + i] += std::max(floor * rng.uniform(1.0, 2.0), 1e-9);
  }
}

// The point every row and bound is placed around: weights summing to 1, long
// only or with short positions.
std::vector<double> draw_point(Rng& rng, int n, bool long_only) {
  std::vector<double> x(n);
  double sum = 0.0;
  for (double& v : x) {
    v = rng.chance(0.25) ? 0.0 : -std::log(1.0 - rng.uniform());
    sum += v;
  }
  if (sum == 0.0) {
    x[0] = 1.0;
    sum = 1.0;
  }
  for (double& v : x) v /= sum;
  if (!long_only) {
    for (double& v : x) v += 0.3 * rng.normal();
    double excess = -1.0;
    for (double v : x) excess += v;
    for (double& v : x) v -= excess / n;
  }
  return x;
}

void draw_bounds(Rng& rng, Problem& p, bool long_only) {
  const int n = p.n;
  p.lb.assign(n, -kInf);
  p.ub.assign(n, kInf);
  const int style = rng.below(3);  // box, mixed, unbounded
  for (int i = 0; i < n; ++i) {
    const double x = p.x0[i];
    if (rng.chance(0.04)) {  // lb = ub
      p.lb[i] = p.ub[i] = x;
      continue;
    }
    if (style == 0) {
      p.lb[i] = long_only ? 0.0 : std::min(x, -rng.uniform(0.0, 0.5));
      p.ub[i] = std::max(x + rng.uniform(0.0, 0.5), rng.chance(0.5) ? 1.0 : x);
    } else if (style == 1) {
      const int kind = rng.below(4);
      if (kind == 0 || kind == 2) p.lb[i] = x - (rng.chance(0.3) ? 0.0 : rng.uniform(0.0, 1.0));
      if (kind == 1 || kind == 2) p.ub[i] = x + (rng.chance(0.3) ? 0.0 : rng.uniform(0.0, 1.0));
      if (long_only) p.lb[i] = std::min(std::max(p.lb[i], 0.0), x);
    } else if (long_only) {
      p.lb[i] = rng.chance(0.5) ? 0.0 : -rng.uniform(0.0, 1.0);
    }
  }
}

// Rows around x0: the budget (maybe scaled, maybe repeated times c), a row as
// an equality and as two opposite inequalities, further rows.
void draw_rows(Rng& rng, Problem& p, bool budget, double budget_scale) {
  const int n = p.n;
  const std::vector<double> ones(n, 1.0);
  if (budget) {
    add_row(p, std::vector<double>(n, budget_scale), budget_scale, true);
    if (rng.chance(0.25)) {
      const double c = std::vector<double>{2.0, 10.0, 100.0}[rng.below(3)];
      add_row(p, std::vector<double>(n, c), c, true);
    }
  }
  auto random_row = [&]() {
    std::vector<double> a(n);
    const bool sector = rng.chance(0.5);
    for (double& v : a) v = sector ? (rng.chance(0.3) ? 1.0 : 0.0) : rng.normal();
    if (sector && dot(a, a) == 0.0) a[rng.below(n)] = 1.0;
    return a;
  };
  if (rng.chance(0.2)) {  // one row as an equality and as two opposite inequalities
    const std::vector<double> a = budget && rng.chance(0.5) ? ones : random_row();
    const double b = dot(a, p.x0);
    std::vector<double> minus(n);
    for (int i = 0; i < n; ++i) minus[i] = -a[i];
    if (rng.chance(0.5)) add_row(p, a, b, true);
    add_row(p, a, b, false);
    add_row(p, minus, -b, false);
  }
  if (rng.chance(0.25)) {
    for (int k = 1 + rng.below(2); k > 0; --k) {
      const std::vector<double> a = random_row();
      add_row(p, a, dot(a, p.x0), true);
    }
  }
  if (rng.chance(0.5)) {
    for (int k = 1 + rng.below(4); k > 0; --k) {
      const std::vector<double> a = random_row();
      const double slack = rng.chance(0.3) ? 0.0 : rng.uniform(0.0, 0.3) * std::sqrt(dot(a, a));
      add_row(p, a, dot(a, p.x0) + slack, false);
    }
  }
}

// The largest return over the budget and finite bounds (fractional knapsack),
// when the budget and bounds are the only constraints that bind; else mu'x0.
double largest_return(const Problem& p, bool only_budget_rows) {
  if (!only_budget_rows) return dot(p.mu, p.x0);
  for (int i = 0; i < p.n; ++i) {
    if (!std::isfinite(p.lb[i]) || !std::isfinite(p.ub[i])) return dot(p.mu, p.x0);
  }
  std::vector<int> order(p.n);
  for (int i = 0; i < p.n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](int a, int b) { return p.mu[a] > p.mu[b]; });
  std::vector<double> x = p.lb;
  double room = 1.0;
  for (double v : x) room -= v;
  for (int i : order) {
    const double add = std::min(room, p.ub[i] - p.lb[i]);
    x[i] += add;
    room -= add;
  }
  return room > 1e-12 ? dot(p.mu, p.x0) : dot(p.mu, x);
}

// A return floor: -inf, a large negative number, inactive, x0's return, or
// just inside the largest attainable.
double draw_floor(Rng& rng, const Problem& p, bool only_budget_rows, double very_low) {
  const double mscale = *std::max_element(p.mu.begin(), p.mu.end()) -
                        *std::min_element(p.mu.begin(), p.mu.end()) + 1e-3;
  const double at_x0 = dot(p.mu, p.x0);
  switch (rng.below(6)) {
    case 0:
      return -kInf;
    case 1:
      return very_low;
    case 2:
      return at_x0 - 10.0 * mscale;
    case 3:
      return at_x0;
    default: {
      const double top = largest_return(p, only_budget_rows);
      return top - 1e-12 * (std::fabs(top) + mscale);
    }
  }
}

Problem draw(Model model, std::uint64_t seed, const Ranges& ranges = {}) {
  Rng rng(seed);
  Problem p;
  p.n = 2 + rng.below(ranges.max_n - 1);
  draw_covariance(rng, ranges, p);
  const double mu_scale = std::pow(10.0, rng.uniform(ranges.mu_low, ranges.mu_high));
  p.mu.resize(p.n);
  for (double& v : p.mu) v = mu_scale * (0.05 + 0.05 * rng.normal());
  const bool long_only = model == Model::kSharpe || rng.chance(0.5);
  p.x0 = draw_point(rng, p.n, long_only);
  draw_bounds(rng, p, long_only);
  // Sharpe adds its own budget row; a caller's budget there is often scaled.
  const bool budget = model == Model::kSharpe ? rng.chance(0.5) : rng.chance(0.85);
  const double budget_scale =
      model == Model::kSharpe ? std::vector<double>{1.0, 10.0, 100.0}[rng.below(3)] : 1.0;
  draw_rows(rng, p, budget, budget_scale);
  bool only_budget_rows = budget || model == Model::kSharpe;
  for (const judge::Row& r : p.rows()) {
    for (int i = 1; i < p.n; ++i) only_budget_rows = only_budget_rows && r.a[i] == r.a[0];
  }
  switch (model) {
    case Model::kMeanVariance:
      p.level = draw_floor(rng, p, only_budget_rows, -1e10);
      break;
    case Model::kIndexTracking: {
      // Track a benchmark w: s = Q w (plus noise), r = mu, d over rb.
      std::vector<double> w = draw_point(rng, p.n, true);
      p.s.assign(p.n, 0.0);
      for (int i = 0; i < p.n; ++i) {
        for (int j = 0; j < p.n; ++j) p.s[i] += p.q(i, j) * w[j];
        p.s[i] += 0.1 * std::fabs(p.s[i]) * rng.normal();
      }
      p.rb = dot(p.mu, w) * rng.uniform(0.0, 1.0);
      const double floor = draw_floor(rng, p, only_budget_rows, -1e20);
      p.level = std::isfinite(floor) && floor > -1e19 ? floor - p.rb : floor;
      break;
    }
    case Model::kSharpe: {
      const double excess = dot(p.mu, p.x0);
      const double spread = std::fabs(excess) + mu_scale * 0.01;
      p.level = rng.chance(0.2) ? std::min(0.0, excess - spread)
                                : excess - rng.uniform(0.01, 1.0) * spread;
      break;
    }
  }
  return p;
}

struct Tally {
  int problems = 0, successes = 0, false_successes = 0, warnings = 0, false_warnings = 0;
  std::map<int, int> failures, warning_codes;
  std::vector<std::uint64_t> false_seeds;

  int failure_count() const {
    int f = 0;
    for (const auto& [code, count] : failures) f += count;
    return f;
  }
  std::string line() const {
    std::string s = std::to_string(problems) + " problems, status 0 " +
                    std::to_string(successes) + " (false " + std::to_string(false_successes) +
                    "), warnings " + std::to_string(warnings) + " (infeasible " +
                    std::to_string(false_warnings) + "), failures " +
                    std::to_string(failure_count());
    for (const auto& [code, count] : failures) {
      s += " [" + std::to_string(code) + "]x" + std::to_string(count);
    }
    for (const auto& [code, count] : warning_codes) {
      s += " {" + std::to_string(code) + "}x" + std::to_string(count);
    }
    return s;
  }
};

// Draws count problems from the seeds base, base + 1, ..., make(seed, model)
// giving each problem and the model to call; calls the export and judges every
// result; prints the counts and checks them: no false success or warning, and
// failure codes on less than max_failure_share of the problems.
template <class Make>
void sweep_with(std::uint64_t base, int count, const std::string& label, double max_failure_share,
                Make make) {
  Tally t;
  for (int k = 0; k < count; ++k) {
    const std::uint64_t seed = base + static_cast<std::uint64_t>(k);
    Model model = Model::kIndexTracking;
    const Problem p = make(seed, model);
    const Call c = run(model, p);
    ++t.problems;
    if (c.status == 0) {
      ++t.successes;
      if (!judge_result(model, p, c.x).holds(kJudgeTolerance, kJudgeStationarity)) {
        ++t.false_successes;
        t.false_seeds.push_back(seed);
      }
    } else if (c.status == 6) {
      ++t.warnings;
      ++t.warning_codes[c.info];
      const judge::Judgement j = judge_result(model, p, c.x);
      if (!(j.infeasibility <= kJudgeTolerance)) ++t.false_warnings;
    } else {
      ++t.failures[c.info];
    }
  }
  std::printf("%s%s\n", label.c_str(), t.line().c_str());
  EXPECT_EQ(t.false_successes, 0) << "first seed "
                                  << (t.false_seeds.empty() ? 0 : t.false_seeds[0]);
  EXPECT_EQ(t.false_warnings, 0);
  EXPECT_LT(t.failure_count(), max_failure_share * t.problems) << t.line();
}

void sweep(Model model, std::uint64_t base, int count, const Ranges& ranges, const char* label) {
  sweep_with(base, count, std::string(label) + model_name(model) + ": ", 0.01,
             [&](std::uint64_t seed, Model& m) {
               m = model;
               return draw(model, seed, ranges);
             });
}

class AllocationProperty : public ::testing::TestWithParam<Model> {};

TEST_P(AllocationProperty, NoFalseSuccessAndFewFailures) {
  const Model model = GetParam();
  sweep(model, 0x5eed0000ull + 1000003ull * static_cast<std::uint64_t>(model), kProblemsPerModel,
        Ranges{}, "");
}

// Covariances from 1e-8 to 1e6 and returns from 1e-4 to 1e3: the solver's
// absolute tests must not make the result depend on the data's scale.
TEST_P(AllocationProperty, WideScales) {
  const Model model = GetParam();
  const Ranges wide{60, -8.0, 6.0, -4.0, 3.0};
  sweep(model, 0x3ca1e000ull + 7919ull * static_cast<std::uint64_t>(model), kProblemsPerModel / 3,
        wide, "wide scales, ");
}

// Index tracking on problems that once ended on the solver's iteration limit
// (1007), as mean-variance and posed as index tracking (s = 0, rb = 0,
// d = target), twice at weights with a stationarity residual of 7e-4 and 4e-3
// of the gradient's scale that index tracking reported as a success. Both
// models now solve them; status 0 must mean optimal weights, and a warning
// feasible ones. The code each model gives after a limit is held by
// solve_summary_test.cpp, on the solve's summary.
TEST(AllocationProperty, IndexTrackingAfterASolverLimit) {
  for (std::uint64_t seed : {1593591145ull, 1593591778ull, 1593599688ull}) {
    SCOPED_TRACE(seed);
    Problem p = draw(Model::kMeanVariance, seed);
    p.s.assign(p.n, 0.0);
    p.rb = 0.0;
    const Call c = run(Model::kIndexTracking, p);
    const judge::Judgement j = judge_result(Model::kIndexTracking, p, c.x);
    if (c.status == 0) {
      EXPECT_TRUE(j.holds(kJudgeTolerance, kJudgeStationarity)) << (double)j.stationarity;
    } else {
      EXPECT_EQ(c.status, 6);
      EXPECT_EQ(c.info, 1007);
      EXPECT_LE(j.infeasibility, kJudgeTolerance);
    }
  }
}

// Shapes portfolio managers pass every day (portfolio_shapes.h): failure codes
// on less than 0.5% of them, no false success. Sector-neutral problems reach
// n = 300 here, n = 120 under the sanitizer.
struct ShapeCase {
  shapes::Shape shape;
  int count, sanitized_count;
  int n_low, n_high, sanitized_n_high;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << shapes::shape_name(c.shape); }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const ShapeCase kShapeCases[] = {
    {shapes::Shape::kSectorNeutral, 100, 30, 30, 300, 120},
    {shapes::Shape::kSharpeInfiniteRows, 400, 150, 0, 0, 0},
    {shapes::Shape::kSharpePositiveFloors, 400, 150, 0, 0, 0},
    {shapes::Shape::kSharpeLockedFloors, 400, 150, 0, 0, 0},
    {shapes::Shape::kSingleVertex, 400, 150, 0, 0, 0},
};

class PractitionerShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PractitionerShapes, NoFalseSuccessAndFewFailures) {
  const ShapeCase& c = GetParam();
  const int n_high = kSanitized ? c.sanitized_n_high : c.n_high;
  const std::uint64_t base = 0x9a7e0000ull + 104729ull * static_cast<std::uint64_t>(c.shape);
  sweep_with(base, kSanitized ? c.sanitized_count : c.count,
             std::string(shapes::shape_name(c.shape)) + ": ", 0.005,
             [&](std::uint64_t seed, Model& model) {
               model = shapes::model_of(c.shape, seed);
               return shapes::draw_shape(c.shape, seed, c.n_low, n_high);
             });
}

// One asset of a locked-floor problem (n = 33, floors, six rows) locked at
// weights from 1e-2 down to 1e-15. Locked at 7.2e-13 it ended with status 0 at
// a ratio 0.2% short of the optimum, on a sector cap that does not bind there:
// at such a weight the lock and the bound beside it were met together and
// their multipliers stood in for the missing ones. The weights must satisfy
// the judge, and the locked one must equal its bounds.
TEST(PractitionerShapesLocked, WeightLockedAtAnySize) {
  constexpr std::uint64_t kSeed = 2592263207ull;
  for (const double w : {1e-2, 1e-4, 1e-6, 1e-9, 7.2108118593909e-13, 1e-15}) {
    SCOPED_TRACE(w);
    Problem p = shapes::draw_shape(shapes::Shape::kSharpeLockedFloors, kSeed, 0, 0);
    int locked = -1;
    for (int i = 0; i < p.n; ++i) {
      if (p.lb[i] == p.ub[i] && p.lb[i] > 0.0) locked = i;
    }
    ASSERT_GE(locked, 0);
    p.lb[locked] = p.ub[locked] = w;
    const Call c = run(Model::kSharpe, p);
    ASSERT_EQ(c.status, 0) << c.info;
    const judge::Judgement j = judge_result(Model::kSharpe, p, c.x);
    EXPECT_TRUE(j.holds(kJudgeTolerance, kJudgeStationarity))
        << (double)j.infeasibility << " " << (double)j.stationarity;
    EXPECT_EQ(c.x[locked], w);
  }
}

// Two locked weights (0.0163 and 3e-8) beside floors and rows (n = 38): the
// search for a feasible point of the homogenised problem reached its limit
// and the model refused the problem with -100.
TEST(PractitionerShapesLocked, TwoLockedWeightsSolve) {
  const Problem p = shapes::draw_shape(shapes::Shape::kSharpeLockedFloors, 1369960168ull, 0, 0);
  const Call c = run(Model::kSharpe, p);
  ASSERT_EQ(c.status, 0) << c.info;
  const judge::Judgement j = judge_result(Model::kSharpe, p, c.x);
  EXPECT_TRUE(j.holds(kJudgeTolerance, kJudgeStationarity))
      << (double)j.infeasibility << " " << (double)j.stationarity;
}

INSTANTIATE_TEST_SUITE_P(Seeded, PractitionerShapes, ::testing::ValuesIn(kShapeCases),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                           return std::string(shapes::shape_name(info.param.shape));
                         });

INSTANTIATE_TEST_SUITE_P(Seeded, AllocationProperty,
                         ::testing::Values(Model::kIndexTracking, Model::kMeanVariance,
                                           Model::kSharpe),
                         [](const ::testing::TestParamInfo<Model>& info) {
                           return std::string(model_name(info.param));
                         });

}  // namespace
}  // namespace zva::analytics
