// The covariance export beside one DSYRK of the same data (its floor: the
// symmetric product of the centred observations) and the full DGEMM Gram
// product it replaced. Same T x N data for all three.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "toolkit/blas_lapack.h"
#include "toolkit/dense.h"
#include "zva_mirabo.h"

namespace {

struct Data {
  std::int32_t T;
  std::int32_t N;
  std::vector<double> row_major;  // T x N, for the export
  std::vector<double> col_major;  // the same matrix column-major, for the BLAS calls
};

Data make_data(const benchmark::State& state) {
  Data d{
      static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)), {}, {}};
  const std::size_t count = std::size_t(d.T) * d.N;
  d.row_major.resize(count);
  d.col_major.resize(count);
  std::mt19937_64 gen(2024);
  std::normal_distribution<double> draw(0.0005, 0.01);
  for (std::int32_t t = 0; t < d.T; ++t) {
    for (std::int32_t j = 0; j < d.N; ++j) {
      const double v = draw(gen);
      d.row_major[std::size_t(t) * d.N + j] = v;
      d.col_major[t + std::size_t(j) * d.T] = v;
    }
  }
  return d;
}

void BM_CovarianceExport(benchmark::State& state) {
  Data d = make_data(state);
  std::vector<double> out(std::size_t(d.N) * d.N);
  std::int32_t info = 0;
  for (auto _ : state) {
    const std::int32_t status = ZVAmodelingCov(&d.T, &d.N, d.row_major.data(), out.data(), &info);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Dsyrk(benchmark::State& state) {
  Data d = make_data(state);
  std::vector<double> C(std::size_t(d.N) * d.N);
  for (auto _ : state) {
    zva::blas::dsyrk('U', 'T', d.N, d.T, 1.0, d.col_major.data(), d.T, 0.0, C.data(), d.N);
    benchmark::DoNotOptimize(C.data());
  }
}

void BM_GramDgemm(benchmark::State& state) {
  Data d = make_data(state);
  std::vector<double> C(std::size_t(d.N) * d.N);
  for (auto _ : state) {
    zva::toolkit::gram(d.T, d.N, d.col_major.data(), C.data());
    benchmark::DoNotOptimize(C.data());
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({250, 40})->Args({1000, 100})->Args({1000, 500})->Args({2500, 250});
  b->ArgNames({"T", "N"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CovarianceExport)->Apply(Sizes);
// A threaded host: four threads calling the export at once, each on its own
// data; with OpenBLAS, compare OPENBLAS_NUM_THREADS=1 with its default.
BENCHMARK(BM_CovarianceExport)
    ->Args({1000, 500})
    ->ArgNames({"T", "N"})
    ->Unit(benchmark::kMillisecond)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(BM_Dsyrk)->Apply(Sizes);
BENCHMARK(BM_GramDgemm)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
