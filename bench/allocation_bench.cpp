// ZVAallocMV through the public interface on the dense long-only mean-variance
// problems of bench/mean_variance_problem.h (budget row, 0 <= x <= 1, required
// return), n = 50 .. 500, both families, beside the positive-definiteness test
// that every allocation runs first. bench/qp_quadprog.R solves the same
// problems with R's solve.QP; bench/mean_variance_quadprog.py runs both and
// prints the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/mean_variance_problem.h"
#include "toolkit/psd.h"
#include "zva_mirabo.h"

namespace {

using zva::bench::make_problem;
using zva::bench::MeanVariance;

void BM_ZVAallocMV(benchmark::State& state) {
  const MeanVariance p =
      make_problem(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::int32_t n = p.n, meq = 1, mineq = 0;
  // S is symmetric, so its row-major and column-major layouts agree; the
  // return row -mu'x <= -target of the problem becomes mu and target.
  std::vector<double> mu(p.n);
  for (int i = 0; i < p.n; ++i) mu[i] = -p.A[p.n + i];
  const double target = -p.b[1];
  const std::vector<double> budget(p.A.begin(), p.A.begin() + p.n);
  std::vector<double> x(p.n);
  std::int32_t info = 0, status = 0;
  for (auto _ : state) {
    status = ZVAallocMV(&n, p.S.data(), mu.data(), &meq, &mineq, budget.data(), p.b.data(),
                        p.lb.data(), p.ub.data(), &target, x.data(), &info);
    benchmark::DoNotOptimize(x.data());
  }
  double objective = 0.0;
  for (int i = 0; i < p.n; ++i) {
    for (int j = 0; j < p.n; ++j) objective += 0.5 * x[i] * p.S[std::size_t(i) * n + j] * x[j];
  }
  state.counters["status"] = status;
  state.counters["info"] = info;
  state.counters["objective"] = objective;
  state.counters["assets_held"] =
      static_cast<double>(std::count_if(x.begin(), x.end(), [](double v) { return v > 1e-12; }));
}
// Arguments: n, problem family.
BENCHMARK(BM_ZVAallocMV)
    ->ArgsProduct({{50, 100, 250, 500}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The positive-definiteness test alone (a Cholesky factorisation settles these
// covariances), and its DGEES path, which decides every matrix that the
// factorisation does not.
template <void (*check)(int, const double*, int*, double*, int&)>
void BM_PositiveDefinite(benchmark::State& state) {
  const MeanVariance p = make_problem(static_cast<int>(state.range(0)));
  std::vector<int> bwork(p.n);
  std::vector<double> work(zva::toolkit::positive_definite_check_work_size(p.n));
  int info = 0;
  for (auto _ : state) {
    check(p.n, p.S.data(), bwork.data(), work.data(), info);
    benchmark::DoNotOptimize(work.data());
  }
  state.counters["info"] = info;
}
void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {50, 100, 250, 500}) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PositiveDefinite<zva::toolkit::positive_definite_check>)->Apply(sizes);
BENCHMARK(BM_PositiveDefinite<zva::toolkit::positive_definite_by_schur>)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
