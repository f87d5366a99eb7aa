// Quadratic-programming front end of the allocation models:
//   minimise 1/2 x'Hx + c'x  subject to  a_k'x = b_k (k <= meq),
//   a_k'x <= b_k (meq < k <= meq+mineq),  lb <= x <= ub.
// Two or more variables go to the active-set solver OPTR03 (printing off); one
// variable is solved in closed form.
#pragma once

#include <cstdint>

#include "toolkit/workspace.h"

namespace zva::qp {

// Information codes of qp_solve for n >= 2 (qp_info_code).
inline constexpr int kQpSolved = 0;
inline constexpr int kQpIterationLimit = 1007;
inline constexpr int kQpUnbounded = -1002;
inline constexpr int kQpCycling = -1003;
inline constexpr int kQpStepTooLong = -1004;
inline constexpr int kQpInvalidArguments = -1005;
inline constexpr int kQpEqualitiesInconsistent = -1006;
inline constexpr int kQpInfeasible = 1001;
inline constexpr int kQpPhase1Limit = 10077;
inline constexpr int kQpNoConstraintToAdd = -1008;

// Codes of the one-variable case.
inline constexpr int kScalarEqualitiesDisagree = -6;
inline constexpr int kScalarZeroInequality = -7;
inline constexpr int kScalarZeroEquality = -8;
inline constexpr int kScalarEmptyInterval = -9;

// The workspaces of qp_solve for n >= 2: the H/R array and OPTR03's work vector
// in rw; IRE, the active list and the pivots in iw.
template <class I, class R>
struct QpWorkspace {
  R* hr;
  R* work;
  I* ire;
  I* list;
  I* pivots;
};

template <class I, class R>
QpWorkspace<I, R> qp_workspace_layout(int n, int meq, int mineq, zva::toolkit::Carver<I>& iw,
                                      zva::toolkit::Carver<R>& rw);

// Lengths of the integer and real workspaces qp_solve needs (64-bit).
void qp_solve_workspace_size(int n, int meq, int mineq, std::int64_t& int_count,
                             std::int64_t& real_count);

// Maps OPTR03's result code to the front end's information code.
int qp_info_code(int IND);

// lambda (n + meq + mineq) is written only for n >= 2 and info 0: bound entries
// -multiplier for an active lower bound, +multiplier for an active upper bound,
// then the equality and inequality multipliers; 0 for inactive constraints.
// H (n x n, lower triangle read) is scratch for n >= 2 and comes back symmetric.
// For n >= 2 the vertex start runs first; when its answer is not a success that
// meets the Kuhn-Tucker conditions (answer_measure: stationarity with the
// solver's multipliers, feasibility, each multiplier of the right sign on a
// constraint that holds with equality, complementarity), the light start
// runs, and its answer is kept when it is such a success, or when both answers
// are successes that fail the test and the light start's comes closer to it;
// else the first solve is repeated and its answer stands (lambda may then hold
// the light start's multipliers).
//
// working_set (n entries, or null) receives the bound of each variable that
// the final working set holds, whatever the code: -1 the lower bound, +1 the
// upper bound, 0 neither (always 0 for n = 1). A variable held on a bound sits
// on it up to the solver's rounding, however close to the bound a free one
// may come.
//
// iterations (or null) receives the iterations of every OPTR03 run the call
// made (the vertex start, its retry, the light start and the repeated first
// solve, added up); 0 for n = 1 and for refused arguments.
void qp_solve(int n, double* H, const double* c, int meq, int mineq, const double* A,
              const double* b, const double* lb, const double* ub, int* iw, double* rw,
              double* lambda, double* x, int& info, int* working_set = nullptr,
              int* iterations = nullptr);

// How far x and lambda (qp_solve's convention) are from the Kuhn-Tucker
// conditions of the problem, in units of the relative accuracy 1e-9 that
// qp_solve asks of an answer: at most 1 when Hx + c + lambda_bounds +
// A lambda_rows = 0 row by row relative to the size of its terms and every
// constraint and bound holds, each to 1e-9, and the sum of |multiplier| x
// |slack| over the bounds and inequalities is within 1e-7 of the objective's
// scale sum |x_i| (|c_i| + sum_j |H_ij x_j|), else the largest ratio of a
// residual to its allowance. Infinite when a multiplier sits off its constraint
// or bound (one that does not hold with equality: a row to 1e-9 of the larger of
// its size and max|x| max|a_i|) or has the wrong sign (inequalities at least 0,
// lower bounds at most 0, upper bounds at least 0) beside the largest term of
// the gradient, or when a residual is not a number. H full, symmetric.
double answer_measure(int n, const double* H, const double* c, int meq, int mineq, const double* A,
                      const double* b, const double* lb, const double* ub, const double* lambda,
                      const double* x);

// qp_solve's problem solved once from the light start alone (x = 0, only the
// constraints that point touches, no vertex); n = 1 as qp_solve.
void qp_solve_light_start(int n, double* H, const double* c, int meq, int mineq, const double* A,
                          const double* b, const double* lb, const double* ub, int* iw, double* rw,
                          double* lambda, double* x, int& info);

// One solve by OPTR03: start mode 1, 2, 3 select OPTR03 mode 6, 1, 2.
void qp_solver_interface(double* H, const double* c, const double* A, const double* b,
                         const double* lb, const double* ub, int bound_kind, int meq, int mineq,
                         double* x, double& objective, double* rw, int* iw, double* lambda,
                         int print_level, int output_unit, int n, int& start_mode, int& info,
                         int& iterations);

// The n = 1 case; info 0 or a code of scalar_feasible_interval, or kQpUnbounded
// when the objective falls without end toward an absent bound.
void qp_one_variable(const double* H, const double* c, int meq, int mineq, const double* A,
                     const double* b, const double* lb, const double* ub, double* x, int& info);

// The feasible interval [lo, hi] of a single variable under its constraints.
void scalar_feasible_interval(int meq, int mineq, const double* A, const double* b,
                              const double* lb, const double* ub, double& lo, double& hi,
                              int& info);

}  // namespace zva::qp
