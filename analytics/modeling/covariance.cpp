#include "analytics/modeling/covariance.h"

#include <cmath>

#include "toolkit/dense.h"
#include "toolkit/finite.h"
#include "toolkit/reductions.h"
#include "toolkit/statistics.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

namespace {

using toolkit::Carver;
using toolkit::size_product;

// Variances (so standard deviations up to 1e-15) and products of standard
// deviations at or below this count as zero.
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

// mean := the shifted means of the columns of the row-major T x N matrix R:
// the first row plus the mean of each row's differences from it, each sum from
// 0.0 in row order as toolkit::shifted_column_means forms it. The rows are
// taken a block at a time (which stays in cache), and within a block four
// columns at a time with their sums in registers.
void shifted_row_means(int T, int N, const double* R, double* mean) {
  constexpr int kRowBlock = 32;
  for (int j = 0; j < N; ++j) mean[j] = 0.0;  // the sums so far
  for (std::int64_t t0 = 0; t0 < T; t0 += kRowBlock) {
    const std::int64_t t1 = t0 + kRowBlock < T ? t0 + kRowBlock : T;
    int j = 0;
    for (; j + 4 <= N; j += 4) {
      const double f0 = R[j], f1 = R[j + 1], f2 = R[j + 2], f3 = R[j + 3];
      double s0 = mean[j], s1 = mean[j + 1], s2 = mean[j + 2], s3 = mean[j + 3];
      for (std::int64_t t = t0; t < t1; ++t) {
        const double* const row = R + t * N + j;
        s0 += row[0] - f0;
        s1 += row[1] - f1;
        s2 += row[2] - f2;
        s3 += row[3] - f3;
      }
      mean[j] = s0;
      mean[j + 1] = s1;
      mean[j + 2] = s2;
      mean[j + 3] = s3;
    }
    for (; j < N; ++j) {
      double sum = mean[j];
      for (std::int64_t t = t0; t < t1; ++t) sum += R[t * N + j] - R[j];
      mean[j] = sum;
    }
  }
  const double count = static_cast<double>(T);
  for (int j = 0; j < N; ++j) mean[j] = R[j] + mean[j] / count;
}

// mean := the shifted column means of the row-major T x N matrix R and Xc :=
// R minus the means, column-major. The rows are taken a block at a time so
// that the column-major writes stay in cache.
void means_and_centred_rows(int T, int N, const double* R, double* mean, double* Xc) {
  shifted_row_means(T, N, R, mean);
  constexpr int kRowBlock = 16;
  for (std::int64_t t0 = 0; t0 < T; t0 += kRowBlock) {
    const std::int64_t t1 = t0 + kRowBlock < T ? t0 + kRowBlock : T;
    for (int j = 0; j < N; ++j) {
      const double m = mean[j];
      double* const column = Xc + static_cast<std::int64_t>(j) * T;
      for (std::int64_t t = t0; t < t1; ++t) column[t] = R[t * N + j] - m;
    }
  }
}

// The returns as columns: entry t (from 0) of column j (from 0) at
// x[t * row_step + j * column_step], for the caller's rows and the column-major
// copy alike.
struct Columns {
  const double* x;
  std::int64_t row_step, column_step;
  const double* column(int j) const { return x + j * column_step; }
};

// Of the columns whose plain moments overflowed (finite data, a variance that
// is not finite), exponent[j] := the power of two that takes the column below
// 1; of the others 0. Returns whether any column has one.
bool wide_column_exponents(int T, int N, Columns R, const double* C, double* exponent) {
  bool any = false;
  for (int j = 0; j < N; ++j) {
    exponent[j] = 0.0;
    if (std::isfinite(C[toolkit::at(N, j + 1, j + 1)])) continue;
    const double* const column = R.column(j);
    bool finite = true;
    for (std::int64_t t = 0; t < T && finite; ++t) finite = std::isfinite(column[t * R.row_step]);
    if (!finite) continue;
    exponent[j] = toolkit::scale_exponent(T, column, R.row_step);
    any = any || exponent[j] != 0.0;
  }
  return any;
}

// Xc := column j times 2^-exponent[j], less its mean. The column is centred
// twice: about its shifted mean (the first value plus the mean of the
// differences from it), then about the mean of those deviations, which takes
// out what the rounding of the first mean left, as the plain pass's rank-one
// term does.
void scaled_centred_columns(int T, int N, Columns R, const double* exponent, double* Xc) {
  for (int j = 0; j < N; ++j) {
    const double down = std::ldexp(1.0, -static_cast<int>(exponent[j]));
    const double* const column = R.column(j);
    const double m = toolkit::shifted_mean(T, column, R.row_step, down);
    double* const centred = Xc + static_cast<std::int64_t>(j) * T;
    double rest = 0.0;
    for (std::int64_t t = 0; t < T; ++t) {
      centred[t] = column[t * R.row_step] * down - m;
      rest += centred[t];
    }
    const double residual_mean = rest / static_cast<double>(T);
    for (std::int64_t t = 0; t < T; ++t) centred[t] -= residual_mean;
  }
}

// C := the sample covariance of R by `plain_pass` (which fills ws and C); where
// finite columns overflowed it, again with those columns scaled. On return
// ws.mean holds the exponents: C(a, b) is the covariance in units of
// 2^(exponent[a] + exponent[b]) (all 0 after the plain pass alone). Returns
// whether the scaled pass ran.
template <class PlainPass>
bool covariance_in_units(int T, int N, Columns R, CovarianceSegments ws, double* C, int& info,
                         PlainPass plain_pass) {
  plain_pass();
  if (info < 0) return false;
  if (!wide_column_exponents(T, N, R, C, ws.mean)) return false;
  scaled_centred_columns(T, N, R, ws.mean, ws.centred);
  toolkit::covariance_from_centred(T, N, ws.centred, C, info);
  return true;
}

// C(a, b) := C(a, b) 2^(exponent[a] + exponent[b]); info kNotFinite when an
// entry passes the largest double.
void covariance_to_data_units(int N, const double* exponent, double* C, int& info) {
  for (int b = 0; b < N; ++b) {
    for (int a = 0; a < N; ++a) {
      const int e = static_cast<int>(exponent[a] + exponent[b]);
      if (e == 0) continue;
      double& c = C[toolkit::at(N, a + 1, b + 1)];
      c = std::ldexp(c, e);
      if (!std::isfinite(c)) info = toolkit::kNotFinite;
    }
  }
}

// x 2^e, the product skipped for the plain pass's e = 0.
double times_power_of_two(double x, int e) { return e == 0 ? x : std::ldexp(x, e); }

// The correlation from the covariance C in the units of `exponent` (as
// covariance_in_units leaves them): sd and out as correlation_matrix, the
// floors applied at the data's own scale.
void correlation_from_covariance(int N, const double* C, const double* exponent, double* sd,
                                 double* out, int& info) {
  for (int i = 1; i <= N; ++i) {
    const double var = C[toolkit::at(N, i, i)];
    // A NaN variance fails the comparison and gives 0 as well.
    const int e = static_cast<int>(exponent[i - 1]);
    sd[i - 1] = times_power_of_two(var, 2 * e) > kDeviationFloor ? std::sqrt(var) : 0.0;
  }
  toolkit::scaled_identity(N, out, 1.0);
  for (int a = 2; a <= N; ++a) {
    for (int b = 1; b < a; ++b) {
      const double d = sd[b - 1] * sd[a - 1];
      const int e = static_cast<int>(exponent[a - 1] + exponent[b - 1]);
      double r = 0.0;
      if (times_power_of_two(d, e) > kDeviationFloor) {
        // The rounding of the deviations' product can take |r| an ulp or two
        // past 1 (one asset a multiple of the other, or its copy moved far
        // from 0): a correlation is held to [-1, 1]. A NaN stays.
        r = C[toolkit::at(N, a, b)] / d;
        if (r > 1.0) r = 1.0;
        if (r < -1.0) r = -1.0;
      } else {
        info = kCorrelationZeroDeviation;  // keep going: every other pair is still written
      }
      out[toolkit::at(N, b, a)] = r;
      out[toolkit::at(N, a, b)] = r;
    }
  }
}

Columns column_major(int T, const double* R) { return {R, 1, T}; }
Columns row_major(int N, const double* R_rows) { return {R_rows, N, 1}; }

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
  const bool scaled = covariance_in_units(T, N, column_major(T, R), ws, out, info, [&] {
    toolkit::mean_and_covariance(T, N, R, ws.centred, ws.mean, ws.mean, out, info);
  });
  if (scaled && info >= 0) covariance_to_data_units(N, ws.mean, out, info);
}

