// Nearest positive semidefinite matrix under linear constraints, and the
// nearest correlation matrix, by semidefinite least squares.
#pragma once

#include <cstdint>

namespace zva::analytics {

void sdls_workspace_size(int n, int m, int p, std::int64_t& iw, std::int64_t& rw);
void sdls_solve(int n, const double* C, int m, const double* A, const double* b, int p,
                const double* B, const double* l, const double* u, double tol, double sigma,
                int* iw, double* rw, double* X, int& info);
void sdls_corr_workspace_size(int n, std::int64_t& iw, std::int64_t& rw);
void sdls_corr_solve(int n, const double* C, double tol, double s, int* iw, double* rw, double* X,
                     int& info);

}  // namespace zva::analytics
