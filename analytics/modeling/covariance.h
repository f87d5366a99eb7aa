// Sample covariance and correlation of a history of returns (T x N, column-major).
#pragma once

#include <cstdint>

namespace zva::analytics {

// Size queries: no integer workspace; real workspace N + N*T (covariance) or
// N*(N + T + 2) (correlation).
void covariance_workspace_size(int T, int N, std::int64_t& iw, std::int64_t& rw);
void correlation_workspace_size(int T, int N, std::int64_t& iw, std::int64_t& rw);
// Xc := X with mean(j) subtracted from column j, then C := the sample
// covariance of Xc (info as `covariance_from_centred`).
void centre_and_covariance(int T, int N, const double* X, const double* mean, double* Xc, double* C,
                           int& info);
// mean := the column means of R, then centre_and_covariance into Xc and C.
void mean_and_covariance(int T, int N, const double* R, double* Xc, double* mean, double* C,
                         int& info);
void covariance_matrix(int T, int N, const double* R, double* rw, double* out, int& info);
// Correlation: info 5 when some pair of assets has a product of standard
// deviations of at most 1e-30 (those entries are 0); -2 when T < 2.
void correlation_matrix(int T, int N, const double* R, double* rw, double* out, int& info);

}  // namespace zva::analytics
