#include "analytics/analysis/modified_var.h"

#include <algorithm>
#include <cmath>

#include "analytics/analysis/confidence.h"
#include "analytics/analysis/portfolio.h"
#include "toolkit/dense.h"
#include "toolkit/finite.h"
#include "toolkit/normal.h"
#include "toolkit/reductions.h"
#include "toolkit/statistics.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

namespace {

// Code of a helper called outside its range (moment order, slice index).
constexpr int kBadHelperArgument = -1000;
// Code of a portfolio whose sample variance is (numerically) zero.
constexpr int kVarianceTooSmall = -104;
// Sample variances of the portfolio below this (1e-30 in single precision)
// fail the model with kVarianceTooSmall.
constexpr double kSmallestPortfolioVariance = double(1e-30f);
// Cornish-Fisher constants 1/6, 1/24 and 1/36 in single precision.
constexpr double kOneSixth = double(1.0f / 6.0f);
constexpr double kOneTwentyFourth = double(1.0f / 24.0f);
constexpr double kOneThirtySixth = double(1.0f / 36.0f);

// The highest order of raw moment the expansion supports.
constexpr int kMaxMomentOrder = 4;
// Observations expanded together in the raw moments.
constexpr int kObservationBlock = 16;

using toolkit::Carver;
using toolkit::square;

// Work of the third moment, 5N^2 + N doubles.
struct ThirdMomentSegments {
  double* P;      // N x N: w w'
  double* mean;   // N: column means (recomputed for each slice)
  double* slice;  // N x N: S_a, then w(a) S_a
  double* M;      // N x N: accumulator
  double* sum;    // N x N: M + w(a) S_a
  double* PM;     // N x N: P M
};

ThirdMomentSegments third_moment_layout(int N, Carver<double>& rw) {
  ThirdMomentSegments s{};
  s.P = rw.take(square(N));
  s.mean = rw.take(N);
  s.slice = rw.take(square(N));
  s.M = rw.take(square(N));
  s.sum = rw.take(square(N));
  s.PM = rw.take(square(N));
  return s;
}

// Real workspace of the model, N (T + 6N + 2) doubles. The column sums of the
// centred returns are needed only until the skewness starts: they are held in
// the first N doubles of the third moment's work, free until then.
struct ModifiedVarSegments {
  double* mean;     // N: column means of R
  double* cov;      // N x N: sample covariance
  double* centred;  // T x N: centred returns
  double* third;    // 5N^2 + N: the work of the third moment
  double* sums;     // N: the column sums of the centred returns, at `third`
};

ModifiedVarSegments modified_var_layout(int T, int N, Carver<double>& rw) {
  ModifiedVarSegments s{};
  s.mean = rw.take(N);
  s.cov = rw.take(square(N));
  s.centred = rw.take(toolkit::size_product(T, N));
  s.third = third_moment_layout(N, rw).P;  // the work starts with its first segment
  s.sums = s.third;
  return s;
}

// The small-sample excess kurtosis of T observations from their fourth central
// moment mu4 and the variance v.
double excess_kurtosis(int T, double mu4, double v) {
  // Small-sample factors in single precision. The integer products are formed
  // in 64 bits so that long samples do not wrap; they are exact below 2^31.
  const std::int64_t t64 = T;
  const float f = static_cast<float>(T);
  const float t_sq_minus_2t = static_cast<float>(t64 * t64 - 2 * t64);
  const float t_times_t_minus_2 = static_cast<float>(t64 * (t64 - 2));
  const float two_t = static_cast<float>(2 * t64);
  const float A = ((t_sq_minus_2t + 3.0f) * f) / (((f - 2.0f) * (f - 1.0f)) * (f - 3.0f));
  const float B = (((f - 1.0f) * 3.0f) * (two_t - 3.0f)) / (t_times_t_minus_2 * (f - 3.0f));
  return static_cast<double>(A) * (mu4 / (v * v)) - static_cast<double>(B) - 3.0;
}

// The Cornish-Fisher quantile (t1 - t2) + t3 of the upper normal quantile z.
double cornish_fisher_quantile(double S, double K, double z) {
  const double t1 = -z + ((z * z - 1.0) * kOneSixth) * S;
  const double t2 = ((z * (z * z) - 3.0 * z) * kOneTwentyFourth) * K;
  const double t3 = (((z * z + z * z) * z - 5.0 * z) * kOneThirtySixth) * S * S;
  return (t1 - t2) + t3;
}

// The moments of the plain model.
struct PortfolioMoments {
  double mu;  // sample mean of the portfolio return
  double v;   // its sample variance, w' C w
  double S;   // skewness against the caller's covariance
  double K;   // excess kurtosis likewise
  bool finite() const {
    return std::isfinite(mu) && std::isfinite(v) && std::isfinite(S) && std::isfinite(K);
  }
};

void plain_moments(int T, int N, const double* w, const double* R, const double* Sigma,
                   const ModifiedVarSegments& ws, PortfolioMoments& p, int& info) {
  p = {};
  toolkit::mean_and_covariance(T, N, R, ws.centred, ws.mean, ws.sums, ws.cov, info);
  if (info < 0) return;
  // The means about which the returns were centred, plus the mean of the
  // deviations from them: closer to the sample's means than either the
  // shifted means or the plain sums divided by T.
  for (int j = 0; j < N; ++j) ws.mean[j] += ws.sums[j] / static_cast<double>(T);
  portfolio_return(N, ws.mean, w, p.mu, info);
  if (info < 0) return;
  quadratic_form_info(N, ws.cov, w, p.v, info);
  if (info < 0) return;
  // The third and fourth moments from the centred returns: about the means
  // they hold the figure, where returns far from 0 (c + small moves) lose it
  // to the rounding of their means (the third) or cancel it (the raw moments
  // of the fourth). The slices centre the centred returns again, about what
  // the rounding of the means left in them.
  portfolio_skewness(T, N, w, ws.centred, Sigma, ws.third, p.S, info);
  if (info < 0) return;
  portfolio_excess_kurtosis(T, N, w, ws.centred, Sigma, p.K, info);
}

// The model on finite data whose plain moments overflowed: the portfolio's
// return series is formed from w and R scaled by powers of two (so that it
// stays below N in size) in `series` (T doubles), its central moments taken
// about its mean in two passes, the caller's variance brought to the same
// units, and the figure carried back to the data's scale. info as modified_var,
// or toolkit::kNotFinite when the figure is not finite even so (beyond the
// largest double, or a caller's variance w'Sigma w of 0).
void wide_modified_var(int T, int N, const double* w, const double* R, const double* Sigma,
                       double z, double* series, double& out, int& info) {
  out = 0.0;
  const int ew = toolkit::scale_exponent(N, w, 1);
  const int er = toolkit::scale_exponent(toolkit::size_product(T, N), R, 1);
  const double sw = std::ldexp(1.0, -ew);
  const double sr = std::ldexp(1.0, -er);
  const int e = ew + er;  // the return r_t is series[t] 2^e
  for (int t = 1; t <= T; ++t) {
    double r = 0.0;
    for (int j = 1; j <= N; ++j) r += (w[j - 1] * sw) * (R[toolkit::at(T, t, j)] * sr);
    series[t - 1] = r;
  }
  // The series centred about its mean, twice (toolkit::centre_twice).
  const double mean = toolkit::centre_twice(T, series, 1, 1.0, series);
  double c2 = 0.0, c3 = 0.0, c4 = 0.0;
  for (int t = 0; t < T; ++t) {
    const double d = series[t];
    const double d2 = d * d;
    c2 += d2;
    c3 += d2 * d;
    c4 += d2 * d2;
  }
  const double inv_t = 1.0 / static_cast<double>(T);
  const double v_p = c2 * toolkit::covariance_factor(T);
  if (std::ldexp(v_p, 2 * e) < kSmallestPortfolioVariance) {
    info = kVarianceTooSmall;
    return;
  }
  const toolkit::Scaled q = toolkit::scaled_quadratic_form(N, Sigma, w);
  const double v = std::ldexp(q.mantissa, q.exponent - 2 * e);
  const double sigma = std::sqrt(v);
  const double S = (c3 * inv_t) / ((sigma * sigma) * sigma);
  const double K = excess_kurtosis(T, c4 * inv_t, v);
  info = 0;
  out = std::ldexp(std::sqrt(v_p) * cornish_fisher_quantile(S, K, z) + mean, e);
  if (!std::isfinite(out)) info = toolkit::kNotFinite;
}

}  // namespace

