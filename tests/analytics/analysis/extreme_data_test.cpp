// The analysis exports on finite data near the ends of the double range, where
// the plain sums of squares and products overflow (or underflow) although the
// figure itself is representable: each call gives the right figure with status
// 0, or the not-finite code where the figure lies beyond the largest double.
// References are long double formulas (their range reaches 1e4932).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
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

// One asset (w = 1) over the returns x.
Outcome modified_var(std::vector<double> x, double Sigma) {
  Outcome o{-1, -1, {-1.0}};
  const auto T = static_cast<std::int32_t>(x.size());
  const std::int32_t N = 1;
  const double w = 1.0, c = 0.95;
  o.status = ZVAanalysisExanteModifiedVaR(&T, &N, &w, x.data(), &Sigma, &c, o.out.data(), &o.info);
  return o;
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = c.call();
    EXPECT_EQ(o.info, c.info);
    EXPECT_EQ(o.status, c.info == 0 ? ZVA_STATUS_OK : ZVA_STATUS_MODEL_FAILURE);
    if (c.info != 0) continue;
    ASSERT_EQ(o.out.size(), c.expected.size());
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(std::isfinite(o.out[k]));
      const double e = static_cast<double>(c.expected[k]);
      // Densities near 1e-309 are subnormal: judged to the subnormal spacing too.
      EXPECT_NEAR(o.out[k], e, c.rel * std::fabs(e) + 1e-322);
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

}  // namespace
}  // namespace zva::analytics
