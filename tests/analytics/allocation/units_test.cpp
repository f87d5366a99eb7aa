// The allocation exports in the caller's units.
//
// Index tracking and mean-variance are homogeneous: a budget, bounds and
// required return (index tracking: also s, rb and d) scaled by t give t times
// the weights. A manager working in currency passes a budget of 1e9, one
// working in fractions of a basis point 1e-8; each gets the same status as at
// t = 1, the optimum to rounding, and for t a power of two exactly 2^k times
// the weights of t = 1. The references are the optima on their known active
// sets (the independent solves noted in each case), from the Kuhn-Tucker
// system in long double.
//
// Maximum Sharpe with floors that leave almost nothing of the budget (1 -
// delta in all) solves; an infinite expected return, linear term or row
// coefficient is refused as a NaN is (ZVA_INFO_NOT_FINITE, zero weights).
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

// Mean-variance, n = 3, budget b: the optimum of the independent solve holds
// asset 1 at its bound 0, the budget and the return floor binding.
const double kQmv[9] = {0.13420912899224513,  0.09328892473314387,   -0.13364277001854616,
                        0.09328892473314387,  0.13241623551632753,   -0.008502193818064531,
                        -0.13364277001854616, -0.008502193818064531, 0.24796869827996568};
const double kMu[3] = {0.002191949219825101, -0.014215237067525602, 0.040679410557528606};
constexpr double kTau = 0.02511572573040232;  // the required return per unit of budget

// Index tracking, n = 3, budget b, long only: every weight inside its bounds,
// the budget binding, the return floor not (r'x = rb > rb + d).
const double kQit[9] = {0.03373753957006807,  0.016308224144611486, 0.030708009042250784,
                        0.016308224144611486, 0.22472452959971376,  0.041481937406360476,
                        0.030708009042250784, 0.041481937406360476, 0.03674658293669125};
const double kR[3] = {0.11345148363229118, 0.009244246697197818, 0.08819798322574801};
// s, rb and d per unit of budget.
const double kS[3] = {0.03113388105816197, 0.03841463318114704, 0.03572002459430137};
constexpr double kRb = 0.09205253073480685;
constexpr double kD = -8.891832972754421e-05;

enum class Model { kIndexTracking, kMeanVariance };

struct Call {
  std::int32_t status;
  std::int32_t info;
  std::vector<double> x;
};

// The model at budget t: every right side, bound, the required return and s
// scaled by t.
Call solve(Model model, double t) {
  std::int32_t n = 3, meq = 1, mineq = 0, info = 12345;
  const double A[3] = {1, 1, 1}, b[1] = {t};
  const double lb[3] = {0, 0, 0}, ub[3] = {kInf, kInf, kInf};
  Call c{-1, 0, std::vector<double>(3, 7.0)};
  if (model == Model::kMeanVariance) {
    const double target = kTau * t;
    c.status = ZVAallocMV(&n, kQmv, kMu, &meq, &mineq, A, b, lb, ub, &target, c.x.data(), &info);
  } else {
    const double s[3] = {kS[0] * t, kS[1] * t, kS[2] * t};
    const double rb = kRb * t, d = kD * t;
    c.status = ZVAallocIT(&n, kQit, kR, s, &rb, &meq, &mineq, A, b, lb, ub, &d, c.x.data(), &info);
  }
  c.info = info;
  return c;
}

// Solves M z = v (order k, row-major) by Gaussian elimination with partial
// pivoting, in long double.
std::vector<Real> gauss(std::vector<Real> M, std::vector<Real> v) {
  const std::size_t k = v.size();
  for (std::size_t c = 0; c < k; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < k; ++r) {
      if (std::fabs(M[r * k + c]) > std::fabs(M[p * k + c])) p = r;
    }
    for (std::size_t j = 0; j < k; ++j) std::swap(M[c * k + j], M[p * k + j]);
    std::swap(v[c], v[p]);
    for (std::size_t r = c + 1; r < k; ++r) {
      const Real f = M[r * k + c] / M[c * k + c];
      for (std::size_t j = c; j < k; ++j) M[r * k + j] -= f * M[c * k + j];
      v[r] -= f * v[c];
    }
  }
  for (std::size_t c = k; c-- > 0;) {
    for (std::size_t j = c + 1; j < k; ++j) v[c] -= M[c * k + j] * v[j];
    v[c] /= M[c * k + c];
  }
  return v;
}