void modified_var_workspace_size(int T, int N, std::int64_t& iw, std::int64_t& rw) {
  toolkit::measure_layout([&](Carver<int>&, Carver<double>& r) { modified_var_layout(T, N, r); },
                          iw, rw);
}

void coskewness_slice(int T, int N, int a, const double* R, double* mean, double* S, int& info) {
  if (a < 1 || a > N) {
    info = kBadHelperArgument;
    return;
  }
  info = 0;
  toolkit::column_means(T, N, R, mean);
  const double inv_t = 1.0 / static_cast<double>(T);
  const double* const ra = R + toolkit::at(T, 1, a);
  const double ma = mean[a - 1];
  for (int i = 1; i <= N; ++i) {
    const double* const ri = R + toolkit::at(T, 1, i);
    const double mi = mean[i - 1];
    for (int j = 1; j <= i; ++j) {
      const double* const rj = R + toolkit::at(T, 1, j);
      const double mj = mean[j - 1];
      double sum = 0.0;
      for (int t = 0; t < T; ++t) sum += (ri[t] - mi) * (rj[t] - mj) * (ra[t] - ma);
      const double s = sum * inv_t;
      S[toolkit::at(N, j, i)] = s;
      S[toolkit::at(N, i, j)] = s;
    }
  }
}

