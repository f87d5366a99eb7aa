// The rows of a built problem conditioned before a solve: scaled to unit
// length, rows that bind nothing or repeat another dropped, dependent
// equalities dropped. The set of points the rows admit is unchanged.
#pragma once

#include <cstdint>

#include "analytics/allocation/tolerances.h"

namespace zva::analytics {

// A bound is present for the solver only within `limit` (sqrt of the largest
// double); a NaN bound is absent as well.
inline bool lower_present(double lb, double limit) { return lb >= -limit; }
inline bool upper_present(double ub, double limit) { return ub <= limit; }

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

// Conditions the rows of a built problem (condition_constraints) and drops its
// dependent equalities, with work and iwork as drop_dependent_equalities takes
// them; false when the equalities contradict each other.
bool prepare_rows(int n, int& meq, int& mineq, double* A, double* b, const double* lb,
                  const double* ub, double* work, int* iwork);

}  // namespace zva::analytics
