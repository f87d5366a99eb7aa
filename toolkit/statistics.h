// Sample covariance (of centred observations, or centred here by the column
// means) and sample standard deviation.
#pragma once

namespace zva::toolkit {

// C := X'X / (T - 1) for the T-by-N centred observations X, the factor
// 1/(T - 1) taken in single precision. info 0, or -2 when T < 2 (C untouched).
void covariance_from_centred(int T, int N, const double* X, double* C, int& info);

// Xc := X with mean(j) subtracted from column j, then C := the sample
// covariance of Xc (info as `covariance_from_centred`).
void centre_and_covariance(int T, int N, const double* X, const double* mean, double* Xc, double* C,
                           int& info);

// mean := the column means of R, then centre_and_covariance into Xc and C.
void mean_and_covariance(int T, int N, const double* R, double* Xc, double* mean, double* C,
                         int& info);

// s := the sample standard deviation of x[0..n-1] from the sums of values and
// of squares; 0 when the variance is below 1e-60. info 0, or -2 (s := 0) when
// n < 2.
void std_deviation(int n, const double* x, double& s, int& info);

}  // namespace zva::toolkit
