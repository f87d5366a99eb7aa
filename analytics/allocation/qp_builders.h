// Builders of the quadratic programs posed by the allocation models, the
// feasibility pre-check of the mean-variance problem and the check of a
// solution against constraints and bounds.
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

// How check_qp_solution measures a row: against kSolutionTolerance itself, or
// against kSolutionTolerance times the row's size max(1, |b_k|, sum_i |a_ki x_i|),
// which the rounding of a'x grows with (a row 100 times the budget at weights
// near 5e5 is met only to some 1e-15 of its size). Rows of size at most 1 are
// held to the same tolerance either way.
enum class RowTolerance { kAbsolute, kScaled };

// A row a'x (= or <=) b at x, as every check of the allocation models
// measures it. sense 0: |a'x - b|; 1: a'x - b; -1: b - a'x.
struct RowMeasure {
  double residual;  // sense (a'x - b)
  double own_size;  // max(|b|, sum_i |a_i x_i|): the row's size at the point's own scale
  // residual over the row's size max(floor, |b|, sum_i |a_i x_i|), floor 1
  // unless the caller gives the row's own; 0 when the row holds, +inf when the
  // residual is not a number
  double excess;
};

// The row from its value a'x and terms sum_i |a_i x_i|.
RowMeasure measure_row(double value, double terms, double b, int sense);

// The row a (stride 1) at x. Where its sums in double are not finite (a
// product a_i x_i overflowed, and +-inf can hide a violation) they are formed
// again in long double, whose range holds every product of two doubles.
RowMeasure measure_row(int n, const double* a, double b, const double* x, int sense,
                       double floor = 1.0);

// The same with the sums and b in long double throughout (a right side formed
// in long double, such as rb + d).
RowMeasure measure_row_wide(int n, const double* a, long double b, const double* x, int sense,
                            double floor = 1.0);

// info := kSolutionViolates at the first violated equality (|a'x - b| > tol),
// inequality (a'x > b + tol), lower and then upper bound (tolerance
// kSolutionTolerance; rows as `rows` says), else 0. A comparison with a NaN
// never fails. work receives the meq + mineq constraint values a'x.
void check_qp_solution(int n, const double* x, int meq, int mineq, const double* A, const double* b,
                       const double* lb, const double* ub, double* work, int& info,
                       RowTolerance rows = RowTolerance::kAbsolute);

// Rows as a model's caller wrote them, one column of A per row: sign a_k'x =
// sign b_k for k < meq, sign a_k'x <= sign b_k after (sign -1 turns a floor
// such as mu'x >= target into this form without a copy).
struct RowSet {
  int meq = 0;
  int mineq = 0;
  const double* A = nullptr;
  const double* b = nullptr;
  double sign = 1.0;
};

// True when every row of `rows` holds at x to kSolutionTolerance times its
// size max(1, |b_k|, sum_i |a_ki x_i|) (RowTolerance::kScaled); an inequality
// with b = +inf (sign 1) or -inf (sign -1) binds nothing. A NaN fails.
bool rows_hold(int n, const double* x, const RowSet& rows);

// Reals of work that snap_to_bounds needs for the two row sets.
std::int64_t snap_work_length(const RowSet& first, const RowSet& second);

// Puts every weight that lies beyond one of its bounds onto it, so that the
// weights kept and judged are inside their box exactly: a weight locked at 0
// that the solver left at 1e-16, beside an expected return of 1e200, would
// otherwise meet a return floor that no portfolio in the box reaches. Does
// nothing when x holds a NaN or an infinity.
void clamp_to_bounds(int n, const double* lower, const double* upper, double* x);

