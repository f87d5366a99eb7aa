// The nearest correlation matrix through ZVAmodelingSDLScorr and the general
// model through ZVAmodelingSDLS, beside one DSYEVR of the same order: every
// evaluation of the dual costs one such eigen-decomposition (plus the
// rebuild), so the ratio of the two times is close to the number of
// evaluations. bench/nearpd_bench.R runs R's
// Matrix::nearPD on the same matrices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "analytics/sdls/sdls.h"
#include "toolkit/symmetric_eigen.h"
#include "zva_mirabo.h"

namespace {

// Unit diagonal, upper triangle filled row by row with 2u - 1 from the minimal
// standard generator (x := 16807 x mod 2^31 - 1, seed 20261214); symmetric, so
// row- and column-major agree. The R script builds the same matrices.
std::vector<double> broken_correlation(int n) {
  std::vector<double> C(static_cast<std::size_t>(n) * n, 0.0);
  std::int64_t state = 20261214;
  for (int i = 0; i < n; ++i) {
    C[static_cast<std::size_t>(i) * n + i] = 1.0;
    for (int j = i + 1; j < n; ++j) {
      state = (16807 * state) % 2147483647;
      const double v = 2.0 * static_cast<double>(state) / 2147483647.0 - 1.0;
      C[static_cast<std::size_t>(i) * n + j] = v;
      C[static_cast<std::size_t>(j) * n + i] = v;
    }
  }
  return C;
}

void BM_SDLScorr(benchmark::State& state) {
  const std::int32_t n = static_cast<std::int32_t>(state.range(0));
  const std::vector<double> C = broken_correlation(n);
  std::vector<double> X(C.size());
  const double tol = std::pow(10.0, -static_cast<double>(state.range(1))), s = 0.0;
  std::int32_t info = 0;
  for (auto _ : state) {
    const std::int32_t status = ZVAmodelingSDLScorr(&n, C.data(), &tol, &s, X.data(), &info);
    benchmark::DoNotOptimize(status);
  }
  // The counts and the accuracy of one solve, outside the timing.
  std::int64_t liw = 0, lrw = 0;
  zva::analytics::sdls_corr_workspace_size(n, liw, lrw);
  std::vector<int> iw(liw);
  std::vector<double> rw(lrw);
  int model_info = 0, iter = 0, nsim = 0;
  zva::analytics::sdls_corr_solve_counted(n, C.data(), tol, s, iw.data(), rw.data(), X.data(),
                                          model_info, iter, nsim);
  double dist = 0.0, diag = 0.0;
  for (std::size_t k = 0; k < C.size(); ++k) dist += (X[k] - C[k]) * (X[k] - C[k]);
  for (int i = 0; i < n; ++i) {
    diag = std::max(diag, std::fabs(X[static_cast<std::size_t>(i) * n + i] - 1.0));
  }
  // Full digits, to set beside the R script's.
  std::printf("n=%d tol=%.0e: info %d, %d evaluations, distance %.9f, max |X_ii - 1| %.3e\n", n,
              tol, model_info, nsim, std::sqrt(dist), diag);
  state.counters["info"] = model_info;
  state.counters["iterations"] = iter;
  state.counters["evaluations"] = nsim;
  state.counters["dist_F"] = std::sqrt(dist);
  state.counters["max_diag_err"] = diag;
}

// The general model on the same matrices: order n, the n unit-diagonal
// equalities and bounds -0.1 <= X_{k,k+1} <= 0.1 on the first p
// superdiagonal entries (A and B as the caller lays them out, row-major).
void BM_SDLS(benchmark::State& state) {
  const std::int32_t n = static_cast<std::int32_t>(state.range(0)), m = n,
                     p = static_cast<std::int32_t>(state.range(1));
  const std::vector<double> C = broken_correlation(n);
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  std::vector<double> A(nn * m, 0.0), b(m, 1.0), B(nn * std::max(p, 1), 0.0),
      l(std::max(p, 1), -0.1), u(std::max(p, 1), 0.1), X(nn);
  for (int k = 0; k < m; ++k) A[static_cast<std::size_t>(k) * (m * n) + k * n + k] = 1.0;
  for (int k = 0; k < p; ++k) B[static_cast<std::size_t>(k) * (p * n) + k * n + k + 1] = 1.0;
  const double tol = 1e-8, sigma = 0.0;
  std::int32_t info = 0;
  for (auto _ : state) {
    const std::int32_t status = ZVAmodelingSDLS(&n, C.data(), &m, A.data(), b.data(), &p, B.data(),
                                                l.data(), u.data(), &tol, &sigma, X.data(), &info);
    benchmark::DoNotOptimize(status);
  }
  state.counters["info"] = info;
}

void BM_DSYEVR(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> C = broken_correlation(n);
  std::vector<int> iwork(zva::toolkit::symmetric_eigen_iwork_size(n));
  std::vector<double> work(zva::toolkit::symmetric_eigen_work_size(n)), w(n),
      Z(static_cast<std::size_t>(n) * n);
  int info = 0;
  for (auto _ : state) {
    zva::toolkit::symmetric_eigen(n, C.data(), iwork.data(), work.data(), w.data(), Z.data(), info);
    benchmark::DoNotOptimize(w.data());
  }
}

// Arguments: the order and the exponent of tol. At tol = 1e-10 the result is a
// little nearer to C than nearPD's default answer; 1e-9 and 1e-8 for comparison.
BENCHMARK(BM_SDLScorr)
    ->Args({50, 10})
    ->Args({100, 10})
    ->Args({250, 10})
    ->Args({500, 10})
    ->Args({500, 9})
    ->Args({500, 8})
    ->Unit(benchmark::kMillisecond);
// Arguments: the order and the number of bounds.
BENCHMARK(BM_SDLS)->Args({50, 0})->Args({100, 10})->Args({200, 20})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DSYEVR)->Arg(50)->Arg(100)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
