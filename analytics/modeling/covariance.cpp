#include "analytics/modeling/covariance.h"

#include <cmath>

#include "toolkit/dense.h"
#include "toolkit/statistics.h"

namespace zva::analytics {

namespace {

// Standard deviations and their products at or below this count as zero.
constexpr double kDeviationFloor = 1e-30;

}  // namespace

void covariance_workspace_size(int T, int N, std::int64_t& iw, std::int64_t& rw) {
  iw = 0;
  rw = std::int64_t{N} + std::int64_t{N} * T;
}

void correlation_workspace_size(int T, int N, std::int64_t& iw, std::int64_t& rw) {
  iw = 0;
  rw = std::int64_t{N} * (std::int64_t{N} + T + 2);
}

void centre_and_covariance(int T, int N, const double* X, const double* mean, double* Xc, double* C,
                           int& info) {
  info = 0;
  for (int j = 1; j <= N; ++j) {
    for (int k = 1; k <= T; ++k) {
      Xc[toolkit::at(T, k, j)] = X[toolkit::at(T, k, j)] - mean[j - 1];
    }
  }
  toolkit::covariance_from_centred(T, N, Xc, C, info);
}

void mean_and_covariance(int T, int N, const double* R, double* Xc, double* mean, double* C,
                         int& info) {
  info = 0;
  toolkit::column_means(T, N, R, mean);
  centre_and_covariance(T, N, R, mean, Xc, C, info);
}

void covariance_matrix(int T, int N, const double* R, double* rw, double* out, int& info) {
  double* const mean = rw;          // positions 1 .. N
  double* const centred = rw + N;   // positions N+1 .. N+N*T
  mean_and_covariance(T, N, R, centred, mean, out, info);
}

void correlation_matrix(int T, int N, const double* R, double* rw, double* out, int& info) {
  info = 0;
  const std::int64_t nt = std::int64_t{N} * T;
  double* const mean = rw;                       // positions 1 .. N
  double* const centred = rw + N;                // positions N+1 .. N+N*T
  double* const C = centred + nt;                // N*T+N+1 .. N+N*T+N^2
  double* const sd = C + std::int64_t{N} * N;    // the next N positions
  mean_and_covariance(T, N, R, centred, mean, C, info);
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
        info = 5;  // keep going: every other pair is still written
      }
      out[toolkit::at(N, b, a)] = r;
      out[toolkit::at(N, a, b)] = r;
    }
  }
}

}  // namespace zva::analytics
