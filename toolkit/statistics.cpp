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
  gram(T, N, X, C);
  // The divisor is taken in single precision: 1/(T - 1) rounded to float.
  const float divisor = static_cast<float>(T - 1);
  const float factor = 1.0f / divisor;
  matrix_scale(N, N, C, static_cast<double>(factor));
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
