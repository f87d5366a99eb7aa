// Portfolio allocation: index tracking, mean-variance and maximum Sharpe ratio.
#pragma once

#include <cstdint>

namespace zva::analytics {

void alloc_it_workspace_size(int n, int meq, int mineq, std::int64_t& iw, std::int64_t& rw);
void alloc_mv_workspace_size(int n, int meq, int mineq, std::int64_t& iw, std::int64_t& rw);
void alloc_sharpe_ratio_workspace_size(int n, int meq, int mineq, std::int64_t& iw,
                                       std::int64_t& rw);
void alloc_it_solve(int n, const double* Q, const double* r, const double* s, double rb, int meq,
                    int mineq, const double* A, const double* b, const double* lb,
                    const double* ub, double d, int* iw, double* rw, double* x, int& info);
void alloc_mv_solve(int n, const double* Q, const double* mu, int meq, int mineq, const double* A,
                    const double* b, const double* lb, const double* ub, double target, int* iw,
                    double* rw, double* x, int& info);
void alloc_sharpe_ratio_solve(int n, const double* Q, const double* mu, int meq, int mineq,
                              const double* A, const double* b, const double* lb,
                              const double* ub, double rf, int* iw, double* rw, double* x,
                              int& info);

}  // namespace zva::analytics
