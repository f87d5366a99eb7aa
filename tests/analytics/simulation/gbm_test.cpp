// The simulation through the public export: row-major matrices in and out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "toolkit/platform_random.h"
#include "zva_mirabo.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct PathRun {
  std::int32_t status;
  std::int32_t info;
  std::vector<double> out;  // M x N, row-major
};

PathRun simulate(int N, int H, int M, const std::vector<double>& S0, const std::vector<double>& mu,
                 const std::vector<double>& Sigma) {
  PathRun run{-1, -1, std::vector<double>(static_cast<std::size_t>(std::max(M, 0)) * N + 1, kNaN)};
  const std::int32_t n = N, h = H, m = M;
  run.status = ZVAsimulGeometricBrownianX(&n, &h, &m, S0.data(), mu.data(), Sigma.data(),
                                          run.out.data(), &run.info);
  return run;
}

// The simulations seed the process-wide generator; leave it as it was found.
class GbmTest : public ::testing::Test {
 protected:
  void SetUp() override { zva::toolkit::random_seed_get(saved_.data()); }
  void TearDown() override { zva::toolkit::random_seed_put(saved_.data()); }
  std::array<int, 2> saved_{};
};

// Per-step relative returns out(t+1, j) / out(t, j) - 1, as [t][j].
std::vector<std::array<double, 3>> step_returns(const PathRun& run, int M, int N) {
  std::vector<std::array<double, 3>> r(M - 1);
  for (int t = 0; t + 1 < M; ++t) {
    for (int j = 0; j < N; ++j) r[t][j] = run.out[(t + 1) * N + j] / run.out[t * N + j] - 1.0;
  }
  return r;
}

// Number of pairs of steps whose shock vectors coincide (equal shocks give
// equal returns up to the rounding of the prices).
int repeated_shocks(const PathRun& run, int M, int N) {
  auto r = step_returns(run, M, N);
  std::sort(r.begin(), r.end());
  int repeats = 0;
  for (std::size_t t = 1; t < r.size(); ++t) {
    bool same = true;
    for (int j = 0; j < N; ++j) same = same && std::fabs(r[t][j] - r[t - 1][j]) < 1e-12;
    repeats += same;
  }
  return repeats;
}

int clock_millisecond() {
  std::array<int, 8> now{};
  zva::toolkit::local_date_time(now.data());
  return now[zva::toolkit::kMillisecond];
}

