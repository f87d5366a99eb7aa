// Nearest positive semidefinite matrix under linear constraints, and the
// nearest correlation matrix, by semidefinite least squares.
//
// Both models minimise the Lagrangian dual of the problem over the constraint
// multipliers with the bound-constrained quasi-Newton solver; every evaluation
// projects one packed symmetric matrix onto the positive semidefinite cone. The
// result is the projection at the multipliers where the solver stopped.
//
// Units: the general model solves in units of a power of two 2^e, e the
// exponent of the largest of sigma and the entries of C's upper triangle (of
// the bounds b, l, u when those are all 0), into which C, b, l, u, sigma and
// tol are taken exactly and from which X comes back. The same problem with
// C, b, l, u, sigma and tol scaled by 2^k then ends with the same status and
// X scaled by 2^k, bit for bit, wherever no entry turns subnormal or
// overflows; the absolute figures below (the shift thresholds, the
// projection's floor of 1e-30, the solver's own constants) hold for data of
// unit size and are relative to 2^e elsewhere. The nearest correlation has
// unit diagonal already and solves as it is.
//
// What `tol` guarantees: it is handed to the solver (in the units) as its
// absolute precision per multiplier, and the solver stops when the
// root-mean-square of the free dual gradient is below (number of multipliers)
// x tol. The dual gradient is the vector of constraint residuals of the
// projected matrix, so the residuals of the result are bounded by that figure,
// not by tol itself: for the nearest correlation matrix of order n,
// |X_ii - 1| is at most about n^1.5 x tol times (1 - s). The general model
// checks its constraints afterwards, each against its own size (below), so the
// check means the same at every scale of the data while tol, an absolute
// figure, does not: for the solver's stop to pass the check, tol must lie
// below about 1e-5 x (the smallest constraint's size) / h^1.5 for h
// multipliers. With a larger tol the solver may stop before reaching small
// data, which the check then refuses (-1109, -1110).
//
// A target that already meets every demand is the answer and is given back as
// it is, bit for bit (only its upper triangle read): its eigenvalues less
// sigma (for the correlation model, those of its transform) proved above the
// projection's floor by a scaled Cholesky factorisation, and the solver's own
// stopping test met at its start: the root-mean-square of the equality
// residuals and of the shortfalls of the inequality sides it misses or meets
// exactly within h x tol. A projection rebuilt
// from eigenvectors would move every entry by about n eps |C|, which swamps
// the small variances of a graded covariance.
//
// Matrices are column-major of order n; symmetric matrices of the dual work are
// packed (upper triangle, column by column, L = n(n+1)/2 doubles). Nothing here
// allocates, prints or keeps state.
#pragma once

#include <cstdint>

#include "toolkit/finite.h"