// The minimiser of 1/2 x'Qx - s'x over the assets `free` (the others at 0)
// with the rows E x = e binding: the Kuhn-Tucker system [Q E'; E 0].
std::vector<Real> optimum_on(const double* Q, const std::vector<Real>& s,
                             const std::vector<std::vector<Real>>& E, const std::vector<Real>& e,
                             const std::vector<int>& free) {
  const std::size_t f = free.size(), k = f + E.size();
  std::vector<Real> M(k * k, 0), v(k, 0);
  for (std::size_t i = 0; i < f; ++i) {
    for (std::size_t j = 0; j < f; ++j) M[i * k + j] = Q[free[i] * 3 + free[j]];
    v[i] = s[free[i]];
    for (std::size_t r = 0; r < E.size(); ++r) {
      M[i * k + f + r] = M[(f + r) * k + i] = E[r][free[i]];
    }
  }
  for (std::size_t r = 0; r < E.size(); ++r) v[f + r] = e[r];
  const std::vector<Real> z = gauss(M, v);
  std::vector<Real> x(3, 0);
  for (std::size_t i = 0; i < f; ++i) x[free[i]] = z[i];
  return x;
}

// The optimum at budget t, from the same doubles the export gets.
std::vector<Real> reference(Model model, double t) {
  if (model == Model::kMeanVariance) {
    return optimum_on(kQmv, {0, 0, 0}, {{1, 1, 1}, {kMu[0], kMu[1], kMu[2]}}, {t, Real(kTau * t)},
                      {0, 2});
  }
  return optimum_on(kQit, {Real(kS[0] * t), Real(kS[1] * t), Real(kS[2] * t)}, {{1, 1, 1}}, {t},
                    {0, 1, 2});
}

struct ScaleCase {
  Model model;
  double t;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << (c.model == Model::kIndexTracking ? "IT" : "MV") << " at t = " << c.t;
}

class CallerUnits : public ::testing::TestWithParam<ScaleCase> {};

// Status 0 and the optimum within 1e-10 of its largest weight; a power of
// two gives exactly that multiple of the weights at t = 1.
TEST_P(CallerUnits, SameAnswerInEveryUnit) {
  const ScaleCase& c = GetParam();
  const Call got = solve(c.model, c.t);
  ASSERT_EQ(got.status, 0);
  ASSERT_EQ(got.info, 0);
  const std::vector<Real> ref = reference(c.model, c.t);
  const Real largest = *std::max_element(ref.begin(), ref.end());
  for (int i = 0; i < 3; ++i) {
    ASSERT_GE(ref[i], 0) << "the reference's active set";
    EXPECT_LE(std::fabs(got.x[i] - ref[i]), 1e-10L * largest) << "weight " << i;
  }
  int exponent = 0;
  if (std::frexp(c.t, &exponent) == 0.5) {
    const Call one = solve(c.model, 1.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got.x[i], std::ldexp(one.x[i], exponent - 1));
  }
}