TEST_F(GbmTest, ShortPathsAndDegenerateInputs) {
  struct Case {
    const char* name;
    int N, H, M;
    std::vector<double> S0, mu, Sigma;
    std::int32_t status, info;
    // What every row after the first must hold: S0 (flat), 0 (rejected),
    // the drift path, NaN, or nothing to check.
    enum { kFlat, kZero, kDrift, kNaNRows, kNone } rows;
  };
  const std::vector<double> s0{100.0, 50.0};
  const std::vector<double> mu{0.05, -0.02};
  const std::vector<double> sigma{0.04, 0.01, 0.01, 0.09};
  const std::vector<double> s3{100.0, 100.0, 100.0}, mu3{0.0, 0.0, 0.0};
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const Case kCases[] = {
      {"one point: S0 and no step", 2, 1, 1, s0, mu, sigma, 0, 0, Case::kNone},
      {"no point", 2, 1, 0, s0, mu, sigma, 0, 0, Case::kNone},
      {"zero horizon stays at S0", 2, 0, 3, s0, mu, sigma, 0, 0, Case::kFlat},
      {"zero covariance follows the drift", 2, 2, 8, s0, mu, {0, 0, 0, 0}, 0, 0, Case::kDrift},
      {"negative horizon gives NaN prices", 2, -1, 3, s0, mu, sigma, 0, 0, Case::kNaNRows},
      // The repaired [[1, 1], [1, 1]] and [[1, 2], [2, 1]] have a second pivot
      // that DPOTRF rejects (its code 2): the path stops at S0.
      {"singular covariance rejected by the factor",
       2,
       1,
       4,
       s0,
       mu,
       {1, 1, 1, 1},
       6,
       2,
       Case::kZero},
      {"indefinite covariance rejected by the factor",
       2,
       1,
       4,
       s0,
       mu,
       {1, 2, 2, 1},
       6,
       2,
       Case::kZero},
      // A NaN or an infinity where the repair reads Sigma (its upper triangle)
      // is refused before the eigen-solver, whose bisection looped for ever
      // on Sigma(1, 1) = NaN: status 5 at once, the path S0 and zeros.
      {"NaN in Sigma(1, 1): the reported hang",
       3,
       1,
       4,
       s3,
       mu3,
       {kNaN, 0, 0, 0, 0.04, 0, 0, 0, 0.04},
       5,
       ZVA_INFO_NOT_FINITE,
       Case::kZero},
      {"+inf above the diagonal",
       3,
       1,
       4,
       s3,
       mu3,
       {0.04, 0, kInf, 0, 0.04, 0, 0, 0, 0.04},
       5,
       ZVA_INFO_NOT_FINITE,
       Case::kZero},
      {"-inf in the last diagonal entry",
       3,
       1,
       4,
       s3,
       mu3,
       {0.04, 0, 0, 0, 0.04, 0, 0, 0, -kInf},
       5,
       ZVA_INFO_NOT_FINITE,
       Case::kZero},
      // Eigenvalues of the largest doubles overflow in the repair; the factor
      // refuses the rebuilt matrix.
      {"largest doubles",
       3,
       1,
       4,
       s3,
       mu3,
       {1.7e308, 0, 0, 0, 1.7e308, 0, 0, 0, 1},
       5,
       ZVA_INFO_NOT_FINITE,
       Case::kZero},
      // The lower triangle is not read: a NaN there changes nothing.
      {"NaN below the diagonal is not read",
       3,
       0,
       4,
       s3,
       mu3,
       {0.04, 0, 0, kNaN, 0.04, 0, 0, 0, 0.04},
       0,
       0,
       Case::kFlat},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const PathRun run = simulate(c.N, c.H, c.M, c.S0, c.mu, c.Sigma);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.info, c.info);
    if (c.M >= 1) {
      for (int j = 0; j < c.N; ++j) EXPECT_EQ(run.out[j], c.S0[j]);
    }
    EXPECT_TRUE(std::isnan(run.out[static_cast<std::size_t>(c.M) * c.N]));  // nothing past out
    for (int t = 1; t < c.M; ++t) {
      for (int j = 0; j < c.N; ++j) {
        const double v = run.out[t * c.N + j];
        switch (c.rows) {
          case Case::kFlat:
            EXPECT_EQ(v, c.S0[j]);
            break;
          case Case::kZero:
            EXPECT_EQ(v, 0.0);
            break;
          case Case::kDrift: {
            // The factor is sqrt(1e-30) I, so the noise is ~1e-15 of a step.
            const double growth = 1.0 + c.mu[j] * c.H / c.M;
            EXPECT_NEAR(v / run.out[(t - 1) * c.N + j], growth, 1e-13);
            break;
          }
          case Case::kNaNRows:
            EXPECT_TRUE(std::isnan(v));
            break;
          case Case::kNone:
            break;
        }
      }
    }
  }
}

TEST_F(GbmTest, SinglePointDrawsNothing) {
  const std::array<int, 2> seed{12345, 67890};
  zva::toolkit::random_seed_put(seed.data());
  const PathRun run = simulate(2, 1, 1, {1.0, 2.0}, {0.0, 0.0}, {1, 0, 0, 1});
  EXPECT_EQ(run.status, 0);
  std::array<int, 2> after{};
  zva::toolkit::random_seed_get(after.data());
  EXPECT_EQ(after, seed);
}

