/*
 * Elementwise and BLAS-backed operations on column-major matrices and vectors laid out as dense.h
 * describes. Whole-array copies and scalings hand the contiguous storage to BLAS level 1 as a
 * single vector. Vector sums run through BLAS level 1 a vector at a time, while matrix fills and
 * sums are plain loops. The products call dgemv, dtrmv, dger, dgemm and dsyrk through the blas
 * wrappers, each guarded so that BLAS never sees a dimension below 1. The two symmetric Gram
 * routines have dsyrk form only the upper triangle and then mirror it. Index, row and block
 * routines check positions, report through info and do not call BLAS.
 */
#include "toolkit/dense.h"

#include "toolkit/blas_lapack.h"

namespace zva::toolkit {

namespace {

// Element count of an m-by-n matrix as the 32-bit length handed to BLAS; every
// matrix of the library holds fewer than 2^31 entries. A dimension below 1
// means an empty matrix (two negative sizes must not multiply to a count).
int element_count(int m, int n) {
  if (m <= 0 || n <= 0) return 0;
  return static_cast<int>(static_cast<std::int64_t>(m) * static_cast<std::int64_t>(n));
}

// Does not clamp negatives; its callers test m and n before using it.
std::int64_t count64(int m, int n) {
  return static_cast<std::int64_t>(m) * static_cast<std::int64_t>(n);
}

}  // namespace

void matrix_fill(int m, int n, double* A, double c) {
  if (m <= 0 || n <= 0) return;
  const std::int64_t count = count64(m, n);
  for (std::int64_t k = 0; k < count; ++k) A[k] = c;
}

void vector_fill(int n, double* x, double c) {
  for (int i = 0; i < n; ++i) x[i] = c;
}

void scaled_identity(int n, double* A, double c) {
  if (n <= 0) return;
  // Off-diagonal zeros are stored, so nothing A held before survives.
  matrix_fill(n, n, A, 0.0);
  for (int i = 1; i <= n; ++i) A[at(n, i, i)] = c;
}

void matrix_copy(int m, int n, const double* A, double* B) {
  const int count = element_count(m, n);
  // When A and B are the same array, the copy would change nothing and is skipped.
  if (count <= 0 || A == B) return;
  blas::dcopy(count, A, 1, B, 1);
}

void vector_copy(int n, const double* x, double* y) {
  if (n <= 0 || x == y) return;
  blas::dcopy(n, x, 1, y, 1);
}

void lower_triangle(int n, const double* A, double* L) {
  for (int j = 1; j <= n; ++j) {
    // Entries above the diagonal are stored as zeros rather than left as they were.
    for (int i = 1; i < j; ++i) L[at(n, i, j)] = 0.0;
    for (int i = j; i <= n; ++i) L[at(n, i, j)] = A[at(n, i, j)];
  }
}

void matrix_scale(int m, int n, double* A, double alpha) {
  const int count = element_count(m, n);
  if (count <= 0) return;
  blas::dscal(count, alpha, A, 1);
}

void vector_scale(int n, double* x, double alpha) {
  if (n <= 0) return;
  blas::dscal(n, alpha, x, 1);
}

void matrix_scale_copy(int m, int n, const double* A, double alpha, double* B) {
  const int count = element_count(m, n);
  if (count <= 0) return;
  // When A and B are the same array, scaling in place gives the same result without the copy.
  if (A != B) blas::dcopy(count, A, 1, B, 1);
  blas::dscal(count, alpha, B, 1);
}

void vector_scale_copy(int n, const double* x, double alpha, double* y) {
  if (n <= 0) return;
  if (x != y) blas::dcopy(n, x, 1, y, 1);
  blas::dscal(n, alpha, y, 1);
}

void matrix_add(int m, int n, const double* A, const double* B, double* C) {
  if (m <= 0 || n <= 0) return;
  const std::int64_t count = count64(m, n);
  for (std::int64_t k = 0; k < count; ++k) C[k] = A[k] + B[k];
}

void add_to_diagonal(int n, const double* A, double x, double* B) {
  if (n <= 0) return;
  matrix_copy(n, n, A, B);
  for (int i = 1; i <= n; ++i) B[at(n, i, i)] += x;
}

void vector_add_vector(int n, const double* x, const double* y, double* z) {
  if (n <= 0) return;
  // Forms z := y, then z += x; the copy is skipped when y already is z.
  if (y != z) blas::dcopy(n, y, 1, z, 1);
  blas::daxpy(n, 1.0, x, 1, z, 1);
}

void vector_subtract_vector(int n, const double* x, const double* y, double* z) {
  if (n <= 0) return;
  if (x != z) blas::dcopy(n, x, 1, z, 1);
  // Forms z := x, then z -= y through daxpy with alpha -1.
  blas::daxpy(n, -1.0, y, 1, z, 1);
}

void vector_add_scaled(int n, const double* x, const double* y, double alpha, double* z) {
  if (n <= 0) return;
  if (x != z) blas::dcopy(n, x, 1, z, 1);
  blas::daxpy(n, alpha, y, 1, z, 1);
}

void vector_add_scalar(int n, const double* x, double a, double* z) {
  // n <= 0 runs no iterations, so z is untouched.
  for (int i = 0; i < n; ++i) z[i] = x[i] + a;
}

void vector_min(int n, const double* x, double& xmin) {
  if (n < 1) return;  // nothing to read; xmin is left as it stands
  double running = x[0];
  for (int i = 1; i < n; ++i) {
    if (running > x[i]) running = x[i];
  }
  xmin = running;
}

void vector_mean(int n, const double* x, double& mean) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += x[i];
  // With n = 0 the sum stays 0 and the division gives NaN.
  mean = sum / static_cast<double>(n);
}

