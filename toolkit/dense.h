// Dense column-major matrices and vectors: fills, copies, scalings, sums,
// products through BLAS, and index, row and block copies.
//
// A matrix is an m-by-n array of doubles, column-major, element (i, j) (1-based)
// at offset (i-1) + (j-1)*m. Dimensions are 32-bit; loops index with 64-bit
// offsets. Nothing here allocates, prints or keeps state.
#pragma once

#include <cstdint>

namespace zva::toolkit {

// Zero-based offset of the 1-based element (i, j) of a matrix with `rows` rows.
inline std::int64_t at(int rows, int i, int j) {
  return static_cast<std::int64_t>(i - 1) + static_cast<std::int64_t>(j - 1) * rows;
}

// Fills, copies and triangles.
void matrix_fill(int m, int n, double* A, double c);
void vector_fill(int n, double* x, double c);
void scaled_identity(int n, double* A, double c);
void matrix_copy(int m, int n, const double* A, double* B);
void vector_copy(int n, const double* x, double* y);
void lower_triangle(int n, const double* A, double* L);

// Scaling and elementwise operations.
void matrix_scale(int m, int n, double* A, double alpha);
void vector_scale(int n, double* x, double alpha);
void matrix_scale_copy(int m, int n, const double* A, double alpha, double* B);
void vector_scale_copy(int n, const double* x, double alpha, double* y);
void matrix_add(int m, int n, const double* A, const double* B, double* C);
void add_to_diagonal(int n, const double* A, double x, double* B);
void vector_add_vector(int n, const double* x, const double* y, double* z);
void vector_subtract_vector(int n, const double* x, const double* y, double* z);
void vector_add_scaled(int n, const double* x, const double* y, double alpha, double* z);
void vector_add_scalar(int n, const double* x, double a, double* z);

// Reductions.
void vector_min(int n, const double* x, double& xmin);
void vector_mean(int n, const double* x, double& mean);
void column_means(int m, int n, const double* A, double* mean);
void matrix_trace(int n, const double* A, double& t);
void vector_dot(int n, const double* x, const double* y, double& s);
void quadratic_form(int n, const double* Q, const double* w, double& s);

// Products through BLAS.
void transpose_times_vector(int m, int n, const double* A, const double* x, double* y);
void lower_times_vector(int n, const double* L, const double* x, double* y);
void outer_product_self(int n, const double* x, double* C);
void matrix_multiply_square(int n, const double* A, const double* B, double* C);
void gram(int m, int n, const double* X, double* C);
// C := X'X as `gram`, at half the cost: DSYRK forms the upper triangle, which is
// mirrored to the lower. Each entry is the same sum in the same order as DGEMM
// forms it, so with the reference BLAS the result is identical to `gram`.
void gram_symmetric(int m, int n, const double* X, double* C);
// C := X'X - a s s' for the n-vector s: the upper triangle of `gram_symmetric`
// less (a s_i) s_j, mirrored, so that C is exactly symmetric.
void gram_symmetric_less_outer(int m, int n, const double* X, double a, const double* s, double* C);
void eigen_rebuild(int n, const double* V, const double* d, double* T, double* C);

// Index, row and block operations; info 0 or -2 (index out of range).
void submatrix_scatter(int n, const double* S, int k, const int* idx, double* A, int& info);
void matrix_copy_block(int m, int n, int ma, int na, const double* A, int ra, int ca, int mb,
                       int nb, double* B, int rb, int cb, int& info);
void matrix_set_row(int m, int n, double* A, const double* x, int k, int& info);

}  // namespace zva::toolkit
