// Feasible-point phase of the active-set QP solver: factors an initial active
// set and moves x, by an active-set method on the sum of infeasibilities, until
// every bound and hard inequality holds within tolerance and the equalities hold.
//
// Constraint numbers in LIST: the first neq_kept entries are equality columns
// 1..ae, then -i / +i the lower / upper bound of x_i and n+k hard inequality k.
// IRE marks: bounds -1 / +1 active, -2 / 2 violated, 0 otherwise; inequality k
// (entry n+k) 1 active, 2 violated, 0 otherwise.
#pragma once

namespace zva::qp {

// Result codes of OPTR01 (IND on return).
inline constexpr int kPhase1Feasible = 0;
inline constexpr int kPhase1EqualitiesInconsistent = -1;
inline constexpr int kPhase1Infeasible = -2;
inline constexpr int kPhase1Cycling = -3;
inline constexpr int kPhase1IterationLimit = -4;
inline constexpr int kPhase1BadArguments = -5;
inline constexpr int kPhase1SingularFactor = -6;

// Sum of infeasibilities of the bounds and hard inequalities at x. pmode 1 is
// the full evaluation: grad(1..n) := minus its gradient, the residual a'x - b of
// inequality k at grad(3n+k), the marks in IRE, the sum. Any other pmode tests
// only, stopping at the first violation, with residuals at grad(k).
void phase1_infeasibility(const double* Ain, int ldA, const double* CI, const double* CS,
                          const double* bin, const double* x, double* grad, int* IRE, int kind,
                          int n, int ah, int pmode, double& sum, int& infeasible);

// mode word: 1..10 light start, 11..20 vertex start, 21..22 factor only; the
// reduced value (1 factor the equalities, then constraints around x; 2 also the
// constraints IRE marks active; 3.. keep the given factorisation) is written
// back. W needs 3n + 2ah entries. IND: one of the codes above.
void OPTR01(const double* A, int ldA, double* Q, int ldQ, double* R, int ldR, const double* CI,
            const double* CS, const double* b, double* x, double* W, int* LIST, int* IRE, int kind,
            int n, int& nact, int ae, int& neq_kept, int ah, int& IND, int print_level,
            int output_unit, int& mode);

}  // namespace zva::qp
