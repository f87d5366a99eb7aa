#include "toolkit/statistics.h"

#include <cmath>

#include "toolkit/dense.h"

namespace zva::toolkit {

namespace {

// Variances below this floor count as zero in the standard deviation.
constexpr double kVarianceFloor = 1e-60;

}  // namespace

void covariance_from_centred(int T, int N, const double* X, double* C, int& info) {
  if (T < 2) {
    info = -2;
    return;
  }
  info = 0;
  gram_symmetric(T, N, X, C);
  // The divisor is taken in single precision: 1/(T - 1) rounded to float.
  const float divisor = static_cast<float>(T - 1);
  const float factor = 1.0f / divisor;
  matrix_scale(N, N, C, static_cast<double>(factor));
}

void centre_and_covariance(int T, int N, const double* X, const double* mean, double* Xc, double* C,
                           int& info) {
  info = 0;
  for (int j = 1; j <= N; ++j) {
    const double m = mean[j - 1];
    const double* const x = X + at(T, 1, j);
    double* const xc = Xc + at(T, 1, j);
    for (int k = 0; k < T; ++k) xc[k] = x[k] - m;
  }
  covariance_from_centred(T, N, Xc, C, info);
}

void mean_and_covariance(int T, int N, const double* R, double* Xc, double* mean, double* C,
                         int& info) {
  info = 0;
  column_means(T, N, R, mean);
  centre_and_covariance(T, N, R, mean, Xc, C, info);
}

void std_deviation(int n, const double* x, double& s, int& info) {
  if (n < 2) {
    s = 0.0;
    info = -2;
    return;
  }
  info = 0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += x[i];
  double sq = 0.0;
  for (int i = 0; i < n; ++i) sq += x[i] * x[i];
  const double v = (sq - sum * sum / static_cast<double>(n)) / static_cast<double>(n - 1);
  s = v < kVarianceFloor ? 0.0 : std::sqrt(v);
}

}  // namespace zva::toolkit