std::vector<ScaleCase> scale_cases() {
  std::vector<ScaleCase> cases;
  for (Model m : {Model::kIndexTracking, Model::kMeanVariance}) {
    for (double t :
         {1e-12, 1e-10, 1e-9, 1e-8, 1e-4, 1.0, 1e4, 1e8, 1e9, 1e10, 1e12, 1e15,
          std::ldexp(1.0, -40), std::ldexp(1.0, -27), std::ldexp(1.0, 30), std::ldexp(1.0, 49)}) {
      cases.push_back({m, t});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Allocation, CallerUnits, ::testing::ValuesIn(scale_cases()),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) {
                           int e = 0;
                           const bool two = std::frexp(info.param.t, &e) == 0.5;
                           const long power = two ? e - 1 : std::lround(std::log10(info.param.t));
                           return std::string(info.param.model == Model::kIndexTracking ? "IT"
                                                                                        : "MV") +
                                  (two ? "_2p" : "_1e") + (power < 0 ? "m" : "") +
                                  std::to_string(std::labs(power));
                         });

// The calls as reported: a budget of 1e9 that mean-variance refused with -100
// and a budget of 1e-8 that index tracking refused with -120, each with the
// caller's own doubles.
TEST(CallerUnitsReported, SolveToTheOptimum) {
  std::int32_t n = 3, meq = 1, mineq = 0, info = 12345;
  const double A[3] = {1, 1, 1};
  const double lb[3] = {0, 0, 0}, ub[3] = {kInf, kInf, kInf};
  {
    SCOPED_TRACE("mv_budget_1e9");
    const double b[1] = {1e9}, target = 25115725.73040232;
    std::vector<double> x(3, 7.0);
    ASSERT_EQ(ZVAallocMV(&n, kQmv, kMu, &meq, &mineq, A, b, lb, ub, &target, x.data(), &info), 0);
    EXPECT_EQ(info, 0);
    const std::vector<Real> ref =
        optimum_on(kQmv, {0, 0, 0}, {{1, 1, 1}, {kMu[0], kMu[1], kMu[2]}}, {b[0], target}, {0, 2});
    for (int i = 0; i < 3; ++i) EXPECT_LE(std::fabs(x[i] - ref[i]), 1e-10L * 1e9) << i;
  }
  {
    SCOPED_TRACE("it_budget_1e-8");
    const double b[1] = {1e-8};
    const double s[3] = {3.113388105816197e-10, 3.841463318114704e-10, 3.572002459430137e-10};
    const double rb = 9.205253073480685e-10, d = -8.891832972754421e-13;
    std::vector<double> x(3, 7.0);
    ASSERT_EQ(ZVAallocIT(&n, kQit, kR, s, &rb, &meq, &mineq, A, b, lb, ub, &d, x.data(), &info), 0);
    EXPECT_EQ(info, 0);
    const std::vector<Real> ref =
        optimum_on(kQit, {s[0], s[1], s[2]}, {{1, 1, 1}}, {b[0]}, {0, 1, 2});
    for (int i = 0; i < 3; ++i) EXPECT_LE(std::fabs(x[i] - ref[i]), 1e-10L * 1e-8) << i;
  }
}

// Index tracking where nothing but s keeps the weights from 0 (no budget,
// 0 <= x): the optimum Q^-1 s when it is positive, for s of every size; and
// a benchmark return and required excess that cancel (1e308 and -1e308) beside
// a small budget, where the weights' units would overflow them and the
// caller's units stay.
TEST(CallerUnitsReported, LinearTermAloneAndCancellingFloor) {
  std::int32_t n = 3, meq = 0, mineq = 0, info = 12345;
  const double none = 0.0;
  const double lb[3] = {0, 0, 0}, ub[3] = {kInf, kInf, kInf};
  // Q^-1 (0.027, 0.0914, 0.037) > 0 for kQit.
  for (double t : {1e-12, 1e-6, 1.0}) {
    SCOPED_TRACE(t);
    const double s[3] = {0.027 * t, 0.0914 * t, 0.037 * t}, rb = 0.0, d = -kInf;
    std::vector<double> x(3, 7.0);
    ASSERT_EQ(
        ZVAallocIT(&n, kQit, kR, s, &rb, &meq, &mineq, &none, &none, lb, ub, &d, x.data(), &info),
        0);
    EXPECT_EQ(info, 0);
    const std::vector<Real> ref = optimum_on(kQit, {s[0], s[1], s[2]}, {}, {}, {0, 1, 2});
    const Real largest = *std::max_element(ref.begin(), ref.end());
    for (int i = 0; i < 3; ++i) {
      ASSERT_GT(ref[i], 0);
      EXPECT_LE(std::fabs(x[i] - ref[i]), 1e-10L * largest) << i;
    }
  }
  meq = 1;
  const double A[3] = {1, 1, 1}, b[1] = {1e-3};
  const double s[3] = {kS[0] * 1e-3, kS[1] * 1e-3, kS[2] * 1e-3}, rb = 1e308, d = -1e308;
  std::vector<double> x(3, 7.0);
  ASSERT_EQ(ZVAallocIT(&n, kQit, kR, s, &rb, &meq, &mineq, A, b, lb, ub, &d, x.data(), &info), 0);
  EXPECT_EQ(info, 0);
  const std::vector<Real> ref =
      optimum_on(kQit, {s[0], s[1], s[2]}, {{1, 1, 1}}, {b[0]}, {0, 1, 2});
  for (int i = 0; i < 3; ++i) EXPECT_LE(std::fabs(x[i] - ref[i]), 1e-10L * 1e-3) << i;
}

// A linear term of 1e300 beside a budget of 1e-10: the budget sets the unit
// (2^33), where s would overflow, so the caller's units stay for the whole
// problem; the optimum puts the budget on the first asset, (1e-10, 0).
TEST(CallerUnitsReported, LinearTermBeyondTheUnitsKeepsTheCallersUnits) {
  std::int32_t n = 2, meq = 1, mineq = 0, info = 12345;
  const double Q[4] = {1, 0, 0, 1}, r[2] = {0.1, 0.2}, s[2] = {1e300, 0.0};
  const double A[2] = {1, 1}, b[1] = {1e-10}, lb[2] = {0, 0}, ub[2] = {kInf, kInf};
  const double rb = 0.0, d = -kInf;
  std::vector<double> x(2, 7.0);
  ASSERT_EQ(ZVAallocIT(&n, Q, r, s, &rb, &meq, &mineq, A, b, lb, ub, &d, x.data(), &info), 0);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(x[0], 1e-10, 1e-10 * 1e-12);
  EXPECT_EQ(x[1], 0.0);
}

// A floor far below the weights' unit: lb0 = 1e307 sets the unit near 2^1019,
// where lb1 = 3e-10 or 7.77e-14 lies in the subnormal range (spacing 2^-1074,
// 2^-55 back in the caller's units). Q = I, no row, no required return; s =
// (0, -1, 0) for index tracking. The objective separates: each weight at the
// point of its box nearest its own minimum (0, -1, 0), so the optimum is
// (1e307, lb1, 0). The weights come back inside the caller's bounds (a floor
// rounded down in the unit once left x1 below lb1 under status 0, or refused).
TEST(CallerUnitsBounds, FloorBelowTheUnitsRounding) {
  std::int32_t n = 3, meq = 0, mineq = 0, info = 12345;
  const double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, r[3] = {0, 0, 0}, s[3] = {0, -1, 0};
  const double none = 0.0, rb = 0.0, level = -kInf;
  for (Model model : {Model::kIndexTracking, Model::kMeanVariance}) {
    for (double floor : {3e-10, 7.77e-14}) {
      SCOPED_TRACE(floor);
      SCOPED_TRACE(model == Model::kIndexTracking ? "IT" : "MV");
      const double lb[3] = {1e307, floor, -kInf}, ub[3] = {kInf, kInf, kInf};
      std::vector<double> x(3, 7.0);
      const std::int32_t status =
          model == Model::kIndexTracking
              ? ZVAallocIT(&n, Q, r, s, &rb, &meq, &mineq, &none, &none, lb, ub, &level, x.data(),
                           &info)
              : ZVAallocMV(&n, Q, r, &meq, &mineq, &none, &none, lb, ub, &level, x.data(), &info);
      ASSERT_EQ(status, 0);
      ASSERT_EQ(info, 0);
      EXPECT_EQ(x[0], 1e307);
      EXPECT_GE(x[1], floor);
      EXPECT_LE(x[1] - floor, std::ldexp(1.0, -55));
      EXPECT_LE(std::fabs(x[2]), 1e-8);
    }
  }
}

// Rows of ordinary size beside a weight forced to 1e16 or 1e308: the units
// are those of the largest size the constraints force on a weight, and a row
// of size 1 held to 1e-8 of 1e16 let any violation through. A success must
// hold every row and the required return to 1e-8 of its own size
// (max(|b_k|, sum_i |a_ki x_i|) in long double; every right side in the table
// is nonzero) and every bound exactly; otherwise the call is refused. Q = I.
constexpr double kOwnSize = 1e-8;

// Three assets: A[i][k] row-major (asset i, constraint k), b, the bounds, r
// (or mu) and s.
struct MixedProblem {
  std::int32_t meq, mineq;
  double A[9];
  double b[3];
  double lb[3], ub[3];
  double r[3], s[3];
};

// b_0 = -1e308 beside rows of size 1.6 and 3.6, a bound of -1e308, r = 0.
const MixedProblem kRowOf1e308 = {
    .meq = 0,
    .mineq = 3,
    .A = {1, 7.625, 0, 8, 4.2415470427793526e-308, -1, -4.9406564584124654e-324, 1e15, 8},
    .b = {-1e308, 1.625, -3.625},
    .lb = {-1e308, -3.625, -3.625},
    .ub = {1.0330643651585247, 1.3606672428729618, 3.1385462911812159},
    .r = {0, 0, 0},
    .s = {0, 0, 1},
};

// x0 >= 1e16 beside the budget x1 + x2 = 1 and x1 - x2 <= 0.2.
const MixedProblem kFloorBesideBudget = {
    .meq = 1,
    .mineq = 1,
    .A = {0, 0, 1, 1, 1, -1},
    .b = {1, 0.2},
    .lb = {1e16, 0, 0},
    .ub = {kInf, kInf, kInf},
    .r = {0, 0.05, 0.1},
    .s = {0, 0, 0},
};

// The same with x0 fixed by an equality x0 = 1e20 instead.
const MixedProblem kEqualityBesideBudget = {
    .meq = 2,
    .mineq = 1,
    .A = {1, 0, 0, 0, 1, 1, 0, 1, -1},
    .b = {1e20, 1, 0.2},
    .lb = {-kInf, 0, 0},
    .ub = {kInf, kInf, kInf},
    .r = {0, 0.05, 0.1},
    .s = {0, 0, 0},
};

struct MixedScaleCase {
  const char* name;
  Model model;
  const MixedProblem* problem;
  double level;  // d (rb = 0) or the target
};

void PrintTo(const MixedScaleCase& c, std::ostream* os) { *os << c.name; }

class MixedScale : public ::testing::TestWithParam<MixedScaleCase> {};

TEST_P(MixedScale, SuccessHoldsEveryConstraintAtItsOwnSize) {
  const MixedScaleCase& t = GetParam();
  const MixedProblem& c = *t.problem;
  std::int32_t n = 3, meq = c.meq, mineq = c.mineq, info = 12345;
  const double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double rb = 0.0;
  std::vector<double> x(3, 7.0);
  const std::int32_t status =
      t.model == Model::kIndexTracking
          ? ZVAallocIT(&n, Q, c.r, c.s, &rb, &meq, &mineq, c.A, c.b, c.lb, c.ub, &t.level, x.data(),
                       &info)
          : ZVAallocMV(&n, Q, c.r, &meq, &mineq, c.A, c.b, c.lb, c.ub, &t.level, x.data(), &info);
  for (double v : x) ASSERT_TRUE(std::isfinite(v));
  if (status != 0) {
    EXPECT_EQ(status, ZVA_STATUS_MODEL_FAILURE);
    if (t.model == Model::kIndexTracking) {
      EXPECT_EQ(info, -100);
    } else {
      EXPECT_TRUE(info == -100 || info == -120) << "info " << info;
    }
    return;
  }
  // Row k as (value - b) over max(|b|, terms), an equality both ways; the
  // return floor r'x >= level as the row -r'x <= -level.
  auto excess = [&](const double* a, int stride, double rhs, bool equality) {
    Real value = 0, terms = 0;
    for (int i = 0; i < 3; ++i) {
      const Real t = Real(a[i * stride]) * x[i];
      value += t;
      terms += std::fabs(t);
    }
    const Real r = equality ? std::fabs(value - rhs) : value - rhs;
    return r / std::max(std::fabs(Real(rhs)), terms);
  };
  const std::int32_t m = c.meq + c.mineq;
  for (int k = 0; k < m; ++k) {
    EXPECT_LE(excess(c.A + k, m, c.b[k], k < c.meq), kOwnSize) << "row " << k;
  }
  const double minus_r[3] = {-c.r[0], -c.r[1], -c.r[2]};
  EXPECT_LE(excess(minus_r, 1, -t.level, false), kOwnSize) << "required return";
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(x[i], c.lb[i]);
    EXPECT_LE(x[i], c.ub[i]);
  }
}

