// OPTR03: dense active-set solver for
//   minimise w (1/2 x'Hx + p'x) + sum_k |s_k'x - t_k| (k <= ai)
//                              + sum_k max(0, s_k'x - t_k) (ai < k <= ai+aj)
//   subject to CI <= x <= CS (as bound_kind selects), a_k'x = b_k (k <= ae),
//   a_k'x <= b_k (ae < k <= ae+ah),
// with H symmetric (possibly indefinite) in the lower triangle of HR.
#pragma once

#include <cstdint>

#include "solvers/qp/residuals.h"
#include "solvers/qp/search_direction.h"

namespace zva::qp {

// Result codes (IND on return).
inline constexpr int kLocalMinimum = 0;
inline constexpr int kIterationLimit = 1;
inline constexpr int kUnbounded = -1;
inline constexpr int kDegenerateCycling = -2;
inline constexpr int kStepTooLong = -3;
inline constexpr int kInvalidArguments = -4;
inline constexpr int kSolveBadArguments = kTriangularBadArguments;
inline constexpr int kSingularFactor = kTriangularSingular;
inline constexpr int kPhase1Offset = -10;  // -11..-15: the feasible-point phase's -1..-5
inline constexpr int kNoConstraintToAdd = -15;

// Length of OPTR03's real work vector W for these counts (64-bit; covers the
// feasible-point phase and the factor routines' work).
std::int64_t optr03_work_length(int n, int ah, int ai, int aj);

// The 33 arguments in the solver's order; see the header comment and the
// meaning of each mode in active_set.cpp.
void OPTR03(const double* S, int ldS, const double* A, int ldA, double* Q, int ldQ, double* HR,
            int ldH, const double* p, const double* t, const double* b, const double* CI,
            const double* CS, double* x, double* W, int& obj_index, int* IRE,
            int* active_constraint_list, int* pivots, double w, int bound_kind, int n, int& nact,
            int ae, int& neq_kept, int ah, int ai, int aj, int& mode, int& IND, int print_level,
            int output_unit, int& iteration_limit);

}  // namespace zva::qp
