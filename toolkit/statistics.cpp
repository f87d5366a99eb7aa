#include "toolkit/statistics.h"

#include <cmath>
#include <limits>

#include "toolkit/dense.h"
#include "toolkit/finite.h"

namespace zva::toolkit {

namespace {

// Variances below this count as zero in the standard deviation.
constexpr double kZeroDeviationVariance = 1e-60;

// The sum of squared deviations of x (n >= 1) from its mean times down^2,
// down a power of two (1 for the plain sums), from the deviations e of the
// data from their shifted mean: sum e^2 - (sum e)^2 / n, the second sum
// taking out what the rounding of the mean leaves. About the mean the sums keep the digits of an
// offset series (c + small steps) that the sums of the values themselves
// cancel, and a constant series has variance 0 exactly (the sum of its values
// divided by n need not be its value).
double squares_about_mean(int n, const double* x, double down) {
  double sq = 0.0;
  const ShiftedSums s =
      shifted_deviations(n, x, 1, down, [&](std::int64_t, double e) { sq += e * e; });
  return sq - s.rest * s.rest / static_cast<double>(n);
}

// The sample variance of x (n >= 2) times down^2: squares_about_mean / (n - 1).
double variance_about_mean(int n, const double* x, double down) {
  return squares_about_mean(n, x, down) / static_cast<double>(n - 1);
}

// sum[c] := the differences of the n values of column c < W from its first
// value, times down (columns stride apart, values step apart), each summed
// from 0.0 in order; the W sums stay in registers over the whole column (the
// unrolled loop keeps them there, where GCC otherwise keeps them in memory).
// With kScaled false, down is 1 and the product is not formed.
template <int W, bool kScaled>
void shifted_sums(std::int64_t n, const double* x, std::int64_t step, std::int64_t stride,
                  double down, double* sum) {
  double first[W], s[W];
  for (int c = 0; c < W; ++c) {
    first[c] = kScaled ? x[c * stride] * down : x[c * stride];
    s[c] = 0.0;
  }
  for (std::int64_t t = 0; t < n; ++t) {
    const double* const row = x + t * step;
#pragma GCC unroll 4
    for (int c = 0; c < W; ++c)
      s[c] += (kScaled ? row[c * stride] * down : row[c * stride]) - first[c];
  }
  for (int c = 0; c < W; ++c) sum[c] = s[c];
}

// shifted_sums of `count` columns, four at a time.
template <bool kScaled>
void shifted_column_sums(std::int64_t n, int count, const double* x, std::int64_t step,
                         std::int64_t stride, double down, double* sum) {
  int j = 0;
  for (; j + 4 <= count; j += 4)
    shifted_sums<4, kScaled>(n, x + j * stride, step, stride, down, sum + j);
  for (; j < count; ++j) shifted_sums<1, kScaled>(n, x + j * stride, step, stride, down, sum + j);
}

// C := D'D - s s'/T for the deviations D and their column sums s, a diagonal
// entry that rounding would take below 0 held at 0.
void products_less_sums(int T, int N, const double* D, const double* s, double* C) {
  // The term (s_i / T) s_j is at most about sqrt(C(i, i) C(j, j)) in size
  // (s_i^2 <= T C(i, i)), so it cannot overflow where the products did not.
  gram_symmetric_less_outer(T, N, D, 1.0 / static_cast<double>(T), s, C);
  for (int j = 1; j <= N; ++j) {
    double& diagonal = C[at(N, j, j)];
    if (diagonal < 0.0) diagonal = 0.0;
  }
}

// C := the products that `products` forms, times the `covariance_factor`;
// info -2 (C untouched) when T < 2.
template <class Products>
void sample_covariance(int T, int N, double* C, int& info, Products products) {
  if (T < 2) {
    info = -2;
    return;
  }
  info = 0;
  products();
  matrix_scale(N, N, C, covariance_factor(T));
}

}  // namespace

double covariance_factor(int T) {
  const float divisor = static_cast<float>(T - 1);
  return static_cast<double>(1.0f / divisor);
}

void covariance_from_centred(int T, int N, const double* X, double* C, int& info) {
  sample_covariance(T, N, C, info, [&] { gram_symmetric(T, N, X, C); });
}

void covariance_about_mean(int T, int N, const double* D, double* s, double* C, int& info) {
  sample_covariance(T, N, C, info, [&] {
    column_sums(T, N, D, s);
    products_less_sums(T, N, D, s, C);
  });
}

void covariance_given_sums(int T, int N, const double* D, const double* s, double* C, int& info) {
  sample_covariance(T, N, C, info, [&] { products_less_sums(T, N, D, s, C); });
}

void shifted_means(std::int64_t n, int count, const double* x, std::int64_t step,
                   std::int64_t stride, double down, double* mean) {
  if (down == 1.0) {
    shifted_column_sums<false>(n, count, x, step, stride, down, mean);
  } else {
    shifted_column_sums<true>(n, count, x, step, stride, down, mean);
  }
  for (int j = 0; j < count; ++j) mean[j] = x[j * stride] * down + mean[j] / static_cast<double>(n);
}

double shifted_mean(std::int64_t n, const double* x, std::int64_t step, double down) {
  double sum;
  if (down == 1.0) {
    shifted_sums<1, false>(n, x, step, 0, down, &sum);
  } else {
    shifted_sums<1, true>(n, x, step, 0, down, &sum);
  }
  return x[0] * down + sum / static_cast<double>(n);
}

double centre_twice(std::int64_t n, const double* x, std::int64_t step, double down, double* xc) {
  const ShiftedSums s =
      shifted_deviations(n, x, step, down, [&](std::int64_t t, double e) { xc[t] = e; });
  const double residual_mean = s.rest / static_cast<double>(n);
  for (std::int64_t t = 0; t < n; ++t) xc[t] -= residual_mean;
  return s.mean + residual_mean;
}

void shifted_column_means(int T, int N, const double* X, double* mean) {
  if (T > 0) {
    shifted_means(T, N, X, 1, T, 1.0, mean);
  } else {
    vector_fill(N, mean,
                std::numeric_limits<double>::quiet_NaN());  // no row: 0/0, as the plain mean
  }
}

void centre_and_covariance(int T, int N, const double* X, const double* mean, double* Xc, double* s,
                           double* C, int& info) {
  info = 0;
  for (int j = 1; j <= N; ++j) {
    const double m = mean[j - 1];
    const double* const x = X + at(T, 1, j);
    double* const xc = Xc + at(T, 1, j);
    for (int k = 0; k < T; ++k) xc[k] = x[k] - m;
  }
  covariance_about_mean(T, N, Xc, s, C, info);
}

void mean_and_covariance(int T, int N, const double* R, double* Xc, double* mean, double* s,
                         double* C, int& info) {
  info = 0;
  shifted_column_means(T, N, R, mean);
  centre_and_covariance(T, N, R, mean, Xc, s, C, info);
}

void std_deviation(int n, const double* x, double& s, int& info) {
  double v = 0.0;
  variance(n, x, v, info);
  if (info != 0) {
    s = 0.0;
    return;
  }
  if (std::isfinite(v) || !all_finite(n, x)) {
    s = v < kZeroDeviationVariance ? 0.0 : std::sqrt(v);
    return;
  }
  // Finite data whose sums overflowed: redo them scaled.
  s = scaled_std_deviation(n, x).value();
  if (!std::isfinite(s)) info = kNotFinite;
}

Scaled scaled_std_deviation(int n, const double* x) {
  const int e = scale_exponent(n, x, 1);
  const double v = variance_about_mean(n, x, std::ldexp(1.0, -e));
  if (std::ldexp(v, 2 * e) < kZeroDeviationVariance) return {0.0, 0};
  return scaled_sqrt({v, 2 * e});
}

}  // namespace zva::toolkit

