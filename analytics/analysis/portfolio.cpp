#include "analytics/analysis/portfolio.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "analytics/analysis/confidence.h"
#include "toolkit/dense.h"
#include "toolkit/finite.h"
#include "toolkit/normal.h"
#include "toolkit/reductions.h"
#include "toolkit/statistics.h"

namespace zva::analytics {

namespace {

// Bandwidth constant of the normal-reference rule, 1.059 in single precision.
constexpr double kBandwidthScale = double(1.059f);
// Exponent of the sample size in the bandwidth, in single precision.
constexpr float kBandwidthPower = 0.2f;
// 1/sqrt(2 pi) formed with pi in single precision.
constexpr double kKernelNorm = 0.3989422748506426;

using toolkit::Scaled;

// Of the density's k = 2 h^2: at or below this, a distance whose square
// overflows has d^2 / k above 1024, so its term exp(-d^2 / k) is 0 exactly, as
// the plain form gives it.
constexpr double kLostTermBound = DBL_MAX / 1024.0;

bool finite_vectors(int N, const double* x, const double* y) {
  return toolkit::all_finite(N, x) && toolkit::all_finite(N, y);
}

// A figure in the normal range in units of 1, as the plain form gives it.
Scaled in_units_of_one(Scaled s) {
  const double value = s.value();
  if (std::isnormal(value)) return {value, 0};
  return s;
}

// w'mu with w in units of a power of two (toolkit::dot_in_x_units, then
// toolkit::scaled_dot): on data whose plain sum stays in the normal range the
// same bits up to 256 assets, and w 2^m gives the figure times 2^m bit for
// bit. Data holding a NaN or an infinity gives the plain figure.
Scaled portfolio_return_scaled(int N, const double* mu, const double* w) {
  Scaled d;
  if (toolkit::dot_in_x_units(N, w, mu, d)) return in_units_of_one(d);
  if (!finite_vectors(N, mu, w)) {
    double m;
    toolkit::vector_dot(N, w, mu, m);
    return {m, 0};
  }
  return in_units_of_one(toolkit::scaled_dot(N, w, mu));
}

bool finite_sigma_and_w(int N, const double* Sigma, const double* w) {
  return toolkit::all_finite(std::int64_t{N} * N, Sigma) && toolkit::all_finite(N, w);
}

// sqrt(w' Sigma w), the form taken with w in units of a power of two
// (toolkit::scaled_quadratic_form): on data whose plain form stays in the
// normal range the same bits, and w 2^m gives the figure times 2^m bit for
// bit. A figure in the normal range comes back in units of 1. Data holding a
// NaN or an infinity gives the plain figure.
Scaled portfolio_volatility_scaled(int N, const double* Sigma, const double* w) {
  Scaled q;
  if (!toolkit::quadratic_form_in_w_units(N, Sigma, w, q)) {
    if (!finite_sigma_and_w(N, Sigma, w)) {
      double v;
      int info;
      quadratic_form_info(N, Sigma, w, v, info);
      return {std::sqrt(v), 0};
    }
    q = toolkit::scaled_quadratic_form_beyond(N, Sigma, w, q);
  }
  return in_units_of_one(toolkit::scaled_sqrt(q));
}

// out := the figure, and info := kNotFinite when finite data gave one past the
// largest double, or none at all (the NaN volatility of an indefinite Sigma);
// data holding a NaN or an infinity passes its figure on with info 0.
template <class FiniteData>
void finish_figure(double figure, FiniteData finite_data, double& out, int& info) {
  out = figure;
  if (!std::isfinite(figure) && finite_data()) info = toolkit::kNotFinite;
}

// The bandwidth of a sample in units of 2^exponent.
struct Bandwidth {
  double h;
  int exponent;
};

// The density at g in units of 2^exponent: every distance and the bandwidth
// scaled alike.
double scaled_density(int n, const double* X, double g, Bandwidth b) {
  const double down = std::ldexp(1.0, -b.exponent);
  const double gs = g * down;
  double sum = 0.0;
  for (int j = 0; j < n; ++j) {
    const double u = (gs - X[j] * down) / b.h;
    sum = sum + std::exp(-(u * u) * 0.5) * kKernelNorm;
  }
  return std::ldexp((sum / static_cast<double>(n)) / b.h, -b.exponent);
}

}  // namespace

void portfolio_return(int N, const double* mu, const double* w, double& out, int& info) {
  info = 0;
  finish_figure(
      portfolio_return_scaled(N, mu, w).value(), [&] { return finite_vectors(N, mu, w); }, out,
      info);
}

void quadratic_form_info(int N, const double* Q, const double* w, double& v, int& info) {
  v = 0.0;
  info = 0;
  toolkit::quadratic_form(N, Q, w, v);
}

void portfolio_volatility(int N, const double* Sigma, const double* w, double& out, int& info) {
  out = 0.0;
  info = 0;
  finish_figure(
      portfolio_volatility_scaled(N, Sigma, w).value(),
      [&] { return finite_sigma_and_w(N, Sigma, w); }, out, info);
}

void normal_var(int N, const double* Sigma, const double* mu, const double* w, double c,
                double& out, int& info) {
  out = 0.0;
  if (confidence_out_of_range(c)) {
    info = kConfidenceOutOfRange;
    return;
  }
  info = 0;
  const Scaled m = portfolio_return_scaled(N, mu, w);
  const Scaled s = portfolio_volatility_scaled(N, Sigma, w);
  const double z = toolkit::normal_quantile(c, 1.0 - c);
  const auto finite_data = [&] {
    return std::isfinite(z) && finite_vectors(N, mu, w) && finite_sigma_and_w(N, Sigma, w);
  };
  if (m.exponent == 0 && s.exponent == 0) {
    finish_figure(m.mantissa - s.mantissa * z, finite_data, out, info);
    return;
  }
  // Both terms in units of the larger one's power.
  const int e = std::max(m.exponent, s.exponent);
  const double ms = std::ldexp(m.mantissa, m.exponent - e);
  const double ss = std::ldexp(s.mantissa, s.exponent - e);
  finish_figure(std::ldexp(ms - ss * z, e), finite_data, out, info);
}

void expost_return(int n, const double* x, double& out, int& info) {
  info = 0;
  toolkit::vector_mean(n, x, out);
  if (std::isfinite(out) || !toolkit::all_finite(n, x)) return;
  // The sum overflowed; the mean of finite data never does.
  const int e = toolkit::scale_exponent(n, x, 1);
  const double down = std::ldexp(1.0, -e);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += x[i] * down;
  out = std::ldexp(sum / static_cast<double>(n), e);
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
  if (info < 0 && info != toolkit::kNotFinite) return;
  info = 0;
  // Bandwidth 1.059 sd / n^0.2, the power taken in single precision.
  const double power = static_cast<double>(std::pow(static_cast<float>(n), kBandwidthPower));
  const double h = (kBandwidthScale * sd) / power;
  const double k = (h * h) * 2.0;
  const double scale = h * static_cast<double>(n);
  // The scaled bandwidth, formed when first needed.
  Bandwidth scaled{0.0, 0};
  bool have_scaled = false;
  const auto scaled_bandwidth = [&] {
    if (!have_scaled) {
      const Scaled s = toolkit::scaled_std_deviation(n, X);
      scaled = {(kBandwidthScale * s.mantissa) / power, s.exponent};
      have_scaled = true;
    }
    return scaled;
  };
  // Finite data spread so wide that h h or h n overflows (a NaN h is data
  // holding a NaN or an infinity, and keeps the plain figures).
  if (!std::isnan(h) && !(std::isfinite(k) && std::isfinite(scale))) {
    for (int i = 0; i < m; ++i) out[i] = scaled_density(n, X, grid[i], scaled_bandwidth());
    return;
  }
  for (int i = 0; i < m; ++i) {
    double sum = 0.0;
    bool lost = false;  // a distance whose square overflowed
    for (int j = 0; j < n; ++j) {
      const double d = grid[i] - X[j];
      const double dd = d * d;
      lost = lost || dd > DBL_MAX;
      sum = sum + std::exp(-dd / k) * kKernelNorm;
    }
    out[i] = sum / scale;
    // Below that bound an overflowed square stands for exp(-d^2 / k) = 0
    // exactly; above it the term may count, and the point is redone scaled.
    if (lost && k > kLostTermBound && std::isfinite(grid[i])) {
      out[i] = scaled_density(n, X, grid[i], scaled_bandwidth());
    }
  }
  // A finite sample of deviation 0 has bandwidth 0 and no density: its NaN
  // figures are a failure, not a success.
  if (h == 0.0 && toolkit::all_finite(n, X) && toolkit::all_finite(m, grid)) {
    info = toolkit::kNotFinite;
  }
}

}  // namespace zva::analytics
