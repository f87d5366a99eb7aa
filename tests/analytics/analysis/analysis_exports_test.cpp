// The analysis exports end to end through the public header: row-major
// matrices in, the model's results and codes out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/analytics/analysis/reference.h"
#include "zva_mirabo.h"

namespace zva::analytics {
namespace {

namespace ref = testing_reference;

TEST(AnalysisExports, ExanteReturnVolatilityAndNormalVaR) {
  std::int32_t N = 2;
  const double mu[2] = {0.1, 0.2};
  const double half[2] = {0.5, 0.5};
  // Both outputs start at values no call returns, so each check shows that the export wrote them.
  double out = -1.0;
  std::int32_t info = 99;
  EXPECT_EQ(ZVAanalysisExanteReturn(&N, mu, half, &out, &info), ZVA_STATUS_OK);
  EXPECT_EQ(info, 0);
  // 0.5 * 0.1 + 0.5 * 0.2 = 0.15, expected to the last bit or so.
  EXPECT_NEAR(out, 0.15, 1e-16);

  // Sigma = 0.04 I, w = (1, 0): volatility 0.2; with mu = (0.1, 0) the normal
  // value-at-risk at 0.95 is 0.1 - 0.2 * 1.6448536269514722.
  const double Sigma[4] = {0.04, 0.0, 0.0, 0.04};
  const double first[2] = {1.0, 0.0};
  const double mu_first[2] = {0.1, 0.0};
  // w' Sigma w = 0.04 for w = (1, 0), whose square root is 0.2.
  EXPECT_EQ(ZVAanalysisExanteVolatility(&N, Sigma, first, &out, &info), ZVA_STATUS_OK);
  EXPECT_NEAR(out, 0.2, 1e-16);
  const double c = 0.95;
  EXPECT_EQ(ZVAanalysisExanteNormalVaR(&N, Sigma, mu_first, first, &c, &out, &info),
            ZVA_STATUS_OK);
  EXPECT_EQ(info, 0);
  // 0.1 - 0.2 * 1.6448536269514722 = 0.1 - 0.32897072539 = -0.22897072539.
  EXPECT_NEAR(out, -0.22897072539, 5e-12);
}

TEST(AnalysisExports, NormalVaRLevelRejectedByTheModel) {
  // 1e-9 and a NaN pass the export's test (0 < c < 1 is made of comparisons
  // that a NaN does not fail) and fail the model's.
  std::int32_t N = 1;
  const double Sigma[1] = {0.04};
  const double mu[1] = {0.1};
  const double w[1] = {1.0};
  for (const double c : {1e-9, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(c);
    double out = -1.0;
    std::int32_t info = 0;
    // The level passes the export's own check, so the model rejects it and the status is a model
    // failure, not a bad argument.
    EXPECT_EQ(ZVAanalysisExanteNormalVaR(&N, Sigma, mu, w, &c, &out, &info),
              ZVA_STATUS_MODEL_FAILURE);
    EXPECT_EQ(info, -102);
    // On a model failure the export writes 0 to out, over the -1 it started with.
    EXPECT_EQ(out, 0.0);
  }
}

TEST(AnalysisExports, ExpostStatistics) {
  std::int32_t n = 4;
  const double x[4] = {1.0, 2.0, 3.0, 4.0};
  double out = -1.0;
  std::int32_t info = 99;
  EXPECT_EQ(ZVAanalysisExpostReturn(&n, x, &out, &info), ZVA_STATUS_OK);
  EXPECT_EQ(info, 0);
  // (1 + 2 + 3 + 4) / 4 = 2.5 is exact in double, so equality is tested.
  EXPECT_EQ(out, 2.5);
  EXPECT_EQ(ZVAanalysisExpostVolatility(&n, x, &out, &info), ZVA_STATUS_OK);
  EXPECT_EQ(info, 0);
  // The deviations from 2.5 are -1.5, -0.5, 0.5 and 1.5, whose squares sum to 5; divided by n - 1
  // = 3 this gives the sample variance 5/3.
  EXPECT_NEAR(out, std::sqrt(5.0 / 3.0), 1e-15);
}

TEST(AnalysisExports, GaussianKernel) {
  const std::vector<double> X = {-1.0, 1.0};
  // Equal neighbouring grid points are allowed.
  const std::vector<double> g = {-2.0, -0.5, -0.5, 0.0, 1.0, 3.0};
  std::vector<double> out(g.size(), -1.0);
  std::int32_t n = 2;
  std::int32_t m = static_cast<std::int32_t>(g.size());
  std::int32_t info = 99;
  EXPECT_EQ(ZVAanalysisGaussianKernel(&n, &m, X.data(), g.data(), out.data(), &info),
            ZVA_STATUS_OK);
  EXPECT_EQ(info, 0);
  const std::vector<double> expected = ref::kernel_density(X, g);
  for (std::size_t i = 0; i < g.size(); ++i) {
    SCOPED_TRACE(g[i]);
    // The tolerance is relative to each reference density, so grid points far from the sample are
    // judged as strictly as those near it.
    EXPECT_NEAR(out[i], expected[i], 1e-14 * expected[i]);
  }
  // A constant sample has bandwidth 0: NaN densities, reported as a failure.
  const double same[2] = {0.3, 0.3};
  EXPECT_EQ(ZVAanalysisGaussianKernel(&n, &m, same, g.data(), out.data(), &info),
            ZVA_STATUS_MODEL_FAILURE);
  EXPECT_EQ(info, ZVA_INFO_NOT_FINITE);
  // The failing call still writes its densities, and the first is NaN.
  EXPECT_TRUE(std::isnan(out[0]));
}

TEST(AnalysisExports, ModifiedVaRSingleAsset) {
  // Returns 1..4, Sigma = 1.25: see the worked example of the model's test.
  std::int32_t T = 4;
  std::int32_t N = 1;
  const double w[1] = {1.0};
  const double R[4] = {1.0, 2.0, 3.0, 4.0};
  const double Sigma[1] = {1.25};
  const double c = 0.95;
  // The reference is built in long double from the model's single-precision factors and is
  // narrowed to double only for the comparison.
  const long double z = ref::kZ95;
  const long double K = 7.333333492279053L * 2.5625L / (1.25L * 1.25L) - 5.625L - 3.0L;
  const long double expected = 2.5L + std::sqrt(5.0L * 0.3333333432674408L) *
                                          (-z - ((z * z * z - 3 * z) * 0.0416666679084301L) * K);
  double out = -1.0;
  std::int32_t info = 99;
  // T = 4 returns of one asset are given, with the unit weight and a 1x1 Sigma.
  EXPECT_EQ(ZVAanalysisExanteModifiedVaR(&T, &N, w, R, Sigma, &c, &out, &info), ZVA_STATUS_OK);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(out, static_cast<double>(expected), 1e-14);
}

TEST(AnalysisExports, ModifiedVaRRowMajorAgreesWithReference) {
  const ref::Returns r = ref::make_skewed_returns(120, 4, 8);
  const std::vector<double> w = {0.4, 0.1, 0.3, 0.2};
  // A symmetric Sigma (its layout cannot be told from the quadratic form).
  std::vector<double> Sigma(16);
  for (int i = 0; i < 4; ++i) {
    // Each entry depends on i + j only, so Sigma is symmetric and reads the same in either layout;
    // a row-major mistake in R alone would still show.
    for (int j = 0; j < 4; ++j) Sigma[i * 4 + j] = (i == j ? 2e-4 : 4e-5) * (1 + i + j);
  }
  std::int32_t T = r.T;
  std::int32_t N = r.N;
  const double c = 0.99;
  double out = 0.0;
  std::int32_t info = 99;
  // The returns go in as r.row, the row-major copy, which is the layout this export reads.
  EXPECT_EQ(ZVAanalysisExanteModifiedVaR(&T, &N, w.data(), r.row.data(), Sigma.data(), &c, &out,
                                         &info),
            ZVA_STATUS_OK);
  EXPECT_EQ(info, 0);
  const double expected = static_cast<double>(ref::modified_var(r, w, Sigma, ref::kZ99));
  // The tolerance is relative, 1e-6 of the reference.
  EXPECT_NEAR(out, expected, 1e-6 * std::fabs(expected));
}

TEST(AnalysisExports, ModifiedVaRModelFailures) {
  std::int32_t T = 4;
  std::int32_t N = 2;
  const double w[2] = {0.5, 0.5};
  const double Sigma[4] = {1.0, 0.0, 0.0, 1.0};
  const double moving[8] = {0.1, 0.2, -0.1, 0.0, 0.3, 0.1, 0.0, -0.2};
  // Each row repeats (0.1, 0.2), so neither asset's returns vary over the T = 4 periods.
  const double still[8] = {0.1, 0.2, 0.1, 0.2, 0.1, 0.2, 0.1, 0.2};  // rows repeat
  struct Case {
    const char* name;
    const double* R;
    double c;
    std::int32_t info;
  };
  // The first two cases fail the level check and the third fails on the data, each with its own
  // info code.
  const Case cases[] = {{"level 1e-9", moving, 1e-9, -102},
                        {"NaN level", moving, std::numeric_limits<double>::quiet_NaN(), -102},
                        {"constant returns", still, 0.95, -104}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    double out = -1.0;
    std::int32_t info = 0;
    // Each case passes its own level by address, as the export takes every scalar by pointer.
    EXPECT_EQ(ZVAanalysisExanteModifiedVaR(&T, &N, w, k.R, Sigma, &k.c, &out, &info),
              ZVA_STATUS_MODEL_FAILURE);
    EXPECT_EQ(info, k.info);
    // Each failure leaves 0 in out, not the -1 it started with.
    EXPECT_EQ(out, 0.0);
  }
}

}  // namespace
}  // namespace zva::analytics
