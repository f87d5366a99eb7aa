#include "analytics/analysis/portfolio.h"

#include <cmath>

#include "analytics/analysis/confidence.h"
#include "toolkit/dense.h"
#include "toolkit/normal.h"
#include "toolkit/statistics.h"

namespace zva::analytics {

namespace {

// Bandwidth constant of the normal-reference rule, 1.059 in single precision.
constexpr double kBandwidthScale = double(1.059f);
// Exponent of the sample size in the bandwidth, in single precision.
constexpr float kBandwidthPower = 0.2f;
// 1/sqrt(2 pi) formed with pi in single precision.
constexpr double kKernelNorm = 0.3989422748506426;

}  // namespace

void portfolio_return(int N, const double* mu, const double* w, double& out, int& info) {
  info = 0;
  toolkit::vector_dot(N, w, mu, out);
}

void quadratic_form_info(int N, const double* Q, const double* w, double& v, int& info) {
  v = 0.0;
  info = 0;
  toolkit::quadratic_form(N, Q, w, v);
}

void portfolio_volatility(int N, const double* Sigma, const double* w, double& out, int& info) {
  out = 0.0;
  info = 0;
  double v;
  quadratic_form_info(N, Sigma, w, v, info);
  if (info >= 0) out = std::sqrt(v);
}

void normal_var(int N, const double* Sigma, const double* mu, const double* w, double c,
                double& out, int& info) {
  out = 0.0;
  if (confidence_out_of_range(c)) {
    info = kConfidenceOutOfRange;
    return;
  }
  info = 0;
  double m;
  double s;
  portfolio_return(N, mu, w, m, info);
  portfolio_volatility(N, Sigma, w, s, info);
  const double z = toolkit::normal_quantile(c, 1.0 - c);
  out = m - s * z;
}

void expost_return(int n, const double* x, double& out, int& info) {
  info = 0;
  toolkit::vector_mean(n, x, out);
}

void expost_volatility(int n, const double* x, double& out, int& info) {
  out = 0.0;
  info = 0;
  toolkit::std_deviation(n, x, out, info);
}

void gaussian_kernel_density(int n, int m, const double* X, const double* grid, double* out,
                             int& info) {
  info = 0;
  if (m > 0) toolkit::vector_fill(m, out, 0.0);
  double sd;
  toolkit::std_deviation(n, X, sd, info);
  if (info < 0) return;
  // Bandwidth 1.059 sd / n^0.2, the power taken in single precision.
  const float power = std::pow(static_cast<float>(n), kBandwidthPower);
  const double h = (kBandwidthScale * sd) / static_cast<double>(power);
  const double k = (h * h) * 2.0;
  const double scale = h * static_cast<double>(n);
  for (int i = 0; i < m; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
      const double d = grid[i] - X[j];
      sum = sum + std::exp(-(d * d) / k) * kKernelNorm;
    }
    out[i] = sum / scale;
  }
}

}  // namespace zva::analytics
