// Portfolio return, volatility, normal value-at-risk, ex-post statistics and
// Gaussian kernel density.
#pragma once

namespace zva::analytics {

// The figures of finite data that lie beyond the largest double, or that
// finite data leaves undefined, fail with info toolkit::kNotFinite (-9998)
// and keep the figure in out; data holding a NaN or an infinity gives its
// plain figure with info 0.

// out := w'mu; info 0 or kNotFinite.
void portfolio_return(int N, const double* mu, const double* w, double& out, int& info);
// v := w'Qw with Q used as stored (both triangles read); info 0.
void quadratic_form_info(int N, const double* Q, const double* w, double& v, int& info);
// out := sqrt(w'Sigma w); info 0, or kNotFinite (out NaN for an indefinite
// Sigma, +inf past the largest double).
void portfolio_volatility(int N, const double* Sigma, const double* w, double& out, int& info);
// out := mu'w - z_c sqrt(w'Sigma w), z_c the standard normal quantile at c.
// info 0; -102 (out := 0) when c lies outside [1e-8 in single precision,
// 0.99999999] or is a NaN; kNotFinite as portfolio_volatility, or past the
// largest double.
void normal_var(int N, const double* Sigma, const double* mu, const double* w, double c,
                double& out, int& info);
// Arithmetic mean (info 0) and sample standard deviation (info 0, -2 when
// n < 2, kNotFinite past the largest double) of one series.
void expost_return(int n, const double* x, double& out, int& info);
void expost_volatility(int n, const double* x, double& out, int& info);
// out[i] := Gaussian kernel density estimate of the sample X at grid[i], with
// the normal-reference bandwidth; info 0, -2 when n < 2 (out := 0), or
// kNotFinite for a finite sample of standard deviation 0 (bandwidth 0, out
// NaN): a constant one, or one whose variance is below 1e-60 (std_deviation).
void gaussian_kernel_density(int n, int m, const double* X, const double* grid, double* out,
                             int& info);

}  // namespace zva::analytics