const MixedScaleCase kMixedScale[] = {
    // The weights (-1e308, 1.36, 3.14) once came back with status 0:
    // -x1 + 8 x2 = 23.75 against -3.625, and r'x = 0 below d = 1e-8 (no
    // portfolio reaches it). With d = -1, which every portfolio meets, the
    // row alone.
    {"IT_row_of_1e308", Model::kIndexTracking, &kRowOf1e308, 1e-8},
    {"IT_row_of_1e308_rows_only", Model::kIndexTracking, &kRowOf1e308, -1},
    // The weights (1e16, 0, 0) or (1e20, 0, 0) once came back with status 0,
    // the budget ignored.
    {"MV_floor_1e16_beside_budget", Model::kMeanVariance, &kFloorBesideBudget, 0.06},
    {"IT_floor_1e16_beside_budget", Model::kIndexTracking, &kFloorBesideBudget, 0.06},
    {"MV_equality_1e20_beside_budget", Model::kMeanVariance, &kEqualityBesideBudget, 0.06},
};

INSTANTIATE_TEST_SUITE_P(Allocation, MixedScale, ::testing::ValuesIn(kMixedScale),
                         [](const ::testing::TestParamInfo<MixedScaleCase>& info) {
                           return std::string(info.param.name);
                         });

// Maximum Sharpe, Q = diag(0.04, 0.09) and beside it a third asset, mu =
// (0.05, 0.08, 0.06), rf = 0: floors and locks c that leave delta of the
// budget. The ratio is linear in the last delta to O(delta^2), so the optimum
// puts it on one asset: the best of the portfolios c + delta e_j, formed in
// long double.
struct FloorCase {
  const char* name;
  std::vector<double> lb, ub;
  double delta;  // 1 - sum lb, where the floors leave the room
};

