// Portfolio allocation: index tracking, mean-variance and maximum Sharpe ratio.
//
// Every model takes the covariance Q (n x n, column-major), the constraints
// A (n x (meq + mineq), one column per constraint, equalities first: a_k'x = b_k,
// then a_k'x <= b_k), b and the bounds lb <= x <= ub, and writes the weights x
// and info. The quadratic programs are solved on the symmetric matrix formed
// from the lower triangle of Q (the solver reads nothing else); that matrix
// must be finite and have its smallest eigenvalue at or above 1e-12 (single
// precision). Q itself is not written. The workspaces iw and rw hold at least
// the lengths that the model's size query returns.
//
// Information codes:
//   0        success
//   -100     the weights violate a constraint or bound by more than 1e-8
//            (single precision); for mean-variance also a target that no
//            feasible portfolio reaches; for the maximum Sharpe ratio no
//            long-only budget portfolio earning more than rf; for all three
//            equality rows that contradict each other (dependent ones that
//            agree are dropped before the solve)
//   -101     the solver found no feasible point (mean-variance, Sharpe)
//   -108     Q is not positive definite
//   -113     the homogenising variable kappa came back below 1e-12 or not
//            finite (Sharpe)
//   -120     the weights were not shown to solve the problem posed: a row or
//            bound violated by more than 1e-8 of its size, or (for a result
//            that would be 0) the Kuhn-Tucker conditions do not hold to 1e-7
//            (analytics/allocation/verdict.h; Sharpe: the homogenised problem,
//            and the weights against the budget, the rows and the bounds);
//            x holds the weights
//   toolkit::kNotFinite  Q's lower triangle holds a NaN or an infinity, or
//            the other data (A, b, lb, ub, the returns, s, the target, rf, rb,
//            d) hold a NaN, or A, the returns or s an infinity (x stays 0); or
//            the solver's weights came back with a NaN or an infinity (x holds
//            them)
//   1007, 10077 the solver stopped on a limit with weights that pass the
//            checks and are feasible, optimality not shown (index tracking
//            reports 0 when the verdict shows them optimal)
//   other negative codes: the solver's failure, passed through unless the
//            verdict shows the weights it left optimal (then 0).
#pragma once

#include <cstdint>

namespace zva::analytics {

struct SolveSummary;  // solve_summary.h

inline constexpr int kAllocNoFeasiblePoint = -101;
inline constexpr int kAllocNotPositiveDefinite = -108;
inline constexpr int kAllocKappaTooSmall = -113;
inline constexpr int kAllocNotOptimal = -120;

// Workspace lengths (integers, doubles), formed in 64 bits; a size that does
// not fit saturates so that the caller refuses it.
void alloc_it_workspace_size(int n, int meq, int mineq, std::int64_t& iw, std::int64_t& rw);
void alloc_mv_workspace_size(int n, int meq, int mineq, std::int64_t& iw, std::int64_t& rw);
void alloc_sharpe_ratio_workspace_size(int n, int meq, int mineq, std::int64_t& iw,
                                       std::int64_t& rw);

// Index tracking and mean-variance solve, snap and judge in units of a power
// of two near the size of the optimum, read from the whole problem
// (scaling.h, units_shift): their tolerances hold at the problem's own scale,
// and data scaled by a power of two give weights scaled by it, to the bit. The
// weights scaled back are held to the caller's bounds, and every row and the
// required return to its own size with the rounding the solve carries into it
// (row_measure.h, worst_row_at_own_scale), not the units' alone.
//
// Index tracking: minimise 1/2 x'Qx - s'x under the constraints and r'x >= rb + d.
// After a limit of the solver the weights are checked: 0 when the verdict
// shows them optimal, the solver's warning when only feasible.
void alloc_it_solve(int n, const double* Q, const double* r, const double* s, double rb, int meq,
                    int mineq, const double* A, const double* b, const double* lb, const double* ub,
                    double d, int* iw, double* rw, double* x, int& info);
void alloc_it_solve(int n, const double* Q, const double* r, const double* s, double rb, int meq,
                    int mineq, const double* A, const double* b, const double* lb, const double* ub,
                    double d, int* iw, double* rw, double* x, int& info, SolveSummary& summary);

// Mean-variance: minimise 1/2 x'Qx under the constraints and mu'x >= target.
void alloc_mv_solve(int n, const double* Q, const double* mu, int meq, int mineq, const double* A,
                    const double* b, const double* lb, const double* ub, double target, int* iw,
                    double* rw, double* x, int& info);
void alloc_mv_solve(int n, const double* Q, const double* mu, int meq, int mineq, const double* A,
                    const double* b, const double* lb, const double* ub, double target, int* iw,
                    double* rw, double* x, int& info, SolveSummary& summary);

// Each model also comes with a summary: it receives what the solve found
// (solve_summary.h), of which info is export_code.
//
// Maximum Sharpe ratio (mu'x - rf) / sqrt(x'Qx) over sum x = 1, the constraints
// and the bounds, by the homogenised problem in (y, kappa) with y >= 0: the
// weights are never negative, also where lb_j < 0.
void alloc_sharpe_ratio_solve(int n, const double* Q, const double* mu, int meq, int mineq,
                              const double* A, const double* b, const double* lb, const double* ub,
                              double rf, int* iw, double* rw, double* x, int& info);
void alloc_sharpe_ratio_solve(int n, const double* Q, const double* mu, int meq, int mineq,
                              const double* A, const double* b, const double* lb, const double* ub,
                              double rf, int* iw, double* rw, double* x, int& info,
                              SolveSummary& summary);

// The mean-variance solve on H (the symmetric matrix the solver uses, n x n;
// its storage is the solver's scratch and comes back as it went in): the
// feasibility pre-check (-100 when it fails) and the solve, whose code is left
// unmapped. iw and rw as for alloc_mv_core_workspace_size.
void alloc_mv_core(int n, double* H, const double* mu, double target, int meq, int mineq,
                   const double* A, const double* b, const double* lb, const double* ub, int* iw,
                   double* rw, double* x, int& info);
void alloc_mv_core_workspace_size(int n, int meq, int mineq, std::int64_t& iw, std::int64_t& rw);

}  // namespace zva::analytics
