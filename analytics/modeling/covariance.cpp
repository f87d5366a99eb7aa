#include "analytics/modeling/covariance.h"

#include <cmath>

#include "toolkit/dense.h"
#include "toolkit/statistics.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

namespace {

using toolkit::Carver;
using toolkit::size_product;

// Standard deviations and their products at or below this count as zero.
constexpr double kDeviationFloor = 1e-30;

// Real workspace of both models: the column means, then the centred data.
struct CovarianceSegments {
  double* mean;     // N
  double* centred;  // T x N
};

CovarianceSegments covariance_layout(int T, int N, Carver<double>& rw) {
  double* const mean = rw.take(N);
  double* const centred = rw.take(size_product(T, N));
  return {mean, centred};
}

// The correlation's: as the covariance's, then the covariance and the deviations.
struct CorrelationSegments {
  CovarianceSegments moments;
  double* C;   // N x N
  double* sd;  // N
};

CorrelationSegments correlation_layout(int T, int N, Carver<double>& rw) {
  const CovarianceSegments moments = covariance_layout(T, N, rw);
  double* const C = rw.take(toolkit::square(N));
  double* const sd = rw.take(N);
  return {moments, C, sd};
}

}  // namespace

void covariance_workspace_size(int T, int N, std::int64_t& iw, std::int64_t& rw) {
  toolkit::measure_layout([&](Carver<int>&, Carver<double>& r) { covariance_layout(T, N, r); }, iw,
                          rw);
}

void correlation_workspace_size(int T, int N, std::int64_t& iw, std::int64_t& rw) {
  toolkit::measure_layout([&](Carver<int>&, Carver<double>& r) { correlation_layout(T, N, r); }, iw,
                          rw);
}

void covariance_matrix(int T, int N, const double* R, double* rw, double* out, int& info) {
  Carver<double> real(rw);
  const CovarianceSegments ws = covariance_layout(T, N, real);
  toolkit::mean_and_covariance(T, N, R, ws.centred, ws.mean, out, info);
}

void correlation_matrix(int T, int N, const double* R, double* rw, double* out, int& info) {
  info = 0;
  Carver<double> real(rw);
  const CorrelationSegments ws = correlation_layout(T, N, real);
  double* const C = ws.C;
  double* const sd = ws.sd;
  toolkit::mean_and_covariance(T, N, R, ws.moments.centred, ws.moments.mean, C, info);
  if (info < 0) return;

  for (int i = 1; i <= N; ++i) {
    const double var = C[toolkit::at(N, i, i)];
    // A NaN variance fails the comparison and gives 0 as well.
    sd[i - 1] = var > kDeviationFloor ? std::sqrt(var) : 0.0;
  }
  toolkit::scaled_identity(N, out, 1.0);
  for (int a = 2; a <= N; ++a) {
    for (int b = 1; b < a; ++b) {
      const double d = sd[b - 1] * sd[a - 1];
      double r = 0.0;
      if (d > kDeviationFloor) {
        r = C[toolkit::at(N, a, b)] / d;
      } else {
        info = kCorrelationZeroDeviation;  // keep going: every other pair is still written
      }
      out[toolkit::at(N, b, a)] = r;
      out[toolkit::at(N, a, b)] = r;
    }
  }
}

}  // namespace zva::analytics