void portfolio_third_moment(int T, int N, const double* w, const double* R, double* work,
                            double& m3, int& info) {
  info = 0;
  m3 = 0.0;
  Carver<double> real(work);
  const ThirdMomentSegments ws = third_moment_layout(N, real);
  double* const P = ws.P;
  double* const mean = ws.mean;
  double* const slice = ws.slice;
  double* const M = ws.M;
  double* const sum = ws.sum;
  double* const PM = ws.PM;
  toolkit::outer_product_self(N, w, P);
  toolkit::matrix_fill(N, N, M, 0.0);
  for (int a = 1; a <= N; ++a) {
    coskewness_slice(T, N, a, R, mean, slice, info);
    if (info < 0) return;
    toolkit::matrix_scale_copy(N, N, slice, w[a - 1], slice);
    toolkit::matrix_add(N, N, slice, M, sum);
    toolkit::matrix_copy(N, N, sum, M);
  }
  // sum_{i,j} w(i) w(j) M(i, j) as the trace of (w w') M.
  toolkit::matrix_multiply_square(N, P, M, PM);
  toolkit::matrix_trace(N, PM, m3);
}

void portfolio_raw_moment(int T, int N, int k, const double* w, const double* R, double& m,
                          int& info) {
  m = 0.0;
  if (k < 1 || k > kMaxMomentOrder) {
    info = kBadHelperArgument;
    return;
  }
  info = 0;
  // r_t^k expanded into the sum over all index tuples (j1, ..., jk), the first
  // index outermost, of w(j1)...w(jk) R(t, j1)...R(t, jk), each product formed
  // left to right; each observation's sum is added to the total in order.
  // Observations are taken a block at a time, every tuple once per block: each
  // keeps its own sum and its own products, so the rounding is that of one
  // observation after the other, while R is read down the columns. The running
  // products of the weights are kept per level: they are exactly the leading
  // factors of every term below that level.
  int idx[kMaxMomentOrder];
  double wprod[kMaxMomentOrder];
  double total = 0.0;
  for (int t0 = 1; t0 <= T; t0 += kObservationBlock) {
    const int nb = std::min(kObservationBlock, T - t0 + 1);
    double obs[kObservationBlock] = {};
    double term[kObservationBlock];
    for (int l = 0; l < k; ++l) idx[l] = 0;
    int first_changed = 0;
    for (;;) {
      for (int l = first_changed; l < k; ++l) {
        wprod[l] = l == 0 ? w[idx[0]] : wprod[l - 1] * w[idx[l]];
      }
      for (int b = 0; b < nb; ++b) term[b] = wprod[k - 1];
      for (int l = 0; l < k; ++l) {
        const double* const column = R + toolkit::at(T, t0, idx[l] + 1);
        for (int b = 0; b < nb; ++b) term[b] *= column[b];
      }
      for (int b = 0; b < nb; ++b) obs[b] += term[b];
      // Next tuple: the last index runs fastest.
      int l = k - 1;
      while (l >= 0 && ++idx[l] == N) idx[l--] = 0;
      if (l < 0) break;
      first_changed = l;
    }
    for (int b = 0; b < nb; ++b) total += obs[b];
  }
  m = total / static_cast<double>(T);
}