void PrintTo(const FloorCase& c, std::ostream* os) { *os << c.name; }

class NearlyFullFloors : public ::testing::TestWithParam<FloorCase> {};

TEST_P(NearlyFullFloors, Solve) {
  const FloorCase& c = GetParam();
  std::int32_t n = static_cast<std::int32_t>(c.lb.size()), meq = 0, mineq = 0, info = 12345;
  const double Q[9] = {0.04, 0, 0.01, 0, 0.09, 0, 0.01, 0, 0.0625};
  std::vector<double> Qn(n * n), mu = {0.05, 0.08, 0.06};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) Qn[i * n + j] = Q[i * 3 + j];
  }
  mu.resize(n);
  const double none = 0.0, rf = 0.0;
  std::vector<double> x(n, 7.0);
  const std::int32_t status =
      ZVAallocSharpeRatio(&n, Qn.data(), mu.data(), &meq, &mineq, &none, &none, c.lb.data(),
                          c.ub.data(), &rf, x.data(), &info);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(info, 0);
  auto ratio = [&](const std::vector<Real>& w) {
    Real ret = 0, var = 0;
    for (int i = 0; i < n; ++i) {
      ret += mu[i] * w[i];
      for (int j = 0; j < n; ++j) var += w[i] * Qn[i * n + j] * w[j];
    }
    return ret / std::sqrt(var);
  };
  Real best = 0, sum = 0;
  for (int j = 0; j < n; ++j) {
    std::vector<Real> w(c.lb.begin(), c.lb.end());
    w[j] += c.delta;
    if (w[j] <= c.ub[j]) best = std::max(best, ratio(w));
  }
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(x[i], c.lb[i]) << i;
    EXPECT_LE(x[i], c.ub[i]) << i;
    sum += x[i];
  }
  EXPECT_LE(std::fabs(sum - 1), 1e-15L);
  const std::vector<Real> w(x.begin(), x.end());
  EXPECT_GE(ratio(w), best * (1 - 1e-9L));
}

