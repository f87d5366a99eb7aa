#include "analytics/modeling/covariance.h"

#include <cmath>
#include <limits>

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

// Real workspace of both models: N doubles, then the centred data. The N
// doubles serve three steps in turn, each taking them over from the one
// before when it is done with them: the column means (read while centring),
// the column sums of the centred data (read by the covariance's rank-one
// term), and the column exponents of the scaled pass (read until the result
// is in the data's units). The three names below are that one segment.
struct CovarianceSegments {
  double* per_column;  // N
  double* centred;     // T x N
  double* means() const { return per_column; }
  double* sums() const { return per_column; }
  double* exponents() const { return per_column; }
};

CovarianceSegments covariance_layout(int T, int N, Carver<double>& rw) {
  double* const per_column = rw.take(N);
  double* const centred = rw.take(size_product(T, N));
  return {per_column, centred};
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

// Xc := the columns c < W of the row-major R (rows N apart) less mean[c],
// column-major (columns T apart); sum[c] := the sum of each centred column
// from 0.0 in row order, as toolkit::column_sums forms it. sum may be mean:
// the W means are read before any sum is written.
template <int W>
void centre_columns(int T, int N, const double* R, const double* mean, double* Xc, double* sum) {
  double m[W], s[W];
  for (int c = 0; c < W; ++c) {
    m[c] = mean[c];
    s[c] = 0.0;
  }
  for (std::int64_t t = 0; t < T; ++t) {
    const double* const row = R + t * N;
#pragma GCC unroll 4
    for (int c = 0; c < W; ++c) {
      const double d = row[c] - m[c];
      Xc[c * static_cast<std::int64_t>(T) + t] = d;
      s[c] += d;
    }
  }
  for (int c = 0; c < W; ++c) sum[c] = s[c];
}

// per_column := the shifted column means of the row-major T x N matrix R; Xc
// := R minus the means, column-major; then per_column := the column sums of
// Xc. Four columns at a time, their means and sums in registers.
void means_and_centred_rows(int T, int N, const double* R, double* per_column, double* Xc) {
  toolkit::shifted_means(T, N, R, N, 1, 1.0, per_column);
  int j = 0;
  for (; j + 4 <= N; j += 4) {
    centre_columns<4>(T, N, R + j, per_column + j, Xc + j * static_cast<std::int64_t>(T),
                      per_column + j);
  }
  for (; j < N; ++j) {
    centre_columns<1>(T, N, R + j, per_column + j, Xc + j * static_cast<std::int64_t>(T),
                      per_column + j);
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

// Xc := column j times 2^-exponent[j], less its mean, centred twice as the
// plain pass's rank-one term does it (toolkit::centre_twice).
void scaled_centred_columns(int T, int N, Columns R, const double* exponent, double* Xc) {
  for (int j = 0; j < N; ++j) {
    const double down = std::ldexp(1.0, -static_cast<int>(exponent[j]));
    toolkit::centre_twice(T, R.column(j), R.row_step, down, Xc + static_cast<std::int64_t>(j) * T);
  }
}

// C := the sample covariance of R by `plain_pass` (which fills ws and C); where
// finite columns overflowed it, again with those columns scaled. On return
// ws.exponents() holds the exponents: C(a, b) is the covariance in units of
// 2^(exponent[a] + exponent[b]) (all 0 after the plain pass alone). Returns
// whether the scaled pass ran.
template <class PlainPass>
bool covariance_in_units(int T, int N, Columns R, CovarianceSegments ws, double* C, int& info,
                         PlainPass plain_pass) {
  plain_pass();
  if (info < 0) return false;
  if (!wide_column_exponents(T, N, R, C, ws.exponents())) return false;
  scaled_centred_columns(T, N, R, ws.exponents(), ws.centred);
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
// floors applied at the data's own scale. A variance that is not finite comes
// from returns holding a NaN or an infinity (finite returns give a finite one,
// scaled where they need it): that asset's standard deviation is NaN, and so
// is its row and column, diagonal included, as the covariance's. An asset of
// finite returns whose variance is at most the floor counts as constant: its
// standard deviation is 0, its pairs are 0 and info is
// kCorrelationZeroDeviation, also when it has no pair (N = 1).
void correlation_from_covariance(int N, const double* C, const double* exponent, double* sd,
                                 double* out, int& info) {
  toolkit::scaled_identity(N, out, 1.0);
  for (int i = 1; i <= N; ++i) {
    const double var = C[toolkit::at(N, i, i)];
    const int e = static_cast<int>(exponent[i - 1]);
    if (!std::isfinite(var)) {
      sd[i - 1] = std::numeric_limits<double>::quiet_NaN();
      out[toolkit::at(N, i, i)] = sd[i - 1];
    } else if (times_power_of_two(var, 2 * e) > kDeviationFloor) {
      sd[i - 1] = std::sqrt(var);
    } else {
      sd[i - 1] = 0.0;
      info = kCorrelationZeroDeviation;
    }
  }
  for (int a = 2; a <= N; ++a) {
    for (int b = 1; b < a; ++b) {
      const double d = sd[b - 1] * sd[a - 1];
      const int e = static_cast<int>(exponent[a - 1] + exponent[b - 1]);
      double r = 0.0;
      if (std::isnan(d)) {
        r = d;  // a pair with an asset of bad data
      } else if (times_power_of_two(d, e) > kDeviationFloor) {
        // The rounding of the deviations' product can take |r| an ulp or two
        // past 1 (one asset a multiple of the other, or its copy moved far
        // from 0): a correlation is held to [-1, 1].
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
    toolkit::mean_and_covariance(T, N, R, ws.centred, ws.means(), ws.sums(), out, info);
  });
  if (scaled && info >= 0) covariance_to_data_units(N, ws.exponents(), out, info);
}

void correlation_matrix(int T, int N, const double* R, double* rw, double* out, int& info) {
  info = 0;
  Carver<double> real(rw);
  const CorrelationSegments ws = correlation_layout(T, N, real);
  const CovarianceSegments& m = ws.moments;
  covariance_in_units(T, N, column_major(T, R), m, ws.C, info, [&] {
    toolkit::mean_and_covariance(T, N, R, m.centred, m.means(), m.sums(), ws.C, info);
  });
  if (info < 0) return;
  correlation_from_covariance(N, ws.C, m.exponents(), ws.sd, out, info);
}

void covariance_matrix_of_rows(int T, int N, const double* R_rows, double* rw, double* out,
                               int& info) {
  info = 0;
  Carver<double> real(rw);
  const CovarianceSegments ws = covariance_layout(T, N, real);
  const bool scaled = covariance_in_units(T, N, row_major(N, R_rows), ws, out, info, [&] {
    means_and_centred_rows(T, N, R_rows, ws.per_column, ws.centred);
    toolkit::covariance_given_sums(T, N, ws.centred, ws.sums(), out, info);
  });
  if (scaled && info >= 0) covariance_to_data_units(N, ws.exponents(), out, info);
}

void correlation_matrix_of_rows(int T, int N, const double* R_rows, double* rw, double* out,
                                int& info) {
  info = 0;
  Carver<double> real(rw);
  const CorrelationSegments ws = correlation_layout(T, N, real);
  const CovarianceSegments& m = ws.moments;
  covariance_in_units(T, N, row_major(N, R_rows), m, ws.C, info, [&] {
    means_and_centred_rows(T, N, R_rows, m.per_column, m.centred);
    toolkit::covariance_given_sums(T, N, m.centred, m.sums(), ws.C, info);
  });
  if (info < 0) return;
  correlation_from_covariance(N, ws.C, m.exponents(), ws.sd, out, info);
}

}  // namespace zva::analytics
