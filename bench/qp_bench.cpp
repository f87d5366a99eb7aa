// qp_solve on the dense long-only mean-variance problems of
// bench/mean_variance_problem.h, which bench/qp_quadprog.R poses to R's
// solve.QP.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/mean_variance_problem.h"
#include "solvers/qp/front_end.h"

namespace {

using zva::bench::make_problem;
using zva::bench::MeanVariance;

void BM_QpSolveMeanVariance(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const MeanVariance p = make_problem(n, static_cast<int>(state.range(1)));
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

// Arguments: n, problem family.
BENCHMARK(BM_QpSolveMeanVariance)
    ->ArgsProduct({{50, 100, 250, 500}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
