// Positive-definiteness test, nearest positive semidefinite matrix and the
// lower Cholesky factor of a repaired matrix, on LAPACK's DGEES, the
// eigen-solver of symmetric_eigen.h and DPOTRF. Matrices are column-major of order
// n; every routine works inside the caller's workspace (lengths below, in
// doubles or 32-bit integers) and allocates nothing. An order n < 1 is an
// empty matrix: the routines then set info to 0 and write nothing, so that
// LAPACK's argument checks, which end the process, are never reached. A
// matrix holding a NaN or an infinity in the part LAPACK would read is refused
// first with info = kNotFinite (finite.h): DSYEVR can loop for ever on one.
#pragma once

#include <cstdint>

#include "toolkit/symmetric_eigen.h"

namespace zva::toolkit {

// The smallest real part of an eigenvalue that counts as positive definite.
inline constexpr double kPositiveDefiniteThreshold = double(1e-12f);
// The floor to which the repair raises every eigenvalue.
inline constexpr double kEigenvalueFloor = double(1e-30f);

// Workspace lengths, in elements, measured from the layouts the routines carve.
std::int64_t schur_eigenvalues_work_size(std::int64_t n);
std::int64_t positive_definite_check_work_size(std::int64_t n);
std::int64_t nearest_psd_work_size(std::int64_t n);
std::int64_t psd_cholesky_factor_work_size(std::int64_t n);

// Real parts wr and Schur vectors vs (n-by-n) of the general matrix A. A
// matrix whose largest |entry| lies outside [2^-100, 2^100] is scaled by a
// power of two for DGEES (whose iteration fails to converge on some such
// matrices) and its eigenvalues scaled back; others go to DGEES unchanged.
// bwork: n logicals handed to DGEES and not used. work: n*n copy of A, 5n DGEES
// work, then n imaginary parts (n*n + 6n in all). info: DGEES's INFO.
void schur_eigenvalues(int n, const double* A, int* bwork, double* work, double* wr, double* vs,
                       int& info);

// info := 1 when the smallest real part of an eigenvalue of A is below
// kPositiveDefiniteThreshold, DGEES's INFO when that fails, else 0.
// work: 2n*n + 7n doubles; bwork: n logicals. A symmetric A that the
// Cholesky proof below settles gets 0 without DGEES; every other goes to
// positive_definite_by_schur.
void positive_definite_check(int n, const double* A, int* bwork, double* work, int& info);

// The two ways positive_definite_check decides, apart.
// True when A is symmetric, its largest |entry| lies within [2^-100, 2^100],
// and A - s I has a Cholesky factor (DPOTRF), with s the threshold plus a
// margin above the rounding of DPOTRF and DGEES: then DGEES would find every
// real part at or above the threshold. False says nothing. work: n*n.
bool positive_definite_by_cholesky(int n, const double* A, double* work);
// The decision from the real Schur form (DGEES), as positive_definite_check
// describes it, for any finite A. Same workspaces as positive_definite_check.
void positive_definite_by_schur(int n, const double* A, int* bwork, double* work, int& info);

// True when every eigenvalue of the symmetric matrix whose upper triangle is
// A's exceeds `floor`, proved by a Cholesky factorisation of A - floor I scaled
// by powers of two to a diagonal near 1, so that graded matrices (variances
// spread over many orders) are settled as well as ordinary ones. False says
// nothing: the repair below then decides. Such a matrix is its own nearest
// positive semidefinite matrix with that floor. work: n*n.
bool above_floor_by_cholesky(int n, const double* A, double floor, double* work);

// B := (A + A') / 2; B must not be A.
void symmetric_part(int n, const double* A, double* B);
// AP := the packed upper triangle of (A + A') / 2.
void symmetric_part_packed(int n, const double* A, double* AP);
// A := (A + A') / 2 in place.
void symmetrize_in_place(int n, double* A);

// BP := the nearest positive semidefinite matrix of the packed symmetric AP,
// eigenvalues raised to kEigenvalueFloor. info: 0, or symmetric_eigen's
// negative code (kNotFinite, kEigenNotConverged), which leaves BP untouched.
// iwork: 12n; work: 2n*n + n + symmetric_eigen's.
void nearest_psd_packed(int n, const double* AP, int* iwork, double* work, double* BP, int& info);
// The same in full storage with the given floor.
void nearest_psd(int n, const double* A, double floor, int* iwork, double* work, double* B,
                 int& info);

// L := the lower Cholesky factor of A, zeros above the diagonal; info: DPOTRF's
// INFO, L unwritten unless it is 0. work: n*n.
void cholesky_lower(int n, const double* A, double* work, double* L, int& info);

// L := the lower Cholesky factor of the nearest positive semidefinite matrix of
// S (upper triangle read). A matrix that above_floor_by_cholesky proves above
// kEigenvalueFloor is that matrix itself and is factored as it is; any other
// is repaired first. info: 0; the repair's negative code; DPOTRF's positive
// one. A nonzero info leaves L unwritten. iwork: 12n; work: n*n +
// nearest_psd's.
void psd_cholesky_factor(int n, const double* S, int* iwork, double* work, double* L, int& info);

}  // namespace zva::toolkit
