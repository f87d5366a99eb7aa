// Sample covariance and correlation of a history of returns (T x N, column-major).
#pragma once

#include <cstdint>

namespace zva::analytics {

// Information code of the correlation: some asset had a variance of at most
// 1e-30 (a standard deviation of at most 1e-15, taken as 0), so a pair had a
// product of standard deviations of at most 1e-30 (those entries are 0).
inline constexpr int kCorrelationZeroDeviation = 5;

// Size queries: no integer workspace; real workspace N + N*T (covariance) or
// N*(N + T + 2) (correlation).
void covariance_workspace_size(int T, int N, std::int64_t& iw, std::int64_t& rw);
void correlation_workspace_size(int T, int N, std::int64_t& iw, std::int64_t& rw);
// Columns of finite returns whose sums overflow are redone scaled by a power
// of two, so both figures stay right up to the ends of the range.
// info 0, -2 (from the sample covariance) when T < 2, or toolkit::kNotFinite
// when a covariance of finite returns passes the largest double.
void covariance_matrix(int T, int N, const double* R, double* rw, double* out, int& info);
// Correlation: info kCorrelationZeroDeviation (also for N = 1), or -2 when
// T < 2 (out untouched). An asset whose returns hold a NaN or an infinity has
// NaN in its row and column, diagonal included, as in the covariance; it
// does not count as constant.
void correlation_matrix(int T, int N, const double* R, double* rw, double* out, int& info);

// The same two models on the caller's row-major T x N returns, with the same
// workspaces and bit for bit the same results: the means and the centred
// (column-major) data are formed straight from the rows, which saves the
// column-major copy of the input. Both results are exactly symmetric, so they
// need no turn back to row-major either.
void covariance_matrix_of_rows(int T, int N, const double* R_rows, double* rw, double* out,
                               int& info);
void correlation_matrix_of_rows(int T, int N, const double* R_rows, double* rw, double* out,
                                int& info);

}  // namespace zva::analytics
