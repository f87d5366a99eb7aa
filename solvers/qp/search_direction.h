// Search direction of the active-set QP solver, the guarded triangular solve and
// the permuted solve with the reduced-Hessian factor.
//
// Layout shared with the factor routines: Z is Q(:, nact+1..n) handed as the
// address of Q's column nact+1 with Q's leading dimension; F, the reduced-Hessian
// factor of order k = n - nact, starts at column nact+2 of the H/R array. Pivot
// position i of F stands for Z's column k+1-perm(i); a vector "in pivot-value
// order" pairs its entry p with Z's column k+1-p.
#pragma once

#include "solvers/qp/kernels.h"

namespace zva::qp {

// Codes of triangular_solve_guarded: an inconsistent argument list, and a first
// diagonal entry below eps in magnitude.
inline constexpr int kTriangularBadArguments = -5;
inline constexpr int kTriangularSingular = -6;

// Search direction d in the null space of the active constraints from the factor
// F and its code c (any growth offset already removed).
//   mode: 0 form the reduced gradient from g; 1 use only its component along
//         Z's first column; 10 v(1..k) already holds Z'g in pivot-value order
//         (negated here, and mode becomes 0).
//   flag: in, the signed number of the constraint released at the previous
//         iteration (0 if none); out, 1 when d is a natural step (positive
//         definite, or a null block without gradient component), else 0.
//   step: out, the natural step length (left as it was when c < 0).
// v needs 2k entries, d max(n, k). `unit` is not used.
void compute_search_direction(const double* Z, int ldZ, const double* F, int ldF, const double* g,
                              const double* a, double* v, double* d, const int* perm, double w,
                              int k, int n, int c, int& mode, int& flag, double& step, int unit);

// Upper-triangular solve with checks: job 1 solves R'x = b, job 2 Rx = b; x may
// be b. info: 0; -5 for m <= 0, ldR <= 0, m > ldR or another job; -6 when the
// first diagonal entry used is below eps in magnitude. x is untouched on failure.
void triangular_solve_guarded(const double* R, int ldR, int m, const double* b, double* x, int job,
                              int& info);

// Solves F'F y = v over the leading m positions in pivot-value order: gathers
// y(i) := v(perm(i)), solves with F' then F, scatters back into v. y is scratch.
void cholesky_solve_permuted(const double* F, int ldF, double* v, double* y, const int* perm,
                             int m);

}  // namespace zva::qp
