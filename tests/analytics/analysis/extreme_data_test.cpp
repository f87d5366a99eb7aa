// The analysis exports on finite data that plain sums mishandle: near the ends
// of the double range, where the sums of squares and products overflow (or
// underflow) although the figure itself is representable, and far from 0,
// where the sums of values and of their powers cancel the figure of the steps.
// Each call gives the right figure with status 0, or the not-finite code where
// the figure lies beyond the largest double or is undefined. References are
// long double formulas (their range reaches 1e4932).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "tests/analytics/analysis/reference.h"
#include "zva_mirabo.h"

namespace zva::analytics {
namespace {

namespace ref = testing_reference;

struct Outcome {
  std::int32_t status;
  std::int32_t info;
  std::vector<double> out;
};

long double sample_deviation(const std::vector<double>& x) {
  long double mean = 0.0L;
  for (double v : x) mean += v;
  mean /= x.size();
  long double ss = 0.0L;
  for (double v : x) ss += (v - mean) * (v - mean);
  return std::sqrt(ss / (x.size() - 1));
}

long double mean_of(const std::vector<double>& x) {
  long double s = 0.0L;
  for (double v : x) s += v;
  return s / x.size();
}

long double dot_of(const std::vector<double>& x, const std::vector<double>& y) {
  long double s = 0.0L;
  for (std::size_t i = 0; i < x.size(); ++i) s += static_cast<long double>(x[i]) * y[i];
  return s;
}

Outcome expost_volatility(std::vector<double> x) {
  Outcome o{-1, -1, {-1.0}};
  const auto n = static_cast<std::int32_t>(x.size());
  o.status = ZVAanalysisExpostVolatility(&n, x.data(), o.out.data(), &o.info);
  return o;
}

Outcome expost_return(std::vector<double> x) {
  Outcome o{-1, -1, {-1.0}};
  const auto n = static_cast<std::int32_t>(x.size());
  o.status = ZVAanalysisExpostReturn(&n, x.data(), o.out.data(), &o.info);
  return o;
}

Outcome exante_return(std::vector<double> mu, std::vector<double> w) {
  Outcome o{-1, -1, {-1.0}};
  const auto N = static_cast<std::int32_t>(w.size());
  o.status = ZVAanalysisExanteReturn(&N, mu.data(), w.data(), o.out.data(), &o.info);
  return o;
}

Outcome exante_volatility(std::vector<double> Sigma, std::vector<double> w) {
  Outcome o{-1, -1, {-1.0}};
  const auto N = static_cast<std::int32_t>(w.size());
  o.status = ZVAanalysisExanteVolatility(&N, Sigma.data(), w.data(), o.out.data(), &o.info);
  return o;
}

Outcome normal_var(std::vector<double> Sigma, std::vector<double> mu, std::vector<double> w) {
  Outcome o{-1, -1, {-1.0}};
  const auto N = static_cast<std::int32_t>(w.size());
  const double c = 0.95;
  o.status =
      ZVAanalysisExanteNormalVaR(&N, Sigma.data(), mu.data(), w.data(), &c, o.out.data(), &o.info);
  return o;
}

Outcome kernel(std::vector<double> X, std::vector<double> g) {
  Outcome o{-1, -1, std::vector<double>(g.size(), -1.0)};
  const auto n = static_cast<std::int32_t>(X.size());
  const auto m = static_cast<std::int32_t>(g.size());
  o.status = ZVAanalysisGaussianKernel(&n, &m, X.data(), g.data(), o.out.data(), &o.info);
  return o;
}

// The portfolio w over the returns r (row-major) with the covariance Sigma, at 0.95.
Outcome modified_var(const ref::Returns& r, std::vector<double> w, std::vector<double> Sigma) {
  Outcome o{-1, -1, {-1.0}};
  const std::int32_t T = r.T, N = r.N;
  const double c = 0.95;
  o.status = ZVAanalysisExanteModifiedVaR(&T, &N, w.data(), r.row.data(), Sigma.data(), &c,
                                          o.out.data(), &o.info);
  return o;
}

// One asset (w = 1) over the returns x.
Outcome modified_var(std::vector<double> x, double Sigma) {
  const int T = static_cast<int>(x.size());
  return modified_var(ref::Returns{T, 1, x, x}, {1.0}, {Sigma});
}

long double one_asset_modified_var(const std::vector<double>& x, double Sigma) {
  const int T = static_cast<int>(x.size());
  ref::Returns r{T, 1, x, x};
  return ref::modified_var(r, {1.0}, {Sigma}, ref::kZ95);
}

// 100 values from 1e153 to 2e153: the square of their sum passes the largest
// double, their squares and the deviation do not.
std::vector<double> wide_ramp() {
  std::vector<double> x(100);
  for (int i = 0; i < 100; ++i) x[i] = 1e153 * (1.0 + i / 99.0);
  return x;
}

// A return of 1e100 among three zeros, and their sample variance 7.5e199 / 3.
const std::vector<double> kOneJump = {1e100, 0.0, 0.0, 0.0};
constexpr double kJumpVariance = 2.5e199;

// The densities in long double: K exp(-u^2 / 2) / (n h) with u = (g - X) / h.
std::vector<long double> density_reference(const std::vector<double>& X,
                                           const std::vector<double>& grid) {
  const long double h =
      1.059000015258789L * sample_deviation(X) / std::pow(static_cast<float>(X.size()), 0.2f);
  const long double K = 1.0L / std::sqrt(2.0L * static_cast<long double>(3.14159265358979f));
  std::vector<long double> f;
  for (double g : grid) {
    long double s = 0.0L;
    for (double x : X) {
      const long double u = (static_cast<long double>(g) - x) / h;
      s += K * std::exp(-u * u / 2.0L);
    }
    f.push_back(s / (X.size() * h));
  }
  return f;
}

const std::vector<double> kWideSample = {1e308, -1e308};
const std::vector<double> kWideGrid = {-1e308, -3e307, 0.0, 1e308};
// h = 6.5e153: h h 2 stays finite, the squared distance from 1e154 to -5e153
// does not, and its term exp(-2.65) counts.
const std::vector<double> kBroadSample = {-5e153, 5e153};
const std::vector<double> kBroadGrid = {0.0, 1e154};

struct Case {
  const char* name;
  std::function<Outcome()> call;
  std::int32_t info;                  // 0 or ZVA_INFO_NOT_FINITE
  std::vector<long double> expected;  // the figures when info is 0
  double rel;                         // relative tolerance of each
};

void expect_outcome(const Case& c) {
  SCOPED_TRACE(c.name);
  const Outcome o = c.call();
  EXPECT_EQ(o.info, c.info);
  EXPECT_EQ(o.status, c.info == 0 ? ZVA_STATUS_OK : ZVA_STATUS_MODEL_FAILURE);
  if (c.info != 0) return;
  ASSERT_EQ(o.out.size(), c.expected.size());
  for (std::size_t k = 0; k < c.expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(std::isfinite(o.out[k]));
    const double e = static_cast<double>(c.expected[k]);
    // Densities near 1e-309 are subnormal: judged to the subnormal spacing too.
    EXPECT_NEAR(o.out[k], e, c.rel * std::fabs(e) + 1e-322);
  }
}

TEST(AnalysisAtTheEndsOfTheRange, RightFiguresOrTheNotFiniteCode) {
  const long double s2 = std::sqrt(2.0L);
  const std::int32_t kNotFinite = ZVA_INFO_NOT_FINITE;
  // clang-format off
  const Case cases[] = {
      {"deviation of 1e160 and -1e160",
       [] { return expost_volatility({1e160, -1e160}); }, 0, {s2 * 1e160L}, 1e-15},
      {"deviation of 1e308 twice",
       [] { return expost_volatility({1e308, 1e308}); }, 0, {0.0L}, 0},
      {"deviation where the squared sum overflows",
       [] { return expost_volatility(wide_ramp()); }, 0, {sample_deviation(wide_ramp())}, 1e-13},
      {"deviation past the largest double",
       [] { return expost_volatility({1.7e308, -1.7e308}); }, kNotFinite, {}, 0},
      {"mean of 1e308 twice",
       [] { return expost_return({1e308, 1e308}); }, 0, {1e308L}, 1e-15},
      {"mean whose running sum overflows",
       [] { return expost_return({1e308, 1e308, -1e308}); }, 0,
       {mean_of({1e308, 1e308, -1e308})}, 1e-15},
      {"ex-ante return whose running sum overflows",
       [] { return exante_return({1e308, 1e308, -1e308}, {1.0, 1.0, 1.0}); }, 0, {1e308L}, 1e-15},
      {"ex-ante return whose products cancel past the range",
       [] { return exante_return({10.0, 10.0, 1e300}, {1e308, -1e308, 1e-300}); }, 0,
       {dot_of({10.0, 10.0, 1e300}, {1e308, -1e308, 1e-300})}, 4e-16},
      {"ex-ante return past the largest double",
       [] { return exante_return({1e308, 1e308}, {1.0, 1.0}); }, kNotFinite, {}, 0},
      {"volatility of 1e308 I",
       [] { return exante_volatility({1e308, 0, 0, 1e308}, {1.0, 1.0}); }, 0,
       {std::sqrt(2e308L)}, 1e-15},
      {"volatility of large weights",
       [] { return exante_volatility({1e300}, {1e10}); }, 0, {1e160L}, 1e-15},
      {"volatility whose variance underflows",
       [] { return exante_volatility({1e-300}, {1e-100}); }, 0, {1e-250L}, 1e-15},
      {"volatility past the largest double",
       [] { return exante_volatility({1e300}, {1e200}); }, kNotFinite, {}, 0},
      {"normal value-at-risk of 1e308 I",
       [] { return normal_var({1e308, 0, 0, 1e308}, {0.0, 0.0}, {1.0, 1.0}); }, 0,
       {-ref::kZ95 * std::sqrt(2e308L)}, 1e-15},
      {"normal value-at-risk past the largest double",
       [] { return normal_var({1.0, 0, 0, 1.0}, {1e308, 1e308}, {1.0, 1.0}); }, kNotFinite, {}, 0},
      {"kernel density of 1e308 and -1e308",
       [] { return kernel(kWideSample, kWideGrid); }, 0,
       density_reference(kWideSample, kWideGrid), 1e-12},
      {"kernel density where a squared distance overflows",
       [] { return kernel(kBroadSample, kBroadGrid); }, 0,
       density_reference(kBroadSample, kBroadGrid), 1e-12},
      {"modified value-at-risk with a return of 1e100",
       [] { return modified_var(kOneJump, kJumpVariance); }, 0,
       {one_asset_modified_var(kOneJump, kJumpVariance)}, 1e-6},
      {"modified value-at-risk past the largest double",
       [] { return modified_var(kOneJump, 1.0); }, kNotFinite, {}, 0},
  };
  // clang-format on
  for (const Case& c : cases) expect_outcome(c);
}

// c + (0, 1, 2, 3, 5, 8): the deviation of the steps, 2.9268868558020255
// (mpmath), whatever c.
std::vector<double> offset_steps(double c, double step) {
  std::vector<double> x;
  for (double k : {0.0, 1.0, 2.0, 3.0, 5.0, 8.0}) x.push_back(c + step * k);
  return x;
}
constexpr long double kStepDeviation = 2.9268868558020254751L;

// Returns c0 + s D (T = 8, N = 2) with the covariance s^2 Sigma_D, Sigma_D
// positive definite; the portfolio (0.6, 0.4) sums to 1, so the figure is
// c0 + s times that of D: -1.2345233775 at 0.95 (mpmath, from the doubles of
// D; 99.987654766 for c0 = 100, s = 0.01, where the raw moments gave 99.9897).
const double kD[8][2] = {{0.3, -1.2}, {1.1, 0.4},  {-0.7, 2.5}, {2.2, -0.3},
                         {-1.9, 0.8}, {0.5, -2.1}, {3.4, 1.7},  {-0.6, 0.2}};
const std::vector<double> kOffsetWeights = {0.6, 0.4};

ref::Returns offset_returns(double c0, double s) {
  ref::Returns r{8, 2, std::vector<double>(16), std::vector<double>(16)};
  for (int t = 0; t < 8; ++t) {
    for (int j = 0; j < 2; ++j) {
      r.col[t + 8 * j] = r.row[2 * t + j] = c0 + s * kD[t][j];
    }
  }
  return r;
}

std::vector<double> offset_covariance(double s) {
  const double s2 = s * s;
  return {2.5 * s2, 0.3 * s2, 0.3 * s2, 1.8 * s2};
}

Outcome offset_modified_var(double c0, double s) {
  return modified_var(offset_returns(c0, s), kOffsetWeights, offset_covariance(s));
}

// The model's figure in long double, with its single-precision factors.
long double offset_modified_var_reference(double c0, double s) {
  return ref::modified_var(offset_returns(c0, s), kOffsetWeights, offset_covariance(s), ref::kZ95,
                           ref::single_factors(8));
}

// 1e15 - (0.25, 0.375, 0.25, 0.25, 0.25, 0.25), each exact: the moves have
// sample variance 1/384 exactly. The modified value-at-risk with Sigma = 1/384
// lies 0.3696 below 1e15, nearest the double 1e15 - 0.375.
const std::vector<double> kNearOneE15 = {1e15 - 0.25, 1e15 - 0.375, 1e15 - 0.25,
                                         1e15 - 0.25, 1e15 - 0.25,  1e15 - 0.25};
constexpr double kNearOneE15Variance = 1.0 / 384;

long double near_one_e15_modified_var_reference() {
  ref::Returns r{6, 1, kNearOneE15, kNearOneE15};
  return ref::modified_var(r, {1.0}, {kNearOneE15Variance}, ref::kZ95, ref::single_factors(6));
}

// The sample (1, 1 + 2^-52) has deviation 2^-52.5: its density at either
// point is 1.8029472773315693e15 (mpmath), at 1 - 2^-53 1.1245045333620277e15.
const std::vector<double> kNarrowSample = {1.0, 1.0 + 0x1p-52};
const std::vector<double> kNarrowGrid = {1.0 - 0x1p-53, 1.0, 1.0 + 0x1p-52, 1.0 + 0x1p-51};

TEST(AnalysisFarFromZero, FiguresOfTheSteps) {
  // clang-format off
  const Case cases[] = {
      {"deviation of 1e6 + steps",
       [] { return expost_volatility(offset_steps(1e6, 1.0)); }, 0, {kStepDeviation}, 1e-15},
      {"deviation of 1e8 + steps",
       [] { return expost_volatility(offset_steps(1e8, 1.0)); }, 0, {kStepDeviation}, 1e-15},
      {"deviation of 1e12 + steps",
       [] { return expost_volatility(offset_steps(1e12, 1.0)); }, 0, {kStepDeviation}, 1e-15},
      // The data round the steps of 1e-9: 2.9268868426e-9 rather than 2.9268868558e-9.
      {"deviation of 1 + steps of 1e-9",
       [] { return expost_volatility(offset_steps(1.0, 1e-9)); }, 0,
       {sample_deviation(offset_steps(1.0, 1e-9))}, 1e-15},
      {"kernel density of 1 and 1 + 2^-52",
       [] { return kernel(kNarrowSample, kNarrowGrid); }, 0,
       density_reference(kNarrowSample, kNarrowGrid), 1e-12},
      {"modified value-at-risk of D",
       [] { return offset_modified_var(0.0, 1.0); }, 0,
       {offset_modified_var_reference(0.0, 1.0)}, 1e-13},
      {"modified value-at-risk of 100 + 0.01 D",
       [] { return offset_modified_var(100.0, 0.01); }, 0,
       {offset_modified_var_reference(100.0, 0.01)}, 1e-15},
      {"modified value-at-risk of 1e6 + D",
       [] { return offset_modified_var(1e6, 1.0); }, 0,
       {offset_modified_var_reference(1e6, 1.0)}, 1e-15},
      {"modified value-at-risk of -1e8 + 100 D",
       [] { return offset_modified_var(-1e8, 100.0); }, 0,
       {offset_modified_var_reference(-1e8, 100.0)}, 1e-15},
      // The data round D to steps of 1/8 and 1/16; the references take the doubles.
      {"modified value-at-risk of 1e15 + D",
       [] { return offset_modified_var(1e15, 1.0); }, 0,
       {offset_modified_var_reference(1e15, 1.0)}, 1e-16},
      {"modified value-at-risk of -3e14 + D / 2",
       [] { return offset_modified_var(-3e14, 0.5); }, 0,
       {offset_modified_var_reference(-3e14, 0.5)}, 1e-16},
      // The volatility, the modified value-at-risk and the covariance (in the
      // modeling tests) of one series agree.
      {"deviation of 1e15 - (0.25, 0.375, 0.25, ...)",
       [] { return expost_volatility(kNearOneE15); }, 0,
       {std::sqrt(1.0L / 384)}, 1e-15},
      {"modified value-at-risk of 1e15 - (0.25, 0.375, 0.25, ...)",
       [] { return modified_var(kNearOneE15, kNearOneE15Variance); }, 0,
       {near_one_e15_modified_var_reference()}, 1e-16},
  };
  // clang-format on
  for (const Case& c : cases) expect_outcome(c);
}

// A constant sample has deviation 0 and so bandwidth 0: every density is
// undefined (NaN) and the call fails with the not-finite code, whatever the
// constant, the sample size and where the grid lies.
TEST(AnalysisFarFromZero, KernelDensityOfAConstantSampleFails) {
  const double constants[] = {0.0, 0.1, 1.0, -0.7, 1e155, 1e170, 1e200, 1e201, -1e170, 1e308,
                              3e-300, 1e-310};
  for (double c : constants) {
    for (std::size_t n : {2, 3, 5, 7}) {
      const std::vector<double> grids[] = {{-1.0, 0.0, 1.0}, {c, c}, {-1e300, c, 1e300}};
      for (const std::vector<double>& g : grids) {
        SCOPED_TRACE(testing::Message() << c << " x " << n << ", grid from " << g[0]);
        std::vector<double> grid = g;
        std::sort(grid.begin(), grid.end());
        const Outcome o = kernel(std::vector<double>(n, c), grid);
        EXPECT_EQ(o.status, ZVA_STATUS_MODEL_FAILURE);
        EXPECT_EQ(o.info, ZVA_INFO_NOT_FINITE);
        for (double f : o.out) EXPECT_TRUE(std::isnan(f)) << f;
      }
    }
  }
}

// Data holding a NaN or an infinity keeps its plain figure and info 0.
TEST(AnalysisAtTheEndsOfTheRange, NonFiniteDataKeepsThePlainFigure) {
  const double inf = INFINITY;
  const Outcome vol = expost_volatility({1e308, NAN});
  EXPECT_EQ(vol.status, ZVA_STATUS_OK);
  EXPECT_TRUE(std::isnan(vol.out[0]));
  const Outcome ret = exante_return({inf, 1.0}, {1.0, 1.0});
  EXPECT_EQ(ret.status, ZVA_STATUS_OK);
  EXPECT_EQ(ret.out[0], inf);
  const Outcome mvar = modified_var({1e100, NAN, 0.0, 0.0}, kJumpVariance);
  EXPECT_EQ(mvar.status, ZVA_STATUS_OK);
  EXPECT_TRUE(std::isnan(mvar.out[0]));
}

// Ex-ante figures of weights and covariances whose entries lie far apart in
// size: w' Sigma w passes the largest double in its products (or its terms
// turn subnormal) although the volatility does not. The reference is the form
// in long double, whose range holds every product of doubles.
struct MixedCase {
  const char* name;
  std::vector<double> Sigma;  // row-major (and column-major: symmetric)
  std::vector<double> w;
};

const MixedCase kMixedCases[] = {
    // 1e308^2 1e-300 = 1e316 beside 1e297: the volatility is 1e158.
    {"w (1e308, 1), Sigma diag(1e-300, 1e297)", {1e-300, 0, 0, 1e297}, {1e308, 1.0}},
    // 2 1e-320 1e300 1e300 = 2e280 from a subnormal weight: the product
    // Sigma w overflows, and w scaled by its largest entry loses 1e-320.
    {"w (1e-320, 1e300), Sigma anti-diagonal 1e300", {0, 1e300, 1e300, 0}, {1e-320, 1e300}},
    {"w (1e308, 1e-300), Sigma of deviations 1e-150 and 1e150",
     {1e-300, 0.5, 0.5, 1e300},
     {1e308, 1e-300}},
    // Variances of 1e-300: w' Sigma w is 4e-301 and the volatility 6e-151.
    {"w (0.3, 0.7), Sigma 1e-300 [[2, 1], [1, 3]]", {2e-300, 1e-300, 1e-300, 3e-300}, {0.3, 0.7}},
    // The weights span 1e-220..1e89, the variances 1e-238..1e287.
    {"four assets of every size",
     {7.984761779279366e+287, 0, 0, 0, 0, 9.935974456228969e-23, 0, 0, 0, 0, 8.895122532400519e-170,
      0, 0, 0, 0, 5.378436632021906e-238},
     {-6.889799949475887e-170, -4.212386665939835e+89, -5.115393582777654e-07,
      5.950409437669322e-220}},
};

TEST(AnalysisAtTheEndsOfTheRange, ExanteFiguresOfMixedSizes) {
  for (const MixedCase& c : kMixedCases) {
    SCOPED_TRACE(c.name);
    const long double vol = std::sqrt(ref::quadratic(c.Sigma, c.w));
    const std::vector<double> zero(c.w.size(), 0.0);
    const Case cases[] = {
        {"volatility", [&] { return exante_volatility(c.Sigma, c.w); }, 0, {vol}, 4e-16},
        {"normal value-at-risk",
         [&] { return normal_var(c.Sigma, zero, c.w); },
         0,
         {-ref::kZ95 * vol},
         4e-16},
    };
    for (const Case& k : cases) expect_outcome(k);
  }
}

// The weights 2^m w give the figures of w times 2^m, bit for bit, where no
// weight leaves the normal range: whichever way the form is taken depends on
// w only through w in units of its largest entry.
TEST(AnalysisAtTheEndsOfTheRange, ExanteFiguresFollowPowersOfTwoOfTheWeights) {
  for (const MixedCase& c : kMixedCases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> zero(c.w.size(), 0.0);
    const Outcome vol = exante_volatility(c.Sigma, c.w);
    const Outcome var = normal_var(c.Sigma, zero, c.w);
    for (int m : {-900, -600, -300, -60, -1, 1, 60, 300, 600, 900}) {
      SCOPED_TRACE(m);
      std::vector<double> wm;
      bool normal = true;
      for (double x : c.w) {
        wm.push_back(std::ldexp(x, m));
        normal = normal && (x == 0.0 || std::isnormal(wm.back())) && (x == 0.0 || std::isnormal(x));
      }
      const double want = std::ldexp(vol.out[0], m);
      if (!normal || !std::isnormal(want)) continue;
      const Outcome vol_m = exante_volatility(c.Sigma, wm);
      EXPECT_EQ(vol_m.status, vol.status);
      EXPECT_EQ(vol_m.out[0], want);
      const Outcome var_m = normal_var(c.Sigma, zero, wm);
      EXPECT_EQ(var_m.status, var.status);
      EXPECT_EQ(var_m.out[0], std::ldexp(var.out[0], m));
    }
  }
}

// The ex-ante return likewise: these six products overflow the plain sum at
// w and not at w 2^-332, yet the figure (about 1.25e307) is the same in both
// units, bit for bit, and right.
TEST(AnalysisAtTheEndsOfTheRange, ExanteReturnFollowsPowersOfTwoOfTheWeights) {
  const std::vector<double> mu = {
      0.0, 0x1.bp+1, 0x1.69d4559e8a53dp-286, 0x1p-3, 0x1.e666666666666p-1, 0x1.fffffffffffffp+1023};
  const std::vector<double> w = {
      -0x1.958980ae29ad4p-644, -0x1.2p+0, -0x1.08p+2, 0x1.1ccf385ebc8ap+1023,
      0x1.fffffffffffffp+1023, -0x1p+0};
  const Outcome ret = exante_return(mu, w);
  ASSERT_EQ(ret.status, ZVA_STATUS_OK);
  const double expected = static_cast<double>(dot_of(mu, w));
  EXPECT_NEAR(ret.out[0], expected, 4e-16 * std::fabs(expected));
  for (int m : {-900, -600, -332, -60, -1}) {
    SCOPED_TRACE(m);
    std::vector<double> wm;
    for (double x : w) wm.push_back(std::ldexp(x, m));
    const Outcome ret_m = exante_return(mu, wm);
    EXPECT_EQ(ret_m.status, ZVA_STATUS_OK);
    EXPECT_EQ(ret_m.out[0], std::ldexp(ret.out[0], m));
  }
}

// On data whose plain form never leaves the normal range the figure is the
// plain one, bit for bit: sqrt of w' Sigma w summed row by row in double. The
// last Sigma, of entries near 1e-300, is one where the form rounded once in
// long double gives another last bit.
TEST(AnalysisAtTheEndsOfTheRange, ExanteVolatilityOfOrdinaryDataIsThePlainForm) {
  // 300 assets: more rows than the form takes in one block.
  MixedCase many{"300 assets", std::vector<double>(300 * 300), std::vector<double>(300)};
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (double& x : many.w) x = unit(gen);
  for (int i = 0; i < 300; ++i) {
    for (int j = 0; j <= i; ++j) {
      many.Sigma[i + 300 * j] = many.Sigma[j + 300 * i] =
          i == j ? 1.0 + unit(gen) : 0.01 * unit(gen);
    }
  }
  const MixedCase cases[] = {
      many,
      {"ordinary", {0.04, 0.006, 0.006, 0.09}, {0.3, 0.7}},
      {"large", {4e250, -1e250, -1e250, 9e250}, {0.3, 0.7}},
      {"small",
       {5.8904464820607394e-301, 7.4217938831872244e-301, 6.8844129070376472e-301,
        7.4217938831872244e-301, 9.7763732927827543e-301, 1.0235235530604465e-300,
        6.8844129070376472e-301, 1.0235235530604465e-300, 1.4270138155032066e-300},
       {0.28549200980614742, 0.45640289138468271, 0.75367791338039869}},
  };
  for (const MixedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t n = c.w.size();
    double v = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double t = 0.0;
      for (std::size_t j = 0; j < n; ++j) t += c.Sigma[i + n * j] * c.w[j];
      v += c.w[i] * t;
    }
    EXPECT_EQ(exante_volatility(c.Sigma, c.w).out[0], std::sqrt(v));
  }
}

}  // namespace
}  // namespace zva::analytics
