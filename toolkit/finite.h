// The guard in front of LAPACK: its eigen-solvers can loop for ever on a
// matrix holding a NaN or an infinity (DSYEVR's bisection does), so every
// routine that hands a matrix to LAPACK first refuses one that is not finite.
#pragma once

namespace zva::toolkit {

// Information code of a routine that refused a matrix holding a NaN or an
// infinity before LAPACK saw it (the public header names it
// ZVA_INFO_NOT_FINITE).
inline constexpr int kNotFinite = -9998;

// info := kNotFinite when an entry of the m-by-n column-major A in the part
// that uplo names is a NaN or an infinity, else 0. uplo: 'U' the upper
// triangle (i <= j), 'L' the lower triangle (i >= j), anything else the whole
// matrix. Nothing is read when m < 1 or n < 1.
void finite_check(char uplo, int m, int n, const double* A, int& info);

}  // namespace zva::toolkit