const FloorCase kFloorCases[] = {
    // As reported: -120 since the floors became shifted variables.
    {"halves_1e_8_reported", {0.499999995, 0.499999995}, {kInf, kInf}, 1e-8},
    {"halves_1e_10", {0.49999999995, 0.49999999995}, {kInf, kInf}, 1e-10},
    {"halves_1e_12", {0.4999999999995, 0.4999999999995}, {kInf, kInf}, 1e-12},
    {"one_floor_1e_8", {1 - 1e-8, 0}, {kInf, kInf}, 1e-8},
    {"one_floor_1e_10", {1 - 1e-10, 0}, {kInf, kInf}, 1e-10},
    {"one_floor_1e_13", {1 - 1e-13, 0, 0}, {kInf, kInf, kInf}, 1e-13},
    // The room a few roundings of the weights: no weight goes onto a floor.
    {"one_floor_1e_14", {1 - 1e-14, 0, 0}, {kInf, kInf, kInf}, 1e-14},
    {"halves_1e_14", {0.5 - 5e-15, 0.5 - 5e-15}, {kInf, kInf}, 1e-14},
    {"lock_and_floor_1e_9", {0.6, 0.4 - 1e-9, 0}, {0.6, kInf, kInf}, 1e-9},
    {"lock_and_floor_1e_12", {0.6, 0.4 - 1e-12, 0}, {0.6, kInf, kInf}, 1e-12},
};