// ---------------------------------------------------------------------------
// Further descriptive statistics.

namespace zva::toolkit {

namespace {

// lambda above this uses the unweighted formulas: 1 - 1e-4 taken in single.
constexpr double kUnweightedAbove = 1.0 - static_cast<double>(1e-4f);
// lambda below this gives unit weights (or the normaliser 1): 1e-15 in single.
constexpr double kUnitWeightsBelow = static_cast<double>(1e-15f);
// Total weights at or below this are too small to divide by.
constexpr double kSmallestTotalWeight = 1e-5;
// Diagonal entries at or below this have no standard deviation: 1e-30 in single.
constexpr double kCorrelationFloor = static_cast<double>(1e-30f);

bool present(double value) { return value > -1000.0; }  // false for NaN

// lambda^e for e >= 0 by binary powering: square the base for each bit of e
// from the lowest, multiplying it into the result where the bit is set.
double integer_power(double lambda, int e) {
  double result = (e % 2 != 0) ? lambda : 1.0;
  while ((e /= 2) != 0) {
    lambda *= lambda;
    if (e % 2 != 0) result *= lambda;
  }
  return result;
}

// Weight of the 1-based observation k of T.
double observation_weight(int T, int k, double lambda) {
  return lambda < kUnitWeightsBelow ? 1.0 : integer_power(lambda, T - k);
}

// Normaliser of the exponentially weighted moments: the inverse of the total
// weight (1 - lambda^T) / (1 - lambda), or 1 for a vanishing lambda.
double ewma_normaliser(int T, double lambda) {
  if (lambda < kUnitWeightsBelow) return 1.0;
  return 1.0 / ((1.0 - integer_power(lambda, T)) / (1.0 - lambda));
}

// Weighted sum and total weight of the present values of one column.
struct PresentSums {
  double sum = 0.0;
  double weight = 0.0;
  int count = 0;
};

PresentSums present_sums(int T, const double* column, double lambda, bool weighted) {
  PresentSums p;
  for (int k = 1; k <= T; ++k) {
    const double value = column[k - 1];
    if (!present(value)) continue;
    const double g = weighted ? observation_weight(T, k, lambda) : 1.0;
    p.sum += value * g;
    p.weight += g;
    ++p.count;
  }
  return p;
}

// Negative results of the sums-of-squares formula come from rounding alone.
double variance_from_sums(int n, double sum, double squares, double divisor) {
  const double v = (squares - sum * sum / static_cast<double>(n)) / divisor;
  return v < 0.0 ? 0.0 : v;
}

double sum_of_squares(int n, const double* x) {
  double sq = 0.0;
  for (int i = 0; i < n; ++i) sq += x[i] * x[i];
  return sq;
}

// Runs `statistic(m, column, out)` on each column of the m-by-n X; with fewer
// than two rows every output is 0 and info -2.
template <class Statistic>
void per_column(int m, int n, const double* X, double* out, int& info, Statistic statistic) {
  if (m < 2) {
    vector_fill(n, out, 0.0);
    info = -2;
    return;
  }
  info = 0;
  for (int j = 1; j <= n; ++j) statistic(m, X + at(m, 1, j), out[j - 1]);
}

}  // namespace

void ewma_covariance_missing(int T, int N, const double* X, double lambda, double* C, int& info) {
  if (T <= 1) {
    info = -2;
    return;
  }
  if (lambda > kUnweightedAbove) {
    if (N >= 1) covariance_from_centred(T, N, X, C, info);
    info = 0;
    return;
  }
  for (int i = 1; i <= N; ++i) {
    for (int j = 1; j <= i; ++j) {
      double s = 0.0, w = 0.0;
      int pairs = 0;
      for (int k = 1; k <= T; ++k) {
        const double xj = X[at(T, k, j)], xi = X[at(T, k, i)];
        if (!present(xj) || !present(xi)) continue;
        const double g = observation_weight(T, k, lambda);
        s += xj * xi * g;
        w += g;
        ++pairs;
      }
      if (pairs == 0 || !(w > kSmallestTotalWeight)) {
        info = -9;
        return;
      }
      C[at(N, j, i)] = s / w;
      if (i != j) C[at(N, i, j)] = s / w;
    }
  }
  info = 0;
}

void covariance_with_vector(int N, int T, const double* X, const double* y, double& ybar,
                            double* xbar, double* cov, int& info) {
  if (T <= 1) {
    info = -2;
    return;
  }
  info = 0;
  vector_mean(T, y, ybar);
  column_means(T, N, X, xbar);
  const double f = covariance_factor(T);
  const double count = static_cast<double>(T);
  const ShiftedSums sy = shifted_deviations(T, y, 1, 1.0, [](std::int64_t, double) {});
  for (int i = 1; i <= N; ++i) {
    double products = 0.0;
    const ShiftedSums sx =
        shifted_deviations(T, X + at(T, 1, i), 1, 1.0,
                           [&](std::int64_t t, double e) { products += e * (y[t] - sy.mean); });
    cov[i - 1] = f * (products - (sx.rest / count) * sy.rest);
  }
}

void ewma_second_moment(int T, int N, const double* X, double lambda, double* C, int& info) {
  if (T <= 1) {
    info = -2;
    return;
  }
  info = 0;
  if (lambda > kUnweightedAbove) {
    if (N >= 1) covariance_from_centred(T, N, X, C, info);
    return;
  }
  const double d = ewma_normaliser(T, lambda);
  for (int i = 1; i <= N; ++i) {
    for (int j = 1; j <= i; ++j) {
      double s = 0.0;
      for (int k = 1; k <= T; ++k) {
        s += integer_power(lambda, T - k) * X[at(T, k, j)] * X[at(T, k, i)];
      }
      C[at(N, j, i)] = d * s;
      C[at(N, i, j)] = d * s;
    }
  }
}

void ewma_column_means(int T, int N, const double* X, double lambda, double* mean, int& info) {
  if (T <= 1) {
    info = -2;
    return;
  }
  info = 0;
  if (lambda > kUnweightedAbove) {
    column_means(T, N, X, mean);
    return;
  }
  const double d = ewma_normaliser(T, lambda);
  for (int i = 1; i <= N; ++i) {
    double s = 0.0;
    for (int k = 1; k <= T; ++k) s += integer_power(lambda, T - k) * X[at(T, k, i)];
    mean[i - 1] = d * s;
  }
}

void ewma_column_means_missing(int T, int N, const double* X, double lambda, double* mean,
                               int& info) {
  if (T <= 1) {
    info = -2;
    return;
  }
  const bool weighted = !(lambda > kUnweightedAbove);
  for (int i = 1; i <= N; ++i) {
    const PresentSums p = present_sums(T, X + at(T, 1, i), lambda, weighted);
    if (!weighted && p.count == 0) {
      info = -7;
      return;
    }
    if (weighted && p.count < 2) {
      info = -8;
      return;
    }
    // The weights of the present rows may all but vanish (a small lambda with
    // only early rows present): their total is held to the floor of the
    // weighted covariance.
    if (weighted && !(p.weight > kSmallestTotalWeight)) {
      info = -9;
      return;
    }
    mean[i - 1] = p.sum / p.weight;
  }
  info = 0;
}

void column_means_missing(int T, int N, const double* X, double* mean, int& info) {
  info = 0;
  if (T < 1) {
    info = -7;
    return;
  }
  for (int i = 1; i <= N; ++i) {
    const PresentSums p = present_sums(T, X + at(T, 1, i), 1.0, false);
    if (p.count == 0) {
      info = -7;
      return;
    }
    mean[i - 1] = p.sum / p.weight;
  }
}

void variance(int n, const double* x, double& v, int& info) {
  if (n < 2) {
    v = 0.0;
    info = -2;
    return;
  }
  info = 0;
  const double about_mean = variance_about_mean(n, x, 1.0);
  v = about_mean < 0.0 ? 0.0 : about_mean;  // a NaN stays
}

void variance_given_sum(int n, const double* x, double s, double& v, int& info) {
  if (n < 2) {
    v = 0.0;
    info = -2;
    return;
  }
  info = 0;
  v = variance_from_sums(n, s, sum_of_squares(n, x), static_cast<double>(n - 1));
}

void variance_population(int n, const double* x, double& v, int& info) {
  if (n <= 0) {
    v = 0.0;
    info = -2;
    return;
  }
  info = 0;
  const double about_mean = squares_about_mean(n, x, 1.0) / static_cast<double>(n);
  v = about_mean < 0.0 ? 0.0 : about_mean;  // a NaN stays
}

void column_variances(int m, int n, const double* X, double* v, int& info) {
  per_column(m, n, X, v, info, [](int rows, const double* column, double& out) {
    int column_info = 0;
    variance(rows, column, out, column_info);
  });
}

void column_std_deviations(int m, int n, const double* X, double* s, int& info) {
  per_column(m, n, X, s, info, [](int rows, const double* column, double& out) {
    int column_info = 0;
    std_deviation(rows, column, out, column_info);
  });
}

void semivariance(int n, const double* x, double& v, int& info) {
  v = 0.0;
  if (n < 2) {
    info = -2;
    return;
  }
  info = 0;
  double mean = 0.0;
  vector_mean(n, x, mean);
  double sum = 0.0, squares = 0.0;
  for (int i = 0; i < n; ++i) {
    const double diff = x[i] - mean;
    const double d = diff > 0.0 ? 0.0 : diff;  // min(diff, 0), a NaN kept
    sum += d;
    squares += d * d;
  }
  v = variance_from_sums(n, sum, squares, static_cast<double>(static_cast<float>(n - 1)));
}

void semideviation(int n, const double* x, double& s, int& info) {
  double v = 0.0;
  semivariance(n, x, v, info);
  s = std::sqrt(v);
}

void covariance_to_correlation(int n, const double* C, double* R, double* s, int& info) {
  for (int i = 1; i <= n; ++i) {
    const double c = C[at(n, i, i)];
    if (!(c > kCorrelationFloor)) {
      info = -1;
      return;
    }
    s[i - 1] = std::sqrt(c);
  }
  info = 0;
  for (int j = 1; j <= n; ++j) {
    R[at(n, j, j)] = 1.0;
    for (int i = 1; i < j; ++i) {
      R[at(n, i, j)] = C[at(n, i, j)] / (s[i - 1] * s[j - 1]);
      R[at(n, j, i)] = R[at(n, i, j)];
    }
  }
}

void correlation_to_covariance(int n, const double* R, const double* s, double* C) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i) {
      C[at(n, i, j)] = R[at(n, i, j)] * s[i - 1] * s[j - 1];
      C[at(n, j, i)] = C[at(n, i, j)];
    }
  }
}

}  // namespace zva::toolkit
