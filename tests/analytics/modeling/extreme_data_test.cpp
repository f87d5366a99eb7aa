// Returns, covariance and correlation of finite data near the ends of the
// double range, through the exports: the right figure where it is
// representable (the plain quotient, sums and products would leave the range),
// the not-finite code where it is not. References in long double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "analytics/modeling/covariance.h"
#include "zva_mirabo.h"

namespace zva::analytics {
namespace {

enum class Export { kLogReturns, kReturns, kCov, kCorr };

struct Case {
  const char* name;
  Export which;
  std::int32_t T, N;
  std::vector<double> data;  // row-major prices or returns
  std::int32_t status, info;
  std::vector<long double> expected;  // row-major; empty: the long double moments
};

// Sample covariance (factor 1/(T - 1) exact) or correlation of row-major R.
std::vector<long double> moments(const Case& c, bool correlation) {
  const int T = c.T, N = c.N;
  std::vector<long double> mean(N, 0.0L), C(N * N, 0.0L);
  for (int t = 0; t < T; ++t) {
    for (int j = 0; j < N; ++j) mean[j] += c.data[t * N + j];
  }
  for (long double& m : mean) m /= T;
  for (int a = 0; a < N; ++a) {
    for (int b = 0; b < N; ++b) {
      for (int t = 0; t < T; ++t)
        C[a * N + b] += (c.data[t * N + a] - mean[a]) * (c.data[t * N + b] - mean[b]);
      C[a * N + b] /= T - 1;
    }
  }
  if (!correlation) return C;
  std::vector<long double> R(N * N);
  for (int a = 0; a < N; ++a) {
    for (int b = 0; b < N; ++b)
      R[a * N + b] = C[a * N + b] / std::sqrt(C[a * N + a] * C[b * N + b]);
  }
  return R;
}

std::int32_t call(const Case& c, std::vector<double>& out, std::int32_t& info) {
  const std::int32_t lag = 1;
  switch (c.which) {
    case Export::kLogReturns:
      out.assign((c.T - 1) * c.N, -1.0);
      return ZVAmodelingLogReturns(&c.T, &c.N, c.data.data(), &lag, out.data(), &info);
    case Export::kReturns:
      out.assign((c.T - 1) * c.N, -1.0);
      return ZVAmodelingReturns(&c.T, &c.N, c.data.data(), &lag, out.data(), &info);
    case Export::kCov:
      out.assign(c.N * c.N, -1.0);
      return ZVAmodelingCov(&c.T, &c.N, c.data.data(), out.data(), &info);
    case Export::kCorr:
      out.assign(c.N * c.N, -1.0);
      return ZVAmodelingCorr(&c.T, &c.N, c.data.data(), out.data(), &info);
  }
  return -1;
}

const long double kLn = std::log(10.0L);

const Case kCases[] = {
    // The quotient 1e-400 underflows to 0: ln 1e-200 - ln 1e200.
    {"log return from 1e200 to 1e-200",
     Export::kLogReturns,
     2,
     1,
     {1e200, 1e-200},
     0,
     0,
     {std::log(1e-200L) - std::log(1e200L)}},
    {"log return whose quotient overflows",
     Export::kLogReturns,
     2,
     1,
     {1e-10, 1e300},
     0,
     0,
     {310 * kLn}},
    // The quotient 1e-320 would keep only four digits.
    {"log return whose quotient is subnormal",
     Export::kLogReturns,
     2,
     1,
     {1e10, 1e-310},
     0,
     0,
     {std::log(1e-310L) - std::log(1e10L)}},
    // Column 1 is written, column 2's return 1e320 is not representable.
    {"simple return past the largest double",
     Export::kReturns,
     2,
     2,
     {1.0, 1e-20, 2.0, 1e300},
     ZVA_STATUS_MODEL_FAILURE,
     ZVA_INFO_NOT_FINITE,
     {1.0L, 0.0L}},
    {"correlation of 1e160 and ordinary returns",
     Export::kCorr,
     3,
     2,
     {1e160, 1, -1e160, 3, 0, 6},
     0,
     0,
     {}},
    {"correlation of two wide assets",
     Export::kCorr,
     3,
     2,
     {1e200, 1e250, -1e200, 2e250, 0, -3e250},
     0,
     0,
     {}},
    // A constant asset at 1e308: its mean overflows the plain sum.
    {"correlation with a constant asset at 1e308",
     Export::kCorr,
     3,
     2,
     {1e308, 1, 1e308, 3, 1e308, 6},
     ZVA_STATUS_MODEL_WARNING,
     kCorrelationZeroDeviation,
     {1, 0, 0, 1}},
    // The sum of squares 2.88e308 overflows; halved it does not.
    {"covariance whose sum of squares overflows",
     Export::kCov,
     3,
     1,
     {1.2e154, -1.2e154, 0},
     0,
     0,
     {}},
    {"covariance with a constant asset at 1e308",
     Export::kCov,
     3,
     2,
     {1e308, 1, 1e308, 3, 1e308, 6},
     0,
     0,
     {}},
    {"covariance past the largest double",
     Export::kCov,
     3,
     2,
     {1e160, 1, -1e160, 3, 0, 6},
     ZVA_STATUS_MODEL_FAILURE,
     ZVA_INFO_NOT_FINITE,
     {}},
};

class ModelingAtTheEndsOfTheRange : public testing::TestWithParam<Case> {};

TEST_P(ModelingAtTheEndsOfTheRange, RightFiguresOrTheNotFiniteCode) {
  const Case& c = GetParam();
  std::vector<double> out;
  std::int32_t info = 99;
  EXPECT_EQ(call(c, out, info), c.status);
  EXPECT_EQ(info, c.info);
  if (c.info == ZVA_INFO_NOT_FINITE && c.expected.empty()) return;
  std::vector<long double> expected = c.expected;
  if (expected.empty()) expected = moments(c, c.which == Export::kCorr);
  ASSERT_EQ(out.size(), expected.size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    SCOPED_TRACE(k);
    const double e = static_cast<double>(expected[k]);
    // The covariance carries the single-precision factor 1/(T - 1): exact at T = 3.
    EXPECT_NEAR(out[k], e, 1e-14 * std::fabs(e));
  }
}

INSTANTIATE_TEST_SUITE_P(Exports, ModelingAtTheEndsOfTheRange, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zva::analytics
