// Portfolio return, volatility, normal value-at-risk, ex-post statistics and
// Gaussian kernel density.
#pragma once

namespace zva::analytics {

// out := w'mu.
void portfolio_return(int N, const double* mu, const double* w, double& out, int& info);
// v := w'Qw with Q used as stored (both triangles read); info 0.
void quadratic_form_info(int N, const double* Q, const double* w, double& v, int& info);
// out := sqrt(w'Sigma w); NaN for an indefinite Sigma.
void portfolio_volatility(int N, const double* Sigma, const double* w, double& out, int& info);
// out := mu'w - z_c sqrt(w'Sigma w), z_c the standard normal quantile at c.
// info 0, or -102 when c lies outside [1e-8 in single precision, 0.99999999].
void normal_var(int N, const double* Sigma, const double* mu, const double* w, double c,
                double& out, int& info);
// Arithmetic mean and sample standard deviation of one series.
void expost_return(int n, const double* x, double& out, int& info);
void expost_volatility(int n, const double* x, double& out, int& info);
// out[i] := Gaussian kernel density estimate of the sample X at grid[i], with
// the normal-reference bandwidth; info -2 when n < 2.
void gaussian_kernel_density(int n, int m, const double* X, const double* grid, double* out,
                             int& info);

}  // namespace zva::analytics
