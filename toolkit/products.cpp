/*
 * Wraps BLAS and LAPACK calls behind size checks. The products pass their sizes through
 * empty_product or their own n tests, so no zero or negative size reaches BLAS, and each leading
 * dimension is the row count of its column-major operand. The inverses first test the triangle
 * LAPACK reads with finite_check, copy A into scratch or into the output, factor the copy and
 * invert it. spd_inverse then mirrors the single computed triangle into a full B.
 */
#include "toolkit/products.h"

#include "toolkit/blas_lapack.h"
#include "toolkit/blocks.h"
#include "toolkit/dense.h"
#include "toolkit/finite.h"

namespace zva::toolkit {

namespace {

// Handles the sizes a BLAS matrix product cannot take (a leading dimension
// below 1 ends the process in BLAS's error handler): an m-by-n result with no
// entries is left alone, an empty inner dimension k gives zeros. Returns
// whether the product is done.
bool empty_product(int m, int n, int k, double* C) {
  // An empty result needs no write; for m = 3, n = 2, k = 0 the 3-by-2 C is zeroed instead of
  // calling dgemm.
  if (m <= 0 || n <= 0) return true;
  if (k > 0) return false;
  matrix_fill(m, n, C, 0.0);
  return true;
}

}  // namespace

void vector_axpy(int n, double* y, const double* x, double alpha) {
  if (n <= 0) return;
  blas::daxpy(n, alpha, x, 1, y, 1);
}

void vector_sum_scaled(int n, double alpha, const double* x, const double* y, double* z) {
  vector_add_vector(n, x, y, z);
  vector_scale(n, z, alpha);
}

void matrix_times_vector(int m, int n, const double* A, const double* x, double* y) {
  // y is the one-column result; n = 0 zeroes it.
  if (empty_product(m, 1, n, y)) return;
  blas::dgemv('N', m, n, 1.0, A, m, x, 1, 0.0, y, 1);
}

void add_matrix_times_vector(int m, int n, const double* A, const double* x, const double* y0,
                             double* y) {
  if (m <= 0) return;
  // y0 is copied before dgemv adds into y with beta = 1, which is why y may be y0; n <= 0 leaves y
  // equal to y0.
  vector_copy(m, y0, y);
  if (n <= 0) return;
  blas::dgemv('N', m, n, 1.0, A, m, x, 1, 1.0, y, 1);
}

void add_transpose_times_vector(int m, int n, const double* A, const double* x, const double* y0,
                                double* y) {
  if (n <= 0) return;
  // The result has n entries, so n bounds the copy and m only the product.
  vector_copy(n, y0, y);
  if (m <= 0) return;
  blas::dgemv('T', m, n, 1.0, A, m, x, 1, 1.0, y, 1);
}

void matrix_times_scaled_vector(int m, int n, const double* A, const double* x, double alpha,
                                double* y, double* w) {
  // alpha is applied to the n entries of x before the product, not to y.
  vector_scale_copy(n, x, alpha, w);
  matrix_times_vector(m, n, A, w, y);
}

void outer_product(int m, int n, const double* x, const double* y, double* C) {
  if (m <= 0 || n <= 0) return;
  // dger adds x y' to C, so C is zeroed first.
  matrix_fill(m, n, C, 0.0);
  blas::dger(m, n, 1.0, x, 1, y, 1, C, m);
}

void matrix_multiply_general(int m, int k, int n, const double* A, const double* B, double* C) {
  if (empty_product(m, n, k, C)) return;
  blas::dgemm('N', 'N', m, n, k, 1.0, A, m, B, k, 0.0, C, m);
}

void times_transpose(int m, int k, int n, const double* A, const double* B, double* C) {
  if (empty_product(m, n, k, C)) return;
  // B is n-by-k, so its leading dimension is n.
  blas::dgemm('N', 'T', m, n, k, 1.0, A, m, B, n, 0.0, C, m);
}

void transpose_times(int k, int m, int n, const double* A, const double* B, double* C) {
  if (empty_product(m, n, k, C)) return;
  // A is k-by-m and B is k-by-n, both with leading dimension k.
  blas::dgemm('T', 'N', m, n, k, 1.0, A, k, B, k, 0.0, C, m);
}

void self_outer(int p, int q, const double* A, double* C) {
  if (empty_product(p, p, q, C)) return;
  // A serves as both operands, each with leading dimension p.
  blas::dgemm('N', 'T', p, p, q, 1.0, A, p, A, p, 0.0, C, p);
}

void congruence(int n, const double* A, const double* B, double* T, double* C) {
  if (n <= 0) return;
  // T := A'B first, then C := T A.
  blas::dgemm('T', 'N', n, n, n, 1.0, A, n, B, n, 0.0, T, n);
  blas::dgemm('N', 'N', n, n, n, 1.0, T, n, A, n, 0.0, C, n);
}

void weighted_gram(int p, int q, const double* A, const double* d, double* T, double* C) {
  if (empty_product(p, p, q, C)) return;
  // Scaling column j of A by d[j] gives T = A diag(d), and then T A' = A diag(d) A'.
  for (int j = 1; j <= q; ++j) {
    for (int i = 1; i <= p; ++i) T[at(p, i, j)] = A[at(p, i, j)] * d[j - 1];
  }
  blas::dgemm('N', 'T', p, p, q, 1.0, T, p, A, p, 0.0, C, p);
}

void times_diagonal(int n, const double* d, const double* A, double* D, double* C) {
  if (n <= 0) return;
  // D is built as a full n-by-n diagonal matrix so the scaling runs as an ordinary dgemm.
  diagonal_matrix(n, d, D);
  blas::dgemm('N', 'N', n, n, n, 1.0, A, n, D, n, 0.0, C, n);
}

void general_inverse(int n, const double* A, int* ipiv, double* work, double* B, int& info) {
  info = 0;
  if (n < 1) return;
  finite_check('A', n, n, A, info);  // DGETRF reads the whole matrix
  if (info != 0) return;
  // dgetrf and dgetri work in place on the copy in B, leaving A unchanged.
  matrix_copy(n, n, A, B);
  lapack::dgetrf(n, n, B, n, ipiv, info);
  // The inverse step tests U's diagonal itself and reports the same singular
  // position, so it runs whatever the factorisation reported.
  lapack::dgetri(n, B, n, ipiv, work, n, info);
}

void spd_inverse(int n, const double* A, double* W, double* B, int& info) {
  info = 0;
  if (n < 1) return;
  finite_check('L', n, n, A, info);  // DPOTRF reads the lower triangle
  if (info != 0) return;
  matrix_copy(n, n, A, W);
  // The factorisation works on W; a failure returns with B unwritten.
  lapack::dpotrf('L', n, W, n, info);
  if (info != 0) return;
  lapack::dpotri('L', n, W, n, info);
  if (info != 0) return;
  // dpotri leaves the inverse in W's lower triangle only; the loop copies that triangle to B and
  // mirrors each off-diagonal entry above the diagonal.
  for (int i = 1; i <= n; ++i) {
    for (int j = i; j <= n; ++j) {
      B[at(n, j, i)] = W[at(n, j, i)];
      if (j != i) B[at(n, i, j)] = W[at(n, j, i)];
    }
  }
}

}  // namespace zva::toolkit
