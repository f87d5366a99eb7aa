// qp_solve on dense long-only mean-variance problems: minimise 1/2 x'Sx subject
// to sum x = 1, mu'x >= target and 0 <= x <= 1, with S = B B'/3 + diag(d) for a
// 3-factor loading matrix B (a market factor with loadings 0.15..0.25 and two
// factors with loadings in +-0.1) and idiosyncratic variances d in 0.005..0.045.
// The minimisers hold a minority of the assets, as efficient long-only
// portfolios do. The data come from the Park-Miller generator, so
// that bench/qp_quadprog.R builds the very same problems for R's solve.QP.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "solvers/qp/front_end.h"

namespace {

// Park-Miller minimal standard generator, exact in doubles (16807 x < 2^46).
struct ParkMiller {
  double state = 20261214.0;
  double next() {
    state = static_cast<double>(static_cast<std::int64_t>(16807.0 * state) % 2147483647);
    return state / 2147483647.0;
  }
  double symmetric() { return 2.0 * next() - 1.0; }  // in (-1, 1)
};

struct MeanVariance {
  int n;
  std::vector<double> S, c, A, b, lb, ub;
};

// Draw order (shared with the R script): B row by row (n x 3), then d, then mu.
MeanVariance make_problem(int n) {
  constexpr int k = 3;
  ParkMiller gen;
  std::vector<double> B(static_cast<std::size_t>(n) * k);
  for (int i = 0; i < n; ++i)
    for (int f = 0; f < k; ++f)
      B[i * k + f] = f == 0 ? 0.15 + 0.1 * gen.next() : 0.1 * gen.symmetric();
  std::vector<double> d(n), mu(n);
  for (double& v : d) v = 0.005 + 0.04 * gen.next();
  for (double& v : mu) v = 0.02 + 0.1 * gen.symmetric();
  MeanVariance p{n,
                 std::vector<double>(static_cast<std::size_t>(n) * n),
                 std::vector<double>(n, 0.0),
                 std::vector<double>(static_cast<std::size_t>(n) * 2),
                 {1.0, 0.0},
                 std::vector<double>(n, 0.0),
                 std::vector<double>(n, 1.0)};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int f = 0; f < k; ++f) s += B[i * k + f] * B[j * k + f];
      p.S[i + static_cast<std::size_t>(j) * n] = s / k + (i == j ? d[i] : 0.0);
    }
  double mean = 0.0, best = mu[0];
  for (double v : mu) {
    mean += v / n;
    if (v > best) best = v;
  }
  const double target = mean + 0.3 * (best - mean);
  for (int i = 0; i < n; ++i) {
    p.A[i] = 1.0;         // budget (equality)
    p.A[n + i] = -mu[i];  // -mu'x <= -target
  }
  p.b[1] = -target;
  return p;
}

void BM_QpSolveMeanVariance(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const MeanVariance p = make_problem(n);
  std::int64_t ni = 0, nr = 0;
  zva::qp::qp_solve_workspace_size(n, 1, 1, ni, nr);
  std::vector<int> iw(ni);
  std::vector<double> rw(nr), x(n), lambda(n + 2), H = p.S;
  int info = 0;
  for (auto _ : state) {
    zva::qp::qp_solve(n, H.data(), p.c.data(), 1, 1, p.A.data(), p.b.data(), p.lb.data(),
                      p.ub.data(), iw.data(), rw.data(), lambda.data(), x.data(), info);
    benchmark::DoNotOptimize(x.data());
  }
  // One more solve through the solver interface for the pass count and objective.
  double objective = 0.0;
  int start = 1, iterations = 0;
  zva::qp::qp_solver_interface(H.data(), p.c.data(), p.A.data(), p.b.data(), p.lb.data(),
                               p.ub.data(), 3, 1, 1, x.data(), objective, rw.data(), iw.data(),
                               lambda.data(), -20, 6, n, start, info, iterations);
  int held = 0;
  for (double v : x) held += v > 1e-12 ? 1 : 0;
  state.counters["info"] = info;
  state.counters["iterations"] = iterations;
  state.counters["assets_held"] = held;
  state.counters["objective"] = objective;
}

BENCHMARK(BM_QpSolveMeanVariance)
    ->Arg(50)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
