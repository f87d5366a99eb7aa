// Sample covariance (of centred observations, or centred here by the column
// means) and sample standard deviation.
#pragma once

#include <cstdint>

#include "toolkit/reductions.h"

namespace zva::toolkit {

// C := X'X / (T - 1) for the T-by-N centred observations X, the factor
// 1/(T - 1) taken in single precision. info 0, or -2 when T < 2 (C untouched).
void covariance_from_centred(int T, int N, const double* X, double* C, int& info);

// C := (D'D - s s'/T) / (T - 1) for the T-by-N deviations D of the
// observations from rounded means, s := the column sums of D (N doubles,
// written), the factor 1/(T - 1) taken in single precision as in
// `covariance_from_centred`. The rank-one term takes out what the rounding of
// the means leaves in D, so that a column far from zero (c + small moves)
// keeps the covariance of its moves; a diagonal entry that rounding would
// take below 0 is 0. info 0, or -2 when T < 2 (C and s untouched).
void covariance_about_mean(int T, int N, const double* D, double* s, double* C, int& info);

// The same C from D and the column sums s of D (read, not formed), for a
// caller that summed D as it wrote it.
void covariance_given_sums(int T, int N, const double* D, const double* s, double* C, int& info);

// mean[j] := the shifted mean of column j < count, the n values x[j stride],
// x[j stride + step], ... times down (a power of two, 1 for the values
// themselves): its first value plus the mean of the differences from it, the
// sum from 0.0 in order. A constant series has its own value as mean, and
// deviations from it of 0. The columns are read four at a time, each
// group's sums kept in registers over all n rows. n >= 1.
void shifted_means(std::int64_t n, int count, const double* x, std::int64_t step,
                   std::int64_t stride, double down, double* mean);

// The shifted mean of the one column x[0], x[step], ... (`shifted_means`).
double shifted_mean(std::int64_t n, const double* x, std::int64_t step, double down);

// The shifted mean m of n values and the sum, from 0.0 in order, of their
// deviations e_t from it: n times the mean that the rounding of m leaves in
// them, which a second centring or a rank-one term takes out.
struct ShiftedSums {
  double mean;
  double rest;
};

// m := the `shifted_mean` of the n values x[0], x[step], ... times down; then
// visit(t, e_t) for each deviation e_t = x[t step] down - m, t = 0..n-1 in
// order. Returns m and the sum of the deviations. n >= 1.
template <class Visit>
ShiftedSums shifted_deviations(std::int64_t n, const double* x, std::int64_t step, double down,
                               Visit visit) {
  const double mean = shifted_mean(n, x, step, down);
  double rest = 0.0;
  const auto each = [&](auto scaled) {
    for (std::int64_t t = 0; t < n; ++t) {
      const double e = scaled(x[t * step]) - mean;
      rest += e;
      visit(t, e);
    }
  };
  if (down == 1.0) {
    each([](double v) { return v; });  // the values themselves: no product
  } else {
    each([down](double v) { return v * down; });
  }
  return {mean, rest};
}

// xc[t] := the deviations of `shifted_deviations`, less their own mean: the n
// values centred about their mean twice, the second time about what the
// rounding of the first mean left. Returns the mean (the shifted mean plus
// that of the deviations). xc may be x when step is 1. n >= 1.
double centre_twice(std::int64_t n, const double* x, std::int64_t step, double down, double* xc);

// mean(j) := the `shifted_mean` of column j of X (T x N).
void shifted_column_means(int T, int N, const double* X, double* mean);

// The factor 1/(T - 1) of the sample covariance, taken in single precision:
// T - 1 rounded to float, its reciprocal in float, widened.
double covariance_factor(int T);

// Xc := X with mean(j) subtracted from column j, then C :=
// `covariance_about_mean` of Xc with the column sums in s. s may be mean
// itself: the means are not read once Xc is formed.
void centre_and_covariance(int T, int N, const double* X, const double* mean, double* Xc, double* s,
                           double* C, int& info);

// mean := the `shifted_column_means` of R, then centre_and_covariance into Xc
// and C with the sums in s (which may be mean, which then holds the sums).
void mean_and_covariance(int T, int N, const double* R, double* Xc, double* mean, double* s,
                         double* C, int& info);

// s := the sample standard deviation of x[0..n-1], its variance formed from
// the deviations from the mean (taken through those from x[0]) so that an
// offset series keeps the figure of its steps and a constant one gives 0
// exactly; 0 when the variance is below 1e-60. info 0, or -2 (s := 0) when
// n < 2. Finite data whose sums overflow is redone by scaled_std_deviation;
// info kNotFinite (s := inf) when the deviation itself passes the largest
// double.
void std_deviation(int n, const double* x, double& s, int& info);

// The same deviation of finite x (n >= 2) with the data scaled by a power of
// two (the same sums on x 2^-e, so where nothing leaves the range the same
// bits); 0 when the variance is below 1e-60.
Scaled scaled_std_deviation(int n, const double* x);

}  // namespace zva::toolkit