void portfolio_skewness(int T, int N, const double* w, const double* R, const double* Sigma,
                        double* work, double& S, int& info) {
  S = 0.0;
  if (T < 3) {
    info = -2;
    return;
  }
  double m3;
  portfolio_third_moment(T, N, w, R, work, m3, info);
  if (info < 0) return;
  double sigma;
  portfolio_volatility(N, Sigma, w, sigma, info);
  if (info < 0) return;
  S = m3 / ((sigma * sigma) * sigma);
}

void portfolio_excess_kurtosis(int T, int N, const double* w, const double* R, const double* Sigma,
                               double& K, int& info) {
  K = 0.0;
  if (T < 4) {
    info = -2;
    return;
  }
  info = 0;
  double v;
  quadratic_form_info(N, Sigma, w, v, info);
  if (info < 0) return;
  double raw[kMaxMomentOrder];
  for (int k = 1; k <= kMaxMomentOrder; ++k) {
    portfolio_raw_moment(T, N, k, w, R, raw[k - 1], info);
    if (info < 0) return;
  }
  const double m1 = raw[0];
  const double m2 = raw[1];
  const double m3 = raw[2];
  const double m4 = raw[3];
  // Fourth central moment from the raw moments; m1^4 as an integer power.
  const double m1_sq = m1 * m1;
  const double mu4 = ((m4 - 3.0 * (m1_sq * m1_sq)) + (m1 * m1 * 6.0) * m2) - (m1 * 4.0) * m3;

  K = excess_kurtosis(T, mu4, v);
}

void cornish_fisher_var(double mu, double var, double S, double K, double z, double& out,
                        int& info) {
  if (var < kSmallestPortfolioVariance) {
    out = 0.0;
    info = kVarianceTooSmall;
    return;
  }
  info = 0;
  out = std::sqrt(var) * cornish_fisher_quantile(S, K, z) + mu;
}

void modified_var(int T, int N, const double* w, const double* R, const double* Sigma, double c,
                  double* rw, double& out, int& info) {
  out = 0.0;
  if (confidence_out_of_range(c)) {
    info = kConfidenceOutOfRange;
    return;
  }
  Carver<double> real(rw);
  const ModifiedVarSegments ws = modified_var_layout(T, N, real);
  const double z = toolkit::normal_quantile(c, 1.0 - c);
  PortfolioMoments p;
  plain_moments(T, N, w, R, Sigma, ws, p, info);
  if (info < 0 && info != toolkit::kNotFinite) return;
  const auto finite_data = [&] {
    return std::isfinite(c) && toolkit::all_finite(N, w) &&
           toolkit::all_finite(toolkit::size_product(T, N), R) &&
           toolkit::all_finite(toolkit::size_product(N, N), Sigma);
  };
  if (info == 0 && p.finite()) {
    cornish_fisher_var(p.mu, p.v, p.S, p.K, z, out, info);
    if (info != 0 || std::isfinite(out)) return;
  }
  if (!finite_data()) {
    // A NaN or an infinity among the data gives the plain figure.
    cornish_fisher_var(p.mu, p.v, p.S, p.K, z, out, info);
    return;
  }
  wide_modified_var(T, N, w, R, Sigma, z, ws.centred, out, info);
}

}  // namespace zva::analytics
