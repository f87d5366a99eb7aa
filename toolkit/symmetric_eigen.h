// Eigenvalues and eigenvectors of a symmetric matrix on LAPACK's DSYEVR, with
// DSYEVD and DSYEV behind it, and the check every decomposition passes before
// it is used. Matrices are column-major of order n; the routines work inside
// the caller's workspace (lengths below, in doubles or 32-bit integers) and
// allocate nothing. An order n < 1 is an empty matrix: nothing is written and
// info is 0. A matrix holding a NaN or an infinity in its upper triangle is
// refused first with info = kNotFinite (finite.h): DSYEVR can loop for ever on
// one.
#pragma once

#include <cstdint>

namespace zva::toolkit {

// Information code of an eigen-decomposition that LAPACK could not bring to
// convergence by any of the ways symmetric_eigen tries (the public header
// names it ZVA_INFO_EIGEN_NOT_CONVERGED).
inline constexpr int kEigenNotConverged = -9997;

// The check of an eigen-decomposition A Z = Z diag(w): with X the
// kEigenProbeCount fixed probe vectors (n x kEigenProbeCount, entries in
// [-1, 1)), the orthogonality ratio |Z'Z X - X|_F / (n eps |X|_F) and the
// residual ratio |A Z X - Z diag(w) X|_F / (n |A|_1 eps |X|_F), both scaled as
// LAPACK's tests of the eigen-solvers scale |Z'Z - I| and |A Z - Z diag(w)|,
// must be at most kEigenCheckThreshold. Decompositions of dense random
// matrices give ratios below 2, DSYEVR's of sparse correlation matrices up to
// about 6 short of its fault (1e6 and beyond); at 10, a projection whose
// eigenvalues are raised to the floor keeps them within about
// 11 n eps (|X|_F + |A|_F) of it (measured on 100,000 matrices of tiny norm).
inline constexpr int kEigenProbeCount = 4;
inline constexpr double kEigenCheckThreshold = 10.0;

// Matrices whose largest |entry| lies within [2^-100, 2^100] are ordinary:
// they go to LAPACK as they are, so their results do not change by a bit.
// Others are scaled by a power of two first (exactly), since the drivers' own
// scaling leaves some of them unconverged (DGEES: about 1 in 10,000 random
// symmetric matrices of order 2 to 6 with entries between 1e-308 and 1e308;
// one is the 3 x 3 with a zero diagonal, 1e77 in a corner and 1e-199 and
// 1e-246 beside it; none of a million once scaled).
inline constexpr int kOrdinaryExponentLimit = 100;
bool ordinary_magnitude(double largest);
// The power-of-two shift that brings a matrix whose largest |entry| is
// `largest` (finite) to a largest entry in [0.5, 1), or 0 when that entry is
// ordinary (or 0).
int shift_to_scale(double largest);
// copy := the n x n matrix A scaled by 2^shift (exactly; a plain copy when
// shift is 0).
void scaled_copy(int n, const double* A, int shift, double* copy);

// Workspace lengths, in elements, measured from the layout symmetric_eigen
// carves.
std::int64_t symmetric_eigen_work_size(std::int64_t n);
std::int64_t symmetric_eigen_iwork_size(std::int64_t n);

// Whether DSYEVD's work length for order n, 1 + 6n + 2n^2, fits LAPACK's
// 32-bit LWORK: up to n = 32,766. At larger orders DSYEVD is not tried (a
// truncated LWORK would make LAPACK stop the process); DSYEVR and DSYEV are.
bool divide_conquer_fits(std::int64_t n);

// Eigenvalues w (ascending) and orthonormal eigenvectors Z of the symmetric A;
// only the upper triangle of A is read. The drivers work on a copy scaled by a
// power of two when A is not ordinary, and every decomposition they return
// passes the check above before it is taken. An ordinary copy goes to DSYEVR;
// when DSYEVR fails or its result fails the check, DSYEVD takes a fresh copy,
// then DSYEV. A copy that still holds a nonzero entry below 2^-500 times its
// largest goes to DSYEV instead (DSYEVR can loop for ever on such a matrix;
// DSYEV's sweeps are bounded); when that fails, the copy without those entries
// goes to DSYEVR, then to DSYEV. info: 0; kNotFinite (nothing written);
// kEigenNotConverged when no way passed (w and Z hold nothing usable). Never
// positive. iwork: 12n; work: n*n plus the larger of 26n and 2n*n + 6n + 1.
void symmetric_eigen(int n, const double* A, int* iwork, double* work, double* w, double* Z,
                     int& info);

// The two ratios of the check above for the decomposition (w, Z) of A scaled
// by 2^shift (the upper triangle of A is read). work: eigen_check_work_size(n).
std::int64_t eigen_check_work_size(std::int64_t n);
void eigen_check_ratios(int n, const double* A, int shift, const double* w, const double* Z,
                        double* work, double& orthogonality, double& residual);
// True when both ratios are at most kEigenCheckThreshold (a NaN fails).
bool eigen_decomposition_passes(int n, const double* A, int shift, const double* w, const double* Z,
                                double* work);

}  // namespace zva::toolkit