namespace zva::analytics {

// Information codes of the two models besides the solver's n2qn1 codes
// (-1101, -1102, -1103, -1107, -1108 failures; 1104, 1105, 1106 limits) and a
// negative status of the final projection.
// A constraint of the result misses by more than its allowance (see
// sdls_check_equalities); for the correlation model, some |X_ii - 1| outside
// the bound of its ending.
inline constexpr int kSdlsEqualityResidual = -1109;
inline constexpr int kSdlsInequalityResidual = -1110;
// Data that is not finite, refused before any eigen-decomposition (the public
// header's ZVA_INFO_NOT_FINITE): a non-finite tol, s or sigma, a non-finite
// entry of C (upper triangle), A, b, B, l or u, data that overflows when the
// floor is taken out, or a dual combination that overflows at the final
// multipliers; also a result holding a non-finite entry. X is then all zeros.
inline constexpr int kSdlsNotFinite = toolkit::kNotFinite;
// The eigenvalue floor s of the correlation model lies outside [0, 1 - 1e-15].
inline constexpr int kSdlsCorrFloorOutOfRange = -2001;

// The relative tolerance of the final constraint checks: 1e-5 in single
// precision of each constraint's size (the absolute tolerance of |X_ii - 1| in
// the correlation model).
inline constexpr double kSdlsResidualTolerance = double(1e-5f);

// ---------------------------------------------------------------------------
// The general model: X nearest to C with <A_i, X> = b_i (i = 1..m),
// l_k <= <B_k, X> <= u_k (k = 1..p) and X - sigma I positive semidefinite.
// A and B hold m and p matrices of order n one after the other (n*n doubles
// each). X is written in full on every path.

void sdls_workspace_size(int n, int m, int p, std::int64_t& liw, std::int64_t& lrw);
void sdls_solve(int n, const double* C, int m, const double* A, const double* b, int p,
                const double* B, const double* l, const double* u, double tol, double sigma,
                int* iw, double* rw, double* X, int& info);
void sdls_equality_solve(int n, const double* C, int m, const double* A, const double* b,
                         double tol, double sigma, int* iw, double* rw, double* X, int& info);
void sdls_inequality_solve(int n, const double* C, int m, const double* A, const double* b, int p,
                           const double* B, const double* l, const double* u, double tol,
                           double sigma, int* iw, double* rw, double* X, int& info);

// Dual solves on the packed data. iw and rw are the model's integer workspace
// and its dual area.
void sdls_equality_dual(int n, const double* CP, int m, const double* AP, const double* bs,
                        double tol, int* iw, double* rw, double* XP, int& info);
void sdls_inequality_dual(int n, const double* CP, int m, const double* AP, const double* bs, int p,
                          const double* BP, const double* ls, const double* us, double tol, int* iw,
                          double* rw, double* XP, int& info);

// Dual function f and gradient g (the constraint residuals of the projection)
// at the multipliers y; the problem data come through sim_ints and sim_reals.
// When the projection fails (for example on an overflowing combination) the
// point is refused: indic := -1, so that the line search shortens the step.
void sdls_dual_simulator(int& indic, void (*printer)(char*, const char*), int m, const double* y,
                         double& f, double* g, int* sim_ints, double* sim_reals);
void sdls_ineq_dual_simulator(int& indic, void (*printer)(char*, const char*), int h,
                              const double* y, double& f, double* g, int* sim_ints,
                              double* sim_reals);

// XP := the projection of CP + sum_i y_i AP_i (+ sum_k (y_{m+k} - y_{m+p+k}) BP_k).
// work: L + nearest_psd_work_size(n) doubles (the sum, then the projection's work);
// iwork: 12n. A sum holding a non-finite entry is not projected:
// info := kSdlsNotFinite and XP is left untouched.
void sdls_primal_from_dual(int n, const double* CP, int m, const double* AP, const double* y,
                           int* iwork, double* work, double* XP, int& info);
void sdls_ineq_primal_from_dual(int n, const double* CP, int m, const double* AP, int p,
                                const double* BP, const double* y, int* iwork, double* work,
                                double* XP, int& info);
void sdls_dual_combination(int m, int n, const double* y, const double* AP, double* S);
void sdls_ineq_dual_combination(int m, int p, int n, const double* y, const double* AP,
                                const double* BP, double* S);
// v_k := <XP, MP_k> for the `count` packed matrices MP_k stored one after the other.
void packed_inner_products(int count, int n, const double* XP, const double* MP, double* v);

// Residual checks of the result with the caller's matrices (W: n doubles of
// scratch). <M, X>, the elementwise sum of M_ij X_ij (trace(M X) for the
// symmetric X), may miss its bound by
//   kSdlsResidualTolerance x max(|bound|, sum_ij |M_ij| sqrt(|X_ii X_jj|))
//   + 16 n eps |M|_F |X|_F.
// The size sum_ij |M_ij| sqrt(|X_ii X_jj|) bounds |<M, X>| for a positive
// semidefinite X: 1 for X_ii = 1, sqrt(X_ii X_jj) for a constraint on X_ij
// (0 or not), so a covariance is judged against its own assets' variances;
// the second term is the rounding of the eigen-decompositions behind X,
// negligible beside the first unless the constraint's size lies far below the
// matrix's. Both scale with C, b, l, u and X together. An inequality's lower
// and upper sides are judged each with its own bound. A NaN fails.
void sdls_check_equalities(int n, const double* X, int m, const double* A, const double* b,
                           double* W, int& info);
void sdls_check_inequalities(int n, const double* X, int p, const double* B, const double* l,
                             const double* u, double* W, int& info);
void sdls_check_constraints(int n, const double* X, int m, const double* A, const double* b, int p,
                            const double* B, const double* l, const double* u, double* W,
                            int& info);

// Constraint lists from an entry pattern P (n x n codes, column-major): the
// lower triangle is scanned row by row (j = 1..n, k = 1..j), and every
// constraint is a matrix of order n with a single 1 at (j, k), written one
// after the other. Capacities: A and b take at most `a_capacity` constraints,
// B, lo and up at most `b_capacity`. info := 0, or -2 when the pattern asks for
// more constraints than a capacity allows (then nothing is written and the
// counts give the numbers the pattern asks for).
//   pattern_constraints: code 1 equality b := V1(j, k); 2 equality b := V2(j, k);
//   3 inequality [V1 - V2, V1 + V2]; 4 inequality [V3, V2]; other codes nothing.
void pattern_constraints(int n, const double* V1, const int* P, const double* V2, const double* V3,
                         int& meq, double* A, double* b, int a_capacity, int& mineq, double* B,
                         double* lo, double* up, int b_capacity, int& info);
//   pattern_equality_constraints: code 1 b := V1(j, k); 2 b := V2(j, k); every
//   other code creates nothing.
void pattern_equality_constraints(int n, const double* V1, const int* P, const double* V2, int& meq,
                                  double* A, double* b, int a_capacity, int& info);

// ---------------------------------------------------------------------------
// The nearest correlation matrix X to C (unit diagonal, X - s I positive
// semidefinite), 0 <= s <= 1 - 1e-15. Only the upper triangle of C is read,
// and its diagonal is replaced by 1 (it adds only a constant to the distance).
// X is written in full unless s, tol or C is refused. Order 1 gives X = [1].
// A correlation matrix (C with a unit diagonal) whose eigenvalues lie above
// s + (1 - s) 1e-30, proved as for the general model, is returned as it is.
// After a limit (1104, 1105, 1106) X is checked: |X_ii - 1| above 1e-5 (single
// precision) gives kSdlsEqualityResidual, X kept. After the solver's success
// the same holds for |X_ii - 1| above the larger of 1e-5 and the stopping
// test's n^1.5 tol (1 - s).

void sdls_corr_workspace_size(int n, std::int64_t& liw, std::int64_t& lrw);
void sdls_corr_solve(int n, const double* C, double tol, double s, int* iw, double* rw, double* X,
                     int& info);
// The same, also giving the solver's iteration and evaluation counts (0 when
// no solver ran).
void sdls_corr_solve_counted(int n, const double* C, double tol, double s, int* iw, double* rw,
                             double* X, int& info, int& iter, int& nsim);
void corr_dual_simulator(int& indic, void (*printer)(char*, const char*), int n, const double* y,
                         double& f, double* g, int* sim_ints, double* sim_reals);
// XP := the projection of CP + Diag(y); work: L + nearest_psd_work_size(n); iwork: 12n.
void corr_primal_from_dual(int n, const double* CP, const double* y, int* iwork, double* work,
                           double* XP, int& info);

}  // namespace zva::analytics