void correlation_matrix(int T, int N, const double* R, double* rw, double* out, int& info) {
  info = 0;
  Carver<double> real(rw);
  const CorrelationSegments ws = correlation_layout(T, N, real);
  const CovarianceSegments& m = ws.moments;
  covariance_in_units(T, N, column_major(T, R), m, ws.C, info, [&] {
    toolkit::mean_and_covariance(T, N, R, m.centred, m.mean, m.mean, ws.C, info);
  });
  if (info < 0) return;
  correlation_from_covariance(N, ws.C, m.mean, ws.sd, out, info);
}

void covariance_matrix_of_rows(int T, int N, const double* R_rows, double* rw, double* out,
                               int& info) {
  info = 0;
  Carver<double> real(rw);
  const CovarianceSegments ws = covariance_layout(T, N, real);
  const bool scaled = covariance_in_units(T, N, row_major(N, R_rows), ws, out, info, [&] {
    means_and_centred_rows(T, N, R_rows, ws.mean, ws.centred);
    toolkit::covariance_about_mean(T, N, ws.centred, ws.mean, out, info);
  });
  if (scaled && info >= 0) covariance_to_data_units(N, ws.mean, out, info);
}

void correlation_matrix_of_rows(int T, int N, const double* R_rows, double* rw, double* out,
                                int& info) {
  info = 0;
  Carver<double> real(rw);
  const CorrelationSegments ws = correlation_layout(T, N, real);
  const CovarianceSegments& m = ws.moments;
  covariance_in_units(T, N, row_major(N, R_rows), m, ws.C, info, [&] {
    means_and_centred_rows(T, N, R_rows, m.mean, m.centred);
    toolkit::covariance_about_mean(T, N, m.centred, m.mean, ws.C, info);
  });
  if (info < 0) return;
  correlation_from_covariance(N, ws.C, m.mean, ws.sd, out, info);
}

}  // namespace zva::analytics
