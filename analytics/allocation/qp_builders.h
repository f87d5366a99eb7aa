// Builders of the quadratic programs posed by the allocation models. The rows
// are conditioned in row_conditioning.h, measured and checked in
// row_measure.h; the pre-check is precheck.h, the snap snap.h.
//
// A built problem is minimise 1/2 z'Hz + c'z subject to a_k'z = b_k for the
// first meq_out columns of the constraint matrix and a_k'z <= b_k for the next
// mineq_out columns, with simple bounds. The constraint matrix holds one
// column per constraint (column-major, leading dimension the number of
// variables). Every builder writes all the entries it declares and reads none
// of its outputs. The caller's constraints come as A (n x (meq + mineq),
// equalities first) and b (meq + mineq).
#pragma once

#include <cstdint>
#include <limits>

#include "analytics/allocation/tolerances.h"

namespace zva::analytics {

// Information codes of the builders and checks.
inline constexpr int kSolutionViolates = -100;     // a constraint or bound is violated
inline constexpr int kPhase1SetupFailed = -8888;   // the pre-check's program does not fit
inline constexpr int kPhase1PointViolates = 1111;  // the pre-check's point violates a row

// Index tracking: c = -s; A' = [A | -r]; b' = [b; -(d + rb)]; meq' = meq,
// mineq' = mineq + 1 (the return row r'x >= rb + d last).
void build_it_problem(int n, double rb, const double* r, const double* s, double d, int meq,
                      int mineq, const double* A, const double* b, int& meq_out, int& mineq_out,
                      double* A_out, double* b_out, double* c);

// Mean-variance: c = 0; A' = [A | -mu]; b' = [b; -target]; meq' = meq, mineq' = mineq + 1.
void build_mv_problem(int n, const double* mu, double target, int meq, int mineq, const double* A,
                      const double* b, int& meq_out, int& mineq_out, double* A_out, double* b_out,
                      double* c);

// Columns of the homogenised maximum Sharpe ratio problem in z = (y, kappa),
// n + 1 rows (leading dimension n + 1), in this order:
//   equalities   (1; -1) = 0            sum y - kappa = 0
//                (mu; -rf) = 1          mu'y - rf kappa = 1
//                (a_k; -b_k) = 0        each of the caller's meq equality rows
//   inequalities (a_k; -b_k) <= 0       each of the caller's mineq inequality rows
//                                       but those with b_k = +inf (they bind nothing)
//                (-e_j; lb_j) <= 0      j = 1..n, only for a present lower bound
//                (e_j; -ub_j) <= 0      j = 1..n, only for a present upper bound
// A bound is present when it lies within sqrt of the largest double (the
// solver's own rule): an infinite bound would put inf into a row. At most
// 2 + meq + mineq + 2n columns. meq' = 2 + meq.
void build_sharpe_problem(int n, const double* mu, double rf, int meq, int mineq, const double* A,
                          const double* b, const double* lb, const double* ub, int& meq_out,
                          int& mineq_out, double* A_out, double* b_out);

// The linear program of the pre-check in N = n + 1 variables (x, t): H1 = 0,
// c1 = e_N (minimise t), A1 = A' over a zero row, lb1 = [lb; -1],
// ub1 = [ub; kLargeBound]. ldN must be n + 1. info: kPhase1SetupFailed when the
// block does not fit, else 0.
void build_phase1_problem(int n, const double* lb, const double* ub, int meq, int mineq,
                          const double* A, int ldN, double* lb1, double* ub1, double* A1,
                          double* H1, double* c1, int& info);

// Builders of the same family with no caller in the library.

// The same problem as build_mv_problem.
void build_mv_problem_alt(int n, const double* mu, double target, int meq, int mineq,
                          const double* A, const double* b, int& meq_out, int& mineq_out,
                          double* A_out, double* b_out, double* c);

// Mean-variance with a cash weight 1 - sum x earning l, kept in [lo, hi], and
// the required return r. A range narrower than kFixedCashWidth fixes the cash
// at lo: A' = [1 | A | l - mu], b' = [1 - lo; b; l - r] (meq + 1, mineq + 1);
// otherwise A' = [A | l - mu | 1 | -1], b' = [b; l - r; 1 - lo; hi - 1]
// (meq, mineq + 3). c = 0.
void build_mv_cash_problem(int n, const double* mu, double l, double r, int meq, int mineq,
                           const double* A, const double* b, double lo, double hi, int& meq_out,
                           int& mineq_out, double* A_out, double* b_out, double* c);

// Utility 1/2 x'Qx - (mu - q)'x with the cash weight in [lo, hi]: c = q - mu;
// fixed cash A' = [1 | A], b' = [1 - lo; b] (meq + 1, mineq); otherwise
// A' = [A | 1 | -1], b' = [b; 1 - lo; hi - 1] (meq, mineq + 2).
void build_utility_cash_problem(int n, const double* mu, double q, int meq, int mineq,
                                const double* A, const double* b, double lo, double hi,
                                int& meq_out, int& mineq_out, double* A_out, double* b_out,
                                double* c);

// Index tracking with the cash weight in [lo, hi] widened by kSolutionTolerance:
// c = -s; A' = [A | -r | 1 | -1]; b' = [b; (-d) - rb; (1 - lo) + tol; (hi - 1) + tol]
// (meq, mineq + 3).
void build_it_cash_problem(int n, double rb, const double* r, const double* s, double d, int meq,
                           int mineq, const double* A, const double* b, double lo, double hi,
                           int& meq_out, int& mineq_out, double* A_out, double* b_out, double* c);

// Constraints in 2n variables (x, t) with t_i >= |x_i - w0_i|: A' (2n rows) =
// [A over 0 | e_i over -e_i | -e_i over -e_i], b' = [b; w0; -w0]
// (meq, mineq + 2n). info := 0.
void build_deviation_constraints(int n, int meq, int mineq, const double* A, const double* b,
                                 const double* w0, int& meq_out, int& mineq_out, double* A_out,
                                 double* b_out, int& info);

// Quadratic term of that problem: H' (2n x 2n) zero except Q in the leading
// n x n block and p^2 v_i^2 at (n + i, n + i). info := 0.
void build_deviation_hessian(int n, const double* Q, double p, const double* v, double* H_out,
                             int& info);

// Homogenised problem in (y, kappa) keeping the caller's equality rows, with
// neither rf nor a budget row; columns (a_k; -b_k) for the equalities, (mu; 0),
// (-e_j; lb_j), (e_j; -ub_j), then (a_k; -b_k) for the inequalities; b' zero
// except 1 at position meq + 1 (meq + 1, mineq + 2n).
void build_homogenised_problem(int n, const double* mu, int meq, int mineq, const double* A,
                               const double* b, const double* lb, const double* ub, int& meq_out,
                               int& mineq_out, double* A_out, double* b_out);

}  // namespace zva::analytics