void column_means(int m, int n, const double* A, double* mean) {
  for (int j = 1; j <= n; ++j) {
    const double* column = A + at(m, 1, j);
    double sum = 0.0;
    for (int i = 0; i < m; ++i) sum += column[i];
    // With m = 0 each column's mean is 0/0, a NaN.
    mean[j - 1] = sum / static_cast<double>(m);
  }
}

void matrix_trace(int n, const double* A, double& t) {
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += A[at(n, i, i)];
  t = sum;
}

void vector_dot(int n, const double* x, const double* y, double& s) {
  // An empty dot product is 0 without calling BLAS.
  s = n > 0 ? blas::ddot(n, x, 1, y, 1) : 0.0;
}

void quadratic_form(int n, const double* Q, const double* w, double& s) {
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) {
    double t = 0.0;
    // t is row i of Q times w, so s = w'Qw without assuming Q symmetric: Q = [[1,2],[0,1]], w =
    // (1,1) gives 3 + 1 = 4.
    for (int j = 1; j <= n; ++j) t += Q[at(n, i, j)] * w[j - 1];
    sum += w[i - 1] * t;
  }
  s = sum;
}

// The BLAS-backed routines return before BLAS when a dimension is below 1: BLAS
// rejects a leading dimension of 0 through an error handler that ends the process.
void transpose_times_vector(int m, int n, const double* A, const double* x, double* y) {
  if (n < 1) return;
  if (m < 1) {
    vector_fill(n, y, 0.0);  // the empty sums
    return;
  }
  // Leading dimension m; beta 0 makes y output only.
  blas::dgemv('T', m, n, 1.0, A, m, x, 1, 0.0, y, 1);
}

void lower_times_vector(int n, const double* L, const double* x, double* y) {
  if (n < 1) return;
  vector_copy(n, x, y);
  // dtrmv works in place, so x is first copied into y; 'N' for diag uses L's stored diagonal and
  // its strict upper triangle is not read.
  blas::dtrmv('L', 'N', 'N', n, L, n, y, 1);
}

void outer_product_self(int n, const double* x, double* C) {
  if (n < 1) return;
  matrix_fill(n, n, C, 0.0);
  // dger adds x x' to C, which is why C was zeroed first.
  blas::dger(n, n, 1.0, x, 1, x, 1, C, n);
}

void matrix_multiply_square(int n, const double* A, const double* B, double* C) {
  if (n < 1) return;
  // beta 0, so C is output only.
  blas::dgemm('N', 'N', n, n, n, 1.0, A, n, B, n, 0.0, C, n);
}

void gram(int m, int n, const double* X, double* C) {
  if (n < 1) return;
  if (m < 1) {
    matrix_fill(n, n, C, 0.0);  // no observation: the empty sums
    return;
  }
  // Both operands are X with leading dimension m; C is n-by-n.
  blas::dgemm('T', 'N', n, n, m, 1.0, X, m, X, m, 0.0, C, n);
}

