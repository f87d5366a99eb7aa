// qp_solve's results must not move by a single bit when its kernels are
// rearranged for speed: each case's x, multipliers and code are folded into a
// 64-bit digest and compared with the digest recorded before the rearrangement
// (with Debian's reference BLAS, whose DDOT sums in index order). Another BLAS
// sums in another order, so there each case is held to the Kuhn-Tucker
// conditions alone (as it is everywhere).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "solvers/qp/front_end.h"
#include "tests/solvers/qp/qp_problem.h"
#include "tests/support/loaded_blas.h"

namespace zva::qp {
namespace {

using testing::kkt_error;
using testing::kNoBound;
using testing::QpProblem;
using testing::random_gram;

// Kuhn-Tucker conditions met to this, relative, where the bits are not pinned;
// the front end itself holds its successes to 1e-9.
constexpr double kKktTolerance = 1e-9;

// A random QP with a known feasible point x0: equalities through x0, inequalities
// a'x <= b with slack at x0, bounds around x0 (some absent). indefinite shifts
// the Gram matrix down, so the solves meet negative curvature; its bounds are
// all present, so that the minimum exists.
QpProblem random_problem(std::uint32_t seed, int n, int meq, int mineq, bool indefinite) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  QpProblem p;
  p.n = n;
  p.meq = meq;
  p.mineq = mineq;
  p.H = random_gram(gen, n, n, indefinite ? -0.3 : 0.05);
  const int m = meq + mineq;
  p.c.resize(n);
  for (auto& v : p.c) v = u(gen);
  p.A.resize(static_cast<std::size_t>(n) * m);
  for (auto& v : p.A) v = u(gen);
  std::vector<double> x0(n);
  p.lb.resize(n);
  p.ub.resize(n);
  for (int i = 0; i < n; ++i) {
    x0[i] = 0.5 * u(gen);
    const double draw = u(gen);
    p.lb[i] = draw < -0.8 && !indefinite ? -kNoBound : x0[i] - 0.5 * (1.0 + draw);
    p.ub[i] = draw > 0.8 && !indefinite ? kNoBound : x0[i] + 0.5 * (1.0 - draw);
  }
  p.b.resize(m);
  for (int k = 0; k < m; ++k) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += p.A[i + static_cast<std::size_t>(k) * n] * x0[i];
    p.b[k] = k < meq ? s : s + 0.3 * (u(gen) + 1.0);
  }
  return p;
}

// The long-only mean-variance problems of the benchmark, smaller: budget, one
// return floor, 0 <= x <= 1; `full` makes the minimiser hold nearly every asset.
QpProblem mean_variance(std::uint32_t seed, int n, bool full) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int k = 3;
  std::vector<double> B(static_cast<std::size_t>(n) * k), d(n), mu(n);
  for (auto& v : B) v = full ? 0.01 * (2.0 * u(gen) - 1.0) : 0.1 * (2.0 * u(gen) - 1.0);
  for (int i = 0; i < n; ++i) B[i * k] = full ? 0.199 + 0.002 * u(gen) : 0.15 + 0.1 * u(gen);
  for (auto& v : d) v = full ? 0.02 + 0.02 * u(gen) : 0.005 + 0.04 * u(gen);
  double mean = 0.0, best = -1.0;
  for (auto& v : mu) {
    v = full ? 0.05 + 0.02 * (2.0 * u(gen) - 1.0) : 0.02 + 0.1 * (2.0 * u(gen) - 1.0);
    mean += v / n;
    best = std::max(best, v);
  }
  QpProblem p;
  p.n = n;
  p.meq = 1;
  p.mineq = 1;
  p.H.resize(static_cast<std::size_t>(n) * n);
  p.c.resize(n);
  p.A.resize(2 * static_cast<std::size_t>(n));
  p.b = {1.0, 0.0};
  p.lb.assign(n, 0.0);
  p.ub.assign(n, 1.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int f = 0; f < k; ++f) s += B[i * k + f] * B[j * k + f];
      p.H[i + static_cast<std::size_t>(j) * n] = s / k + (i == j ? d[i] : 0.0);
    }
  for (int i = 0; i < n; ++i) {
    p.A[i] = 1.0;
    p.A[n + i] = -mu[i];
  }
  p.b[1] = -(full ? mean + 0.002 : mean + 0.3 * (best - mean));
  return p;
}

// FNV-1a over the bytes of the code, x and the multipliers of a solved problem.
std::uint64_t solve_digest(const QpProblem& p) {
  std::uint64_t h = 14695981039346656037ull;
  auto fold = [&](const void* data, std::size_t bytes) {
    const auto* c = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ c[i]) * 1099511628211ull;
  };
  fold(&p.info, sizeof p.info);
  fold(p.x.data(), p.x.size() * sizeof(double));
  if (p.info == 0) fold(p.lambda.data(), p.lambda.size() * sizeof(double));
  return h;
}

// Solves p: a success that meets the Kuhn-Tucker conditions, and with the
// reference BLAS the recorded digest.
void expect_recorded(QpProblem p, std::uint64_t digest, bool pin) {
  p.solve();
  ASSERT_EQ(p.info, 0);
  std::string what;
  EXPECT_LE(kkt_error(p, &what), kKktTolerance) << what;
  if (pin) {
    EXPECT_EQ(solve_digest(p), digest);
  }
}

TEST(QpSolveIdentity, RandomProblemsGiveTheRecordedBits) {
  struct Case {
    std::uint32_t seed;
    int n, meq, mineq;
    bool indefinite;
    std::uint64_t digest;
  };
  const Case cases[] = {
      {1, 7, 0, 3, false, 12210933169323507199uLL},
      {2, 23, 1, 4, false, 5327849355487113916uLL},
      {3, 64, 2, 5, false, 8908839710440422540uLL},
      {4, 65, 0, 0, false, 11808704212409724010uLL},
      {5, 130, 1, 6, false, 13117589498568258852uLL},
      {6, 9, 1, 2, true, 7488307672382397871uLL},
      {7, 40, 0, 4, true, 3023935825323861387uLL},
      {8, 71, 2, 3, true, 8401840399788064869uLL},
  };
  const bool pin = zva::test_support::reference_blas_loaded();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.seed);
    expect_recorded(random_problem(k.seed, k.n, k.meq, k.mineq, k.indefinite), k.digest, pin);
  }
}

TEST(QpSolveIdentity, MeanVarianceProblemsGiveTheRecordedBits) {
  struct Case {
    std::uint32_t seed;
    int n;
    bool full;
    std::uint64_t digest;
  };
  const Case cases[] = {
      {11, 30, false, 3921336903675024847uLL},
      {12, 90, false, 8099095467341961396uLL},
      {13, 30, true, 1526247325089304502uLL},
      {14, 90, true, 6524222778434059469uLL},
      {15, 150, true, 12673662159663142699uLL},
  };
  const bool pin = zva::test_support::reference_blas_loaded();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.seed);
    expect_recorded(mean_variance(k.seed, k.n, k.full), k.digest, pin);
  }
}

}  // namespace
}  // namespace zva::qp