// Puts a weight onto its lower or upper bound (the nearer one) where the
// solver's final working set holds that bound (held: -1 lower, +1 upper, 0
// neither for each weight, as qp::qp_solve hands them out; null for none) and
// the weight lies within kSolutionTolerance of it, or where it lies within
// kSnapRounding of it; both distances relative to the larger of the largest
// weight and the bound, so that weights scale with the problem. An optimal
// weight closer to its bound than that (1e-9 of the largest weight, say) goes
// onto the bound where the working set holds it. A weight within kSolutionTolerance of a
// bound that the solver left free goes onto it only where that brings a row
// that did not hold back within its tolerance (the solver meets a row with a
// large coefficient at unit length, to a rounding of the weight). With
// never_negative every weight below 0 goes to 0. A move is kept only when it breaks no row of
// `first` or `second` that held before it (as rows_hold measures them): a row with a large
// coefficient turns a move of 1e-12 into a large residual. Raising a negative
// weight to 0 is always kept. Does nothing when x holds a NaN or an infinity.
void snap_to_bounds(int n, const double* lower, const double* upper, const int* held,
                    bool never_negative, const RowSet& first, const RowSet& second, double* work,
                    double* x);

// A positive info (the solver stopped on a limit, its weights unconfirmed)
// stays only when x passes check_qp_solution against the given rows and bounds;
// otherwise it becomes kSolutionViolates. Any other info is left as it is.
void confirm_limited_solution(int n, const double* x, int meq, int mineq, const double* A,
                              const double* b, const double* lb, const double* ub, double* work,
                              int& info);

// Lengths of the workspaces that qp_feasibility_precheck needs for a problem
// of n variables with meq equality and mineq inequality columns. The pre-check
// is defined beside the models (allocation.cpp), whose workspace layouts
// include its own.
void qp_feasibility_precheck_workspace_size(int n, int meq, int mineq, std::int64_t& int_length,
                                            std::int64_t& real_length);

// Tests that the constraints (A, b, meq, mineq) and bounds of a built problem
// admit a point, by a linear program in (x, t) whose t enters no constraint;
// x receives the point found. info: 0 feasible; kPhase1SetupFailed; the
// nonzero code of the program's solve; kPhase1PointViolates when that solve
// succeeded but a row is exceeded by more than kSolutionTolerance;
// kSolutionViolates from check_qp_solution.
void qp_feasibility_precheck(int n, const double* lb, const double* ub, int meq, int mineq,
                             const double* A, const double* b, int* iw, double* rw, double* x,
                             int& info);

// Conditions the constraints of a built problem in place before a solve; the
// set of points they admit is unchanged. Every column a_k with its b_k is
// scaled to unit length, so that the solver's absolute tests of dependence,
// activity and multipliers mean the same for every row. Then, with "equal"
// meaning equal within kParallelTolerance after the scaling:
// - an inequality that binds nothing goes: b_k = +inf, a zero column with
//   b_k >= 0, or a row whose largest value over the bounds lb, ub is at most b_k;
// - an equality that repeats an earlier one (a_k = +-a_j, b_k = +-b_j) goes;
// - an inequality along an equality (a_k = +-a_j) that the equality implies goes;
// - of two inequalities along one normal the looser goes;
// - two opposite inequalities whose right-hand sides meet (a_k = -a_j,
//   b_k = -b_j) become one equality, moved to the end of the equality block.
// Rows that contradict each other are kept, for the solver to report. The order
// of the remaining inequalities may change. meq and mineq are updated.
// (kParallelTolerance, tolerances.h).
void condition_constraints(int n, int& meq, int& mineq, double* A, double* b, const double* lb,
                           const double* ub);

// Equality columns that depend on the others, found by a QR factorisation with
// column pivoting of the first meq columns of A (as condition_constraints
// leaves them: unit length): a column whose pivot falls below
// kEqualityRankTolerance times max(n, meq) times the largest pivot is a
// combination of those before it. When the right-hand side of every such
// column agrees with the same combination of the others' (to
// kSolutionTolerance times the size of the terms, at least 1), the dependent
// columns go (the others keep their order, the mineq inequalities follow them)
// and meq is updated; otherwise nothing changes and the result is false: no
// point meets the rows. When a column or right-hand side holds a NaN or an
// infinity the step does nothing and the result is true: every row goes to
// the solver as it is.
// work: dependence_work_length(n, meq) reals; iwork: meq integers.
// (kEqualityRankTolerance, tolerances.h).
std::int64_t dependence_work_length(std::int64_t n, std::int64_t meq);
bool drop_dependent_equalities(int n, int& meq, int mineq, double* A, double* b, double* work,
                               int* iwork);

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
