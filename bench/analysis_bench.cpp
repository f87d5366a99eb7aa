// The modified value-at-risk beside the covariance of the same returns, through
// the public interface. The former grows as T N^4 (the fourth raw moment), the
// latter as T N^2.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "zva_mirabo.h"

namespace {

struct Data {
  std::int32_t T;
  std::int32_t N;
  std::vector<double> R;      // T x N, row-major
  std::vector<double> Sigma;  // N x N, row-major
  std::vector<double> w;
};

Data make_data(std::int32_t T, std::int32_t N) {
  std::mt19937_64 gen(2024);
  std::normal_distribution<double> draw(0.0005, 0.01);
  Data d{T, N, std::vector<double>(std::size_t(T) * N), std::vector<double>(std::size_t(N) * N),
         std::vector<double>(N, 1.0 / N)};
  for (double& v : d.R) v = draw(gen);
  std::int32_t info = 0;
  ZVAmodelingCov(&d.T, &d.N, d.R.data(), d.Sigma.data(), &info);
  return d;
}

void BM_ModifiedVaR(benchmark::State& state) {
  Data d = make_data(static_cast<std::int32_t>(state.range(0)),
                     static_cast<std::int32_t>(state.range(1)));
  const double c = 0.99;
  double out = 0.0;
  std::int32_t info = 0;
  for (auto _ : state) {
    const std::int32_t status =
        ZVAanalysisExanteModifiedVaR(&d.T, &d.N, d.w.data(), d.R.data(), d.Sigma.data(), &c, &out,
                                     &info);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(out);
  }
}

void BM_Covariance(benchmark::State& state) {
  Data d = make_data(static_cast<std::int32_t>(state.range(0)),
                     static_cast<std::int32_t>(state.range(1)));
  std::vector<double> out(std::size_t(d.N) * d.N);
  std::int32_t info = 0;
  for (auto _ : state) {
    const std::int32_t status = ZVAmodelingCov(&d.T, &d.N, d.R.data(), out.data(), &info);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(out.data());
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {5, 10, 20, 40}) b->Args({250, n});
  b->ArgNames({"T", "N"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ModifiedVaR)->Apply(Sizes);
BENCHMARK(BM_Covariance)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
