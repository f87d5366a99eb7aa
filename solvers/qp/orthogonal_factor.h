// Updates of the orthogonal factorisation A_act = Q(:, 1..nact) R of the active
// constraints' coefficient vectors, as constraints enter and leave.
//
// Q is n-by-n with leading dimension ldQ; R is upper triangular with leading
// dimension ldR (in the solver, the H/R array from its second column). A
// constraint index i is 0 for a general constraint with explicit coefficient
// vector a, -i for the lower bound of x_i (vector -e_i), +i for its upper bound.
#pragma once

namespace zva::qp {

// Status that every factor routine ANFM01..ANFM06 returns when its argument
// list is inconsistent, after writing its complaint on `unit` and changing
// nothing; they return 0 otherwise. The solvers end the solve with code -5.
inline constexpr int kBadArgumentList = -5;
// ANFM02's info on an inconsistent argument list.
inline constexpr int kDowndateRejected = -6;

// Appends a constraint as column j of R by one Householder reflection of Q's
// columns j..n. v is work of n-j+1 entries. On return i is 0 (accepted) or -1
// (linearly dependent: Q unchanged, R(1..j-1, j) holds the coordinates).
// Returns 0, or kBadArgumentList after writing its complaint (nothing changed).
[[nodiscard]] int ANFM01(double* Q, int ldQ, double* R, int ldR, const double* a, double* v, int n,
                         int j, int& i, int unit);

// Removes the constraint at position l of p by re-triangularising R with
// 2-element reflections and shifting R's columns l+1..p one place left; the
// caller lowers its count. Returns 0, or kBadArgumentList after writing its
// complaint (nothing changed), with info -6 as its callers pass it on.
[[nodiscard]] int ANFM02(double* Q, int ldQ, double* R, int ldR, int n, int p, int l, int unit,
                         int& info);

// Appends a constraint as column j of R like ANFM01, but by plane rotations of
// Q's columns taken in the pivot order perm (n-j+1 entries) of the reduced-
// Hessian factor; the rotations stay in v (cosines v(1..m), sines v(m+1..2m),
// m = n-j) for ANFM05. v needs 3(n-j)+1 entries. i as for ANFM01.
// Returns 0, or kBadArgumentList after writing its complaint (nothing changed).
[[nodiscard]] int ANFM04(double* Q, int ldQ, double* R, int ldR, const double* a, double* v,
                         const int* perm, int n, int j, int& i, int unit);

}  // namespace zva::qp