TEST_F(GbmTest, LongPathHasTheDriftAndCovarianceAndNoRepeatedShock) {
  // dt = H / M = 4, so a missing or doubled sqrt(dt) or dt changes the moments
  // by a factor of 2 or more; Sigma is correlated so that L and L' differ.
  constexpr int N = 3, M = 20000, H = 80000;  // dt = H / M
  constexpr double dt = static_cast<double>(H) / M;
  const std::vector<double> S0{100.0, 50.0, 20.0};
  const std::vector<double> mu{5e-4, -2.5e-4, 1e-3};
  const std::vector<double> Sigma{1.0e-4,  0.6e-4,  -0.2e-4,  //
                                  0.6e-4,  2.25e-4, 0.3e-4,   //
                                  -0.2e-4, 0.3e-4,  0.64e-4};
  const PathRun run = simulate(N, H, M, S0, mu, Sigma);
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.info, 0);
  for (int j = 0; j < N; ++j) EXPECT_EQ(run.out[j], S0[j]);
  for (int k = 0; k < M * N; ++k) ASSERT_TRUE(std::isfinite(run.out[k]) && run.out[k] > 0.0) << k;

  EXPECT_EQ(repeated_shocks(run, M, N), 0);

  // Moments of the log increments l = f(x) = log(1 + x), x ~ N(m, C) with
  // m = mu dt and C = Sigma dt. Expanding f about m with Gaussian moments:
  // E l_j = f(m_j) + C_jj f2(m_j) / 2 + 3 C_jj^2 f4(m_j) / 24 (fk the k-th
  // derivative), and by the Hermite expansion cov(l_i, l_j) =
  // C_ij E f1(x_i) E f1(x_j) + C_ij^2 / 2 E f2(x_i) E f2(x_j), with
  // E f1(x) = 1 - m + m^2 + C and E f2(x) = -1 to first order. The neglected
  // terms are below 1% of the standard errors; the tolerance is six of them
  // (the stream is seeded from the clock, so the seed cannot be fixed).
  std::vector<std::array<long double, 3>> l(M - 1);
  std::array<long double, 3> mean{};
  for (int t = 0; t + 1 < M; ++t) {
    for (int j = 0; j < N; ++j) {
      l[t][j] = std::log(static_cast<long double>(run.out[(t + 1) * N + j]) / run.out[t * N + j]);
      mean[j] += l[t][j];
    }
  }
  const int steps = M - 1;
  for (int j = 0; j < N; ++j) mean[j] /= steps;
  for (int j = 0; j < N; ++j) {
    const double m = mu[j] * dt, c = Sigma[j * N + j] * dt;
    const double g = 1.0 + m;
    const double expected = std::log(g) - c / (2.0 * g * g) - 0.75 * c * c / (g * g * g * g);
    const double se = std::sqrt(c / steps);
    EXPECT_NEAR(static_cast<double>(mean[j]), expected, 6.0 * se) << "mean of asset " << j;
  }
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j <= i; ++j) {
      long double s = 0.0L;
      for (int t = 0; t < steps; ++t) s += (l[t][i] - mean[i]) * (l[t][j] - mean[j]);
      const double cov = static_cast<double>(s / (steps - 1));
      const double Cij = Sigma[i * N + j] * dt;
      const double mi = mu[i] * dt, mj = mu[j] * dt;
      const double fi = 1.0 - mi + mi * mi + Sigma[i * N + i] * dt;
      const double fj = 1.0 - mj + mj * mj + Sigma[j * N + j] * dt;
      const double expected = Cij * fi * fj + Cij * Cij / 2.0;
      const double se =
          dt *
          std::sqrt((Sigma[i * N + i] * Sigma[j * N + j] + Sigma[i * N + j] * Sigma[i * N + j]) /
                    steps);
      EXPECT_NEAR(cov, expected, 6.0 * se) << "covariance " << i << "," << j;
    }
  }
}