INSTANTIATE_TEST_SUITE_P(Allocation, NearlyFullFloors, ::testing::ValuesIn(kFloorCases),
                         [](const ::testing::TestParamInfo<FloorCase>& info) {
                           return std::string(info.param.name);
                         });

// An infinite expected return, linear term or row coefficient is data no
// model can use: refused as a NaN is, weights 0. n = 3, Q = 0.04 I, the
// budget, 0 <= x <= 1.
struct InfiniteCase {
  const char* name;
  char model;  // 'I' index tracking, 'M' mean-variance, 'S' Sharpe
  char where;  // 'm' mu or r, 's' s, 'A' a row coefficient
  double value;
};

void PrintTo(const InfiniteCase& c, std::ostream* os) { *os << c.name; }

class InfiniteData : public ::testing::TestWithParam<InfiniteCase> {};

TEST_P(InfiniteData, RefusedAsNotFinite) {
  const InfiniteCase& c = GetParam();
  std::int32_t n = 3, meq = 1, mineq = 0, info = 12345;
  const double Q[9] = {0.04, 0, 0, 0, 0.04, 0, 0, 0, 0.04};
  double mu[3] = {0.05, 0.06, 0.07}, s[3] = {0.01, 0.02, 0.03}, A[3] = {1, 1, 1};
  (c.where == 'm' ? mu : c.where == 's' ? s : A)[1] = c.value;
  const double b[1] = {1.0}, lb[3] = {0, 0, 0}, ub[3] = {1, 1, 1};
  const double level = 0.0, rb = 0.0;
  std::vector<double> x(3, 7.0);
  const std::int32_t status =
      c.model == 'I'
          ? ZVAallocIT(&n, Q, mu, s, &rb, &meq, &mineq, A, b, lb, ub, &level, x.data(), &info)
      : c.model == 'M'
          ? ZVAallocMV(&n, Q, mu, &meq, &mineq, A, b, lb, ub, &level, x.data(), &info)
          : ZVAallocSharpeRatio(&n, Q, mu, &meq, &mineq, A, b, lb, ub, &level, x.data(), &info);
  EXPECT_EQ(status, ZVA_STATUS_MODEL_FAILURE);
  EXPECT_EQ(info, ZVA_INFO_NOT_FINITE);
  for (double v : x) EXPECT_EQ(v, 0.0);
}

