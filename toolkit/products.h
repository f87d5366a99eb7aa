// Vector updates, matrix-vector and matrix-matrix products through BLAS, and
// the inverses of a general and of a symmetric positive definite matrix
// through LAPACK.
//
// Matrices are column-major with the row count as leading dimension. A size
// of 0 or less never reaches BLAS or LAPACK: an output with no entries is not
// written, and a product over an empty inner dimension is zero (or the added
// vector alone).
#pragma once

namespace zva::toolkit {

// Vector updates and matrix-vector products.
void vector_axpy(int n, double* y, const double* x, double alpha);  // y := y + alpha x
// z := alpha (x + y); z may be y, not x.
void vector_sum_scaled(int n, double alpha, const double* x, const double* y, double* z);
void matrix_times_vector(int m, int n, const double* A, const double* x, double* y);  // y := A x
// y := y0 + A x (y0 and y of m entries); y may be y0.
void add_matrix_times_vector(int m, int n, const double* A, const double* x, const double* y0,
                             double* y);
// y := y0 + A'x (y0 and y of n entries); y may be y0.
void add_transpose_times_vector(int m, int n, const double* A, const double* x, const double* y0,
                                double* y);
// y := A (alpha x) through the scratch w of n entries; w may be x, which is
// then left scaled.
void matrix_times_scaled_vector(int m, int n, const double* A, const double* x, double alpha,
                                double* y, double* w);
void outer_product(int m, int n, const double* x, const double* y, double* C);  // C := x y'

// Matrix-matrix products; C is never an input.
void matrix_multiply_general(int m, int k, int n, const double* A, const double* B, double* C);
void times_transpose(int m, int k, int n, const double* A, const double* B, double* C);  // A B'
void transpose_times(int k, int m, int n, const double* A, const double* B, double* C);  // A'B
void self_outer(int p, int q, const double* A, double* C);  // C (p-by-p) := A A'
// C := A'B A through the n-by-n scratch T.
void congruence(int n, const double* A, const double* B, double* T, double* C);
// C (p-by-p) := A diag(d) A' through the p-by-q scratch T.
void weighted_gram(int p, int q, const double* A, const double* d, double* T, double* C);
// C := A diag(d) through the n-by-n scratch D.
void times_diagonal(int n, const double* d, const double* A, double* D, double* C);

// Inverses; A is unchanged, info is LAPACK's (0 success, i > 0 singular or not
// positive definite at step i). For n < 1 nothing is written and info is 0.
// general_inverse: LU with the scratch ipiv (n) and work (n); on a singular A,
// B holds the LU factors, not an inverse. An A holding a NaN or an infinity
// is refused with info = kNotFinite (finite.h) and B is not written.
void general_inverse(int n, const double* A, int* ipiv, double* work, double* B, int& info);
// spd_inverse: Cholesky with the n-by-n scratch W; B, full and symmetric, is
// written only on success. A NaN or an infinity in the lower triangle of A is
// refused with info = kNotFinite.
void spd_inverse(int n, const double* A, double* W, double* B, int& info);

}  // namespace zva::toolkit