TEST_F(GbmTest, PathThroughMillisecondFiveHundredHasNoRepeatedShock) {
  // Reseeding from the clock before every draw restores one fixed state at
  // millisecond 500 of every second, so every draw of that millisecond is the
  // same number. Start paths shortly before it until one runs through it. Every
  // wait is bounded; a machine too loaded to catch the moment skips the test.
  using Clock = std::chrono::steady_clock;
  using Wall = std::chrono::system_clock;
  constexpr int N = 3;
  const std::vector<double> S0{1.0, 1.0, 1.0};
  const std::vector<double> mu{0.0, 0.0, 0.0};
  const std::vector<double> Sigma{1e-4, 0, 0, 0, 1e-4, 0, 0, 0, 1e-4};
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  bool spanned = false;
  int M = 64000;
  for (int attempt = 0; attempt < 12 && !spanned && Clock::now() < deadline; ++attempt) {
    const auto give_up = Clock::now() + std::chrono::seconds(2);
    int ms = clock_millisecond();
    while ((ms < 470 || ms > 494) && Clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ms = clock_millisecond();
    }
    const auto t0 = Wall::now();
    const PathRun run = simulate(N, M, M, S0, mu, Sigma);
    const auto t1 = Wall::now();
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(repeated_shocks(run, M, N), 0) << "M = " << M;
    // The first instant at or after t0 that is 500 ms past a whole second (the
    // local time differs from UTC by whole minutes); the path spans that
    // millisecond when it ends at least 1 ms later.
    using std::chrono::milliseconds;
    const auto since_second = t0.time_since_epoch() % std::chrono::seconds(1);
    auto next500 = t0 - since_second + milliseconds(500);
    if (next500 < t0) next500 += std::chrono::seconds(1);
    spanned = t1 >= next500 + milliseconds(1);
    if (!spanned && t1 - t0 < milliseconds(40) && M < (1 << 20)) M *= 2;
  }
  if (!spanned) GTEST_SKIP() << "no path could be started just before millisecond 500";
}

TEST_F(GbmTest, SuccessiveCallsGiveDifferentPaths) {
  const std::vector<double> S0{10.0, 20.0};
  const std::vector<double> mu{0.01, 0.02};
  const std::vector<double> Sigma{0.04, 0.0, 0.0, 0.04};
  const PathRun first = simulate(2, 1, 50, S0, mu, Sigma);
  const PathRun second = simulate(2, 1, 50, S0, mu, Sigma);
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(second.status, 0);
  int equal = 0;
  for (int k = 2; k < 100; ++k) equal += first.out[k] == second.out[k];
  EXPECT_EQ(equal, 0);
}

TEST_F(GbmTest, SingularCovarianceTakesTheRepair) {
  constexpr int M = 2000, H = 2000;  // dt = 1
  const std::vector<double> S0{1.0, 2.0, 3.0};
  const std::vector<double> mu{1e-3, 2e-3, -1e-3};
  struct Case {
    const char* name;
    std::vector<double> Sigma;
  };
  const Case kCases[] = {
      // A zero variance is raised to the floor: asset 2 follows its drift.
      {"zero variance", {4e-4, 0, 0, 0, 0, 0, 0, 0, 1e-4}},
      // Rank 2: asset 3 moves as asset 1 plus asset 2 (B B' with rows b1, b2,
      // b1 + b2), so its shock is the sum of theirs.
      {"rank two", {1e-4, 0.5e-4, 1.5e-4, 0.5e-4, 2e-4, 2.5e-4, 1.5e-4, 2.5e-4, 4e-4}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const PathRun run = simulate(3, H, M, S0, mu, c.Sigma);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.info, 0);
    const auto r = step_returns(run, M, 3);
    double spread = 0.0;  // the size of the noise the relation must beat
    for (const auto& x : r) {
      const double e1 = x[0] - mu[0], e2 = x[1] - mu[1], e3 = x[2] - mu[2];
      spread = std::max(spread, std::fabs(e1));
      if (c.Sigma[4] == 0.0) {
        ASSERT_LT(std::fabs(e2), 1e-12);
      } else {
        ASSERT_LT(std::fabs(e3 - e1 - e2), 1e-8);
      }
    }
    EXPECT_GT(spread, 1e-2);  // 3.5 standard deviations of asset 1 over 2000 steps
  }
}

}  // namespace