namespace {

// The upper triangle of X'X into C by DSYRK (n >= 1); the empty sums when m < 1.
void gram_upper(int m, int n, const double* X, double* C) {
  if (m < 1) {
    matrix_fill(n, n, C, 0.0);
    return;
  }
  // dsyrk writes only the upper triangle; the lower triangle is left for the caller to fill.
  blas::dsyrk('U', 'T', n, m, 1.0, X, m, 0.0, C, n);
}

void mirror_upper(int n, double* C) {
  for (int j = 1; j <= n; ++j) {
    // Copies C(j,i) above the diagonal into C(i,j) below it, column by column.
    for (int i = j + 1; i <= n; ++i) C[at(n, i, j)] = C[at(n, j, i)];
  }
}

}  // namespace

void gram_symmetric(int m, int n, const double* X, double* C) {
  if (n < 1) return;
  gram_upper(m, n, X, C);
  mirror_upper(n, C);
}

void gram_symmetric_less_outer(int m, int n, const double* X, double a, const double* s,
                               double* C) {
  if (n < 1) return;
  gram_upper(m, n, X, C);
  for (int j = 1; j <= n; ++j) {
    double* const column = C + at(n, 1, j);
    const double sj = s[j - 1];
    for (int i = 0; i < j; ++i) {
      // column[i] is C(i+1, j); the product is grouped as (a s_i) s_j, and when i+1 = j the
      // mirrored write lands on the diagonal itself.
      column[i] -= (a * s[i]) * sj;
      C[at(n, j, i + 1)] = column[i];
    }
  }
}

void eigen_rebuild(int n, const double* V, const double* d, double* T, double* C) {
  if (n < 1) return;
  for (int j = 1; j <= n; ++j) {
    // T := V diag(d) by scaling column j of V by d_j; T is caller-provided n-by-n scratch.
    for (int i = 1; i <= n; ++i) T[at(n, i, j)] = V[at(n, i, j)] * d[j - 1];
  }
  // C := T V' = V diag(d) V'.
  blas::dgemm('N', 'T', n, n, n, 1.0, T, n, V, n, 0.0, C, n);
}

void submatrix_scatter(int n, const double* S, int k, const int* idx, double* A, int& info) {
  if (k < n) {
    info = -2;
    return;
  }
  for (int i = 1; i <= n; ++i) {
    if (idx[i - 1] > k) {
      info = -2;
      return;
    }
    for (int j = 1; j <= n; ++j) {
      if (idx[j - 1] > k) {
        info = -2;
        return;
      }
      // The inverse placement of submatrix_gather; a repeated index keeps the value written last
      // in this loop order.
      A[at(k, idx[j - 1], idx[i - 1])] = S[at(n, j, i)];
    }
  }
  info = 0;
}

void matrix_copy_block(int m, int n, int ma, int na, const double* A, int ra, int ca, int mb,
                       int nb, double* B, int rb, int cb, int& info) {
  // Bounds formed in 64 bits so that a large start position cannot wrap.
  auto past = [](int extent, int start, int count) {
    // Extent 5, start 4, count 2 ends at 5 and is accepted; count 3 ends at 6 and is rejected.
    return static_cast<std::int64_t>(extent) < static_cast<std::int64_t>(start) + count - 1;
  };
  // All four ranges are checked before any write, so a rejected call leaves B untouched; m or n of
  // 0 copies nothing.
  if (past(ma, ra, m) || past(na, ca, n) || past(mb, rb, m) || past(nb, cb, n)) {
    info = -2;
    return;
  }
  info = 0;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= m; ++i) {
      B[at(mb, rb + i - 1, cb + j - 1)] = A[at(ma, ra + i - 1, ca + j - 1)];
    }
  }
}

void matrix_set_row(int m, int n, double* A, const double* x, int k, int& info) {
  if (k < 1 || k > m) {
    info = -2;
    return;
  }
  info = 0;
  // Entries of row k are m apart, so x is scattered one entry per column.
  for (int j = 1; j <= n; ++j) A[at(m, k, j)] = x[j - 1];
}

}  // namespace zva::toolkit