const InfiniteCase kInfiniteCases[] = {
    // As reported: -100, "no portfolio earns more than rf".
    {"Sharpe_return_plus_inf", 'S', 'm', kInf}, {"Sharpe_return_minus_inf", 'S', 'm', -kInf},
    {"Sharpe_row_inf", 'S', 'A', kInf},         {"MV_return_plus_inf", 'M', 'm', kInf},
    {"MV_return_minus_inf", 'M', 'm', -kInf},   {"MV_row_minus_inf", 'M', 'A', -kInf},
    {"IT_return_plus_inf", 'I', 'm', kInf},     {"IT_linear_minus_inf", 'I', 's', -kInf},
    {"IT_linear_plus_inf", 'I', 's', kInf},     {"IT_row_inf", 'I', 'A', kInf},
};

INSTANTIATE_TEST_SUITE_P(Allocation, InfiniteData, ::testing::ValuesIn(kInfiniteCases),
                         [](const ::testing::TestParamInfo<InfiniteCase>& info) {
                           return std::string(info.param.name);
                         });

// Weights whose optimum lies beyond the largest double: n = 2, Q = 0.04 I,
// return weights (1, 0.01), 0 <= x_0 <= 1, x_1 >= 0, required return t (IT:
// rb = t, d = 0, s = 0). The optimum (hand calculation) is x_0 = 1 and
// x_1 = (t - 1) / 0.01: 1e308 (to the rounding of t - 1) for t = 1e306, and
// 1e309 for t = 1e307, which the units (2^-1019 there) hold as about 111 and
// which comes back infinite in the caller's: no portfolio, reported as such
// with the weights as they came, never as a success.
struct BeyondCase {
  const char* name;
  Model model;
  double t;
  bool fits;  // x_1 is a double
};

void PrintTo(const BeyondCase& c, std::ostream* os) { *os << c.name; }

class WeightsBeyondTheLargestDouble : public ::testing::TestWithParam<BeyondCase> {};

TEST_P(WeightsBeyondTheLargestDouble, ReportedAsNotFinite) {
  const BeyondCase& c = GetParam();
  std::int32_t n = 2, meq = 0, mineq = 0, info = 12345;
  const double Q[4] = {0.04, 0, 0, 0.04}, r[2] = {1, 0.01}, s[2] = {0, 0};
  const double lb[2] = {0, 0}, ub[2] = {1, kInf}, none = 0.0, d = 0.0;
  std::vector<double> x(2, 7.0);
  const std::int32_t status =
      c.model == Model::kIndexTracking
          ? ZVAallocIT(&n, Q, r, s, &c.t, &meq, &mineq, &none, &none, lb, ub, &d, x.data(), &info)
          : ZVAallocMV(&n, Q, r, &meq, &mineq, &none, &none, lb, ub, &c.t, x.data(), &info);
  if (c.fits) {
    ASSERT_EQ(status, 0);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_NEAR(x[1], 1e308, 1e308 * 1e-8);
  } else {
    EXPECT_EQ(status, ZVA_STATUS_MODEL_FAILURE);
    EXPECT_EQ(info, ZVA_INFO_NOT_FINITE);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], kInf);
  }
}

const BeyondCase kBeyondCases[] = {
    {"IT_fits", Model::kIndexTracking, 1e306, true},
    {"IT_beyond", Model::kIndexTracking, 1e307, false},
    {"MV_fits", Model::kMeanVariance, 1e306, true},
    {"MV_beyond", Model::kMeanVariance, 1e307, false},
};

INSTANTIATE_TEST_SUITE_P(Allocation, WeightsBeyondTheLargestDouble,
                         ::testing::ValuesIn(kBeyondCases),
                         [](const ::testing::TestParamInfo<BeyondCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
