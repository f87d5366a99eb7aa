// Mean-variance allocation through the public interface on dense long-only
// problems (budget row, 0 <= x <= 1, required return), n = 50 .. 500, beside
// the covariance check alone. bench/allocation_quadprog.R poses the same
// problems to R's quadprog; both build them from the closed-form generator
// below, so no data file is needed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "toolkit/psd.h"
#include "zva_mirabo.h"

namespace {

// Five-factor covariance B B' + D and expected returns, row-major (symmetric).
struct MeanVarianceProblem {
  int n;
  std::vector<double> Q, mu, A, lb, ub;
  double target;
};

MeanVarianceProblem make_problem(int n) {
  constexpr int kFactors = 5;
  MeanVarianceProblem p{n,
                        std::vector<double>(std::size_t(n) * n),
                        std::vector<double>(n),
                        std::vector<double>(n, 1.0),
                        std::vector<double>(n, 0.0),
                        std::vector<double>(n, 1.0),
                        0.0};
  std::vector<double> B(std::size_t(n) * kFactors);
  for (int i = 0; i < n; ++i) {
    for (int f = 0; f < kFactors; ++f) {
      B[i * kFactors + f] = 0.05 * std::sin(0.7 * (i + 1) * (f + 1) + 0.3 * (f + 1));
    }
    const double golden = (i + 1) * 0.6180339887498949;
    p.mu[i] = 0.03 + 0.09 * (golden - std::floor(golden));
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int f = 0; f < kFactors; ++f) s += B[i * kFactors + f] * B[j * kFactors + f];
      if (i == j) s += 0.0004 + 0.0002 * ((i * 7) % 11) / 10.0;
      p.Q[std::size_t(i) * n + j] = s;
    }
  }
  const double mean = std::accumulate(p.mu.begin(), p.mu.end(), 0.0) / n;
  const double top = *std::max_element(p.mu.begin(), p.mu.end());
  p.target = mean + 0.25 * (top - mean);
  return p;
}

void BM_ZVAallocMV(benchmark::State& state) {
  const MeanVarianceProblem p = make_problem(static_cast<int>(state.range(0)));
  const std::int32_t n = p.n, meq = 1, mineq = 0;
  const double b = 1.0;
  std::vector<double> x(p.n);
  std::int32_t info = 0, status = 0;
  for (auto _ : state) {
    status = ZVAallocMV(&n, p.Q.data(), p.mu.data(), &meq, &mineq, p.A.data(), &b, p.lb.data(),
                        p.ub.data(), &p.target, x.data(), &info);
    benchmark::DoNotOptimize(x.data());
  }
  double variance = 0.0;
  for (int i = 0; i < p.n; ++i) {
    for (int j = 0; j < p.n; ++j) variance += x[i] * p.Q[std::size_t(i) * n + j] * x[j];
  }
  state.counters["status"] = status;
  state.counters["info"] = info;
  state.counters["variance"] = variance;
  state.counters["holdings"] =
      static_cast<double>(std::count_if(x.begin(), x.end(), [](double v) { return v > 1e-9; }));
}
BENCHMARK(BM_ZVAallocMV)->Arg(50)->Arg(100)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

// The positive-definiteness test that every allocation runs first.
void BM_PositiveDefiniteCheck(benchmark::State& state) {
  const MeanVarianceProblem p = make_problem(static_cast<int>(state.range(0)));
  std::vector<int> bwork(p.n);
  std::vector<double> work(zva::toolkit::positive_definite_check_work_size(p.n));
  int info = 0;
  for (auto _ : state) {
    zva::toolkit::positive_definite_check(p.n, p.Q.data(), bwork.data(), work.data(), info);
    benchmark::DoNotOptimize(work.data());
  }
  state.counters["info"] = info;
}
BENCHMARK(BM_PositiveDefiniteCheck)
    ->Arg(50)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
