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

// mean := the column means of the row-major T x N matrix R (each column summed
// in row order from 0.0, then divided by T, as toolkit::column_means does) and
// Xc := R minus the means, column-major. The rows are taken a block at a time so
// that the column-major writes stay in cache.
void means_and_centred_rows(int T, int N, const double* R, double* mean, double* Xc) {
  constexpr int kRowBlock = 16;
  for (int j = 0; j < N; ++j) mean[j] = 0.0;
  for (std::int64_t t = 0; t < T; ++t) {
    const double* const row = R + t * N;
    for (int j = 0; j < N; ++j) mean[j] += row[j];
  }
  for (int j = 0; j < N; ++j) mean[j] /= static_cast<double>(T);
  for (std::int64_t t0 = 0; t0 < T; t0 += kRowBlock) {
    const std::int64_t t1 = t0 + kRowBlock < T ? t0 + kRowBlock : T;
    for (int j = 0; j < N; ++j) {
      const double m = mean[j];
      double* const column = Xc + static_cast<std::int64_t>(j) * T;
      for (std::int64_t t = t0; t < t1; ++t) column[t] = R[t * N + j] - m;
    }
  }
}

// The correlation from the covariance C: sd and out as correlation_matrix.
void correlation_from_covariance(int N, const double* C, double* sd, double* out, int& info) {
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
  toolkit::mean_and_covariance(T, N, R, ws.moments.centred, ws.moments.mean, ws.C, info);
  if (info < 0) return;
  correlation_from_covariance(N, ws.C, ws.sd, out, info);
}

void covariance_matrix_of_rows(int T, int N, const double* R_rows, double* rw, double* out,
                               int& info) {
  info = 0;
  Carver<double> real(rw);
  const CovarianceSegments ws = covariance_layout(T, N, real);
  means_and_centred_rows(T, N, R_rows, ws.mean, ws.centred);
  toolkit::covariance_from_centred(T, N, ws.centred, out, info);
}

void correlation_matrix_of_rows(int T, int N, const double* R_rows, double* rw, double* out,
                                int& info) {
  info = 0;
  Carver<double> real(rw);
  const CorrelationSegments ws = correlation_layout(T, N, real);
  means_and_centred_rows(T, N, R_rows, ws.moments.mean, ws.moments.centred);
  toolkit::covariance_from_centred(T, N, ws.moments.centred, ws.C, info);
  if (info < 0) return;
  correlation_from_covariance(N, ws.C, ws.sd, out, info);
}

}  // namespace zva::analytics