// ---------------------------------------------------------------------------
// Further descriptive statistics: exponentially weighted and missing-value
// moments, variances, the downside semivariance, covariance <-> correlation.
//
// Observations are the rows of a T-by-N matrix X. Observation k of T gets the
// weight lambda^(T-k), formed by binary powering (square and multiply over the
// exponent's bits from the lowest, the rounding of the compiler's integer
// power). lambda above 1 - 1e-4 (single) switches to the unweighted formulas;
// lambda below 1e-15 (single) gives unit weights (or the normaliser 1).
// A value at or below -1000, or a NaN, is a missing observation.
// info: 0 success, negative a size or data error; a routine that stops on an
// error keeps the entries it has already written.

namespace zva::toolkit {

// C(j,i) := sum g x(k,j) x(k,i) / sum g over the rows where both are present
// (not centred). info -2 when T <= 1, -9 when a pair of columns has no common
// row or a total weight not above 1e-5.
void ewma_covariance_missing(int T, int N, const double* X, double lambda, double* C, int& info);
// cov(i) := f (sum_k dx(k) dy(k) - (sum_k dx(k)) (sum_k dy(k)) / T), f the
// `covariance_factor`, dx and dy the deviations of column i of X and of y from
// their shifted means (`shifted_deviations`), so that data far from 0 keep
// the covariance of their moves; writes ybar and the column means xbar (sums
// divided by T). info -2 when T <= 1.
void covariance_with_vector(int N, int T, const double* X, const double* y, double& ybar,
                            double* xbar, double* cov, int& info);
// C := d sum_k lambda^(T-k) x(k,:)' x(k,:), d the inverse of the total weight.
// info -2 when T <= 1.
void ewma_second_moment(int T, int N, const double* X, double lambda, double* C, int& info);
// Weighted column means. info -2 when T <= 1.
void ewma_column_means(int T, int N, const double* X, double lambda, double* mean, int& info);
// Weighted means of the present values. info -2 when T <= 1; -7 when a column
// has no present value (unweighted); -8 when it has fewer than 2 and -9 when
// their total weight is not above 1e-5 (weighted).
void ewma_column_means_missing(int T, int N, const double* X, double lambda, double* mean,
                               int& info);
// Means of the present values. info -7 when T < 1 or a column has none.
void column_means_missing(int T, int N, const double* X, double* mean, int& info);

// Variances, never below 0. info -2 (v := 0) when n < 2 (population: n < 1).
// The sample variance from the deviations from the shifted mean, as
// std_deviation forms it, so that data far from 0 keep the variance of their
// moves, and so is the population variance; the one given the sum from that
// sum and the sum of squares.
void variance(int n, const double* x, double& v, int& info);
void variance_given_sum(int n, const double* x, double s, double& v, int& info);  // s = sum x
void variance_population(int n, const double* x, double& v, int& info);
// Per column of the m-by-n X; every entry 0 and info -2 when m < 2.
void column_variances(int m, int n, const double* X, double* v, int& info);
// Square roots of the column variances, 0 below 1e-60.
void column_std_deviations(int m, int n, const double* X, double* s, int& info);
// Downside semivariance about the mean and its square root; info -2 (result
// 0) when n < 2.
void semivariance(int n, const double* x, double& v, int& info);
void semideviation(int n, const double* x, double& s, int& info);
// R := the correlation of the covariance C, s := the standard deviations.
// info -1 when some C(i,i) is not above 1e-30 (single).
void covariance_to_correlation(int n, const double* C, double* R, double* s, int& info);
// C(i,j) := R(i,j) s(i) s(j).
void correlation_to_covariance(int n, const double* R, const double* s, double* C);

}  // namespace zva::toolkit
