// Cornish-Fisher (modified) value-at-risk of a portfolio.
#pragma once

#include <cstdint>

namespace zva::analytics {

// No integer workspace; real workspace N*(T + 6N + 2).
void modified_var_workspace_size(int T, int N, std::int64_t& iw, std::int64_t& rw);

// out := the value-at-risk at confidence c of the portfolio w over the T-by-N
// returns R, corrected for the skewness and excess kurtosis of the portfolio
// return; the higher moments are scaled by the caller's covariance Sigma.
// info 0; -102 when c lies outside [1e-8 in single precision, 0.99999999] or is a NaN;
// -104 when the sample variance of the portfolio is below 1e-30 in single
// precision.
void modified_var(int T, int N, const double* w, const double* R, const double* Sigma, double c,
                  double* rw, double& out, int& info);


// S(i, j) := (1/T) sum_t d(t,i) d(t,j) d(t,a) with d the centred returns, for
// 1 <= a <= N (mean receives the column means); otherwise info -1000.
void coskewness_slice(int T, int N, int a, const double* R, double* mean, double* S, int& info);

// m3 := sum over a, i, j of w(a) w(i) w(j) S_a(i, j); work holds 5N^2 + N doubles.
void portfolio_third_moment(int T, int N, const double* w, const double* R, double* work,
                            double& m3, int& info);

// m := (1/T) sum_t r_t^k, r_t = sum_j w(j) R(t, j), for k = 1..4 by the k-fold
// expansion of the power; any other k gives m := 0 and info -1000.
void portfolio_raw_moment(int T, int N, int k, const double* w, const double* R, double& m,
                          int& info);

// S := m3 / sigma^3 with sigma = sqrt(w'Sigma w); info -2 when T < 3.
void portfolio_skewness(int T, int N, const double* w, const double* R, const double* Sigma,
                        double* work, double& S, int& info);

// K := the small-sample excess kurtosis of the portfolio return, its fourth
// central moment (formed from the raw moments of R) scaled by (w'Sigma w)^2;
// info -2 when T < 4. The moment does not change when a column of R is moved
// by a constant, so R may be passed centred: modified_var passes its centred
// returns, whose raw moments do not cancel as those of returns far from 0 do.
void portfolio_excess_kurtosis(int T, int N, const double* w, const double* R, const double* Sigma,
                               double& K, int& info);

// out := mu + sqrt(var) q, q the Cornish-Fisher quantile from the upper normal
// quantile z, skewness S and excess kurtosis K; info -104 (out := 0) when var
// is below 1e-30 in single precision.
void cornish_fisher_var(double mu, double var, double S, double K, double z, double& out,
                        int& info);

}  // namespace zva::analytics
