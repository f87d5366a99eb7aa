// The one measure of a row that every check of the allocation models uses: a
// row's residual and its size, and the checks built on it (the solution check,
// the confirmation of weights after a solver limit, the rows of a set, the
// worst row at its own size in the caller's units).
#pragma once

#include <cstdint>

#include "analytics/allocation/solve_summary.h"
#include "analytics/allocation/tolerances.h"

namespace zva::analytics {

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
  // residual over the row's size max(least_size, |b|, sum_i |a_i x_i|):
  // least_size is 1 in the units the models solve in (the portfolio's size
  // there), and in the caller's units the rounding the solve carries into the
  // row (rounding_size); 0 when the row holds, +inf when the residual is not a
  // number
  double excess;
};

// The row from its value a'x and terms sum_i |a_i x_i|.
RowMeasure measure_row(double value, double terms, double b, int sense);

// The row a (stride 1) at x. Where its sums in double are not finite (a
// product a_i x_i overflowed, and +-inf can hide a violation) they are formed
// again in long double, whose range holds every product of two doubles.
RowMeasure measure_row(int n, const double* a, double b, const double* x, int sense,
                       double least_size = 1.0);

// The same with the sums and b in long double throughout (a right side formed
// in long double, such as rb + d).
RowMeasure measure_row_wide(int n, const double* a, long double b, const double* x, int sense,
                            double least_size = 1.0);

// info := kSolutionViolates at the first violated equality (|a'x - b| > tol),
// inequality (a'x > b + tol), lower and then upper bound (tolerance
// kSolutionTolerance; rows as `rows` says), else 0. A comparison with a NaN
// never fails. work receives the meq + mineq constraint values a'x.
void check_qp_solution(int n, const double* x, int meq, int mineq, const double* A, const double* b,
                       const double* lb, const double* ub, double* work, int& info,
                       RowTolerance rows = RowTolerance::kAbsolute);

// Rows as a model's caller wrote them, one column of A per row: sign a_k'x =
// sign b_k for k < meq, sign a_k'x <= sign b_k after (sign -1 turns a required
// return such as mu'x >= target into this form without a copy).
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

// A positive info (the solver stopped on a limit, its weights unconfirmed)
// stays only when x passes check_qp_solution against the given rows and bounds;
// otherwise it becomes kSolutionViolates. Any other info is left as it is.
void confirm_limited_solution(int n, const double* x, int meq, int mineq, const double* A,
                              const double* b, const double* lb, const double* ub, double* work,
                              int& info);

// The row a'x with its sums: value a'x and terms sum_i |a_i x_i| of the row a
// (stride 1) at x.
void row_sums(int n, const double* a, const double* x, double& value, double& terms);

// Rows of a set: how many, the normal of row k, and its sense as measure_row
// takes it (0 an equality, 1 at most, -1 at least: an inequality of sign -1).
inline int row_count(const RowSet& rows) { return rows.meq + rows.mineq; }
inline const double* row_normal(const RowSet& rows, int n, int k) {
  return rows.A + std::int64_t{k} * n;
}
inline int row_sense(const RowSet& rows, int k) {
  return k < rows.meq ? 0 : rows.sign > 0 ? 1 : -1;
}

// Row k of `rows` at the value a'x and terms sum_i |a_i x_i|: holds within
// kSolutionTolerance of its size (an inequality with b = +inf at most, or
// -inf at least, binds nothing: its residual is -inf).
bool row_met(const RowSet& rows, int k, double value, double terms);

// The size of the portfolio the solve rounds at (rounding_scale), and the least
// size of a row that holds the rounding the solve carries into it
// (rounding_size), in the caller's units: see row_measure.cpp.
double rounding_scale(int n, const double* lb, const double* ub, const double* x);
double rounding_size(int n, const double* a, const double* lb, const double* ub, const double* x,
                     double scale);

// The worst row at the weights x in the caller's units: every row and the
// required return (returns'x >= required, last), each against its size
// max(|b_k|, sum_i |a_ki x_i|, the rounding the solve carries into it);
// s.worst_row and s.worst_ratio receive the row with the largest excess.
void worst_row_at_own_scale(int n, int meq, int mineq, const double* A, const double* b,
                            const double* lb, const double* ub, const double* returns,
                            long double required, const double* x, SolveSummary& s);

}  // namespace zva::analytics
