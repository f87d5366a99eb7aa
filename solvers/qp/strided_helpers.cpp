#include "solvers/qp/strided_helpers.h"

#include <cstdint>

#include "toolkit/blas_lapack.h"

namespace zva::qp {

void vector_add_in_place(int n, const double* x, int incx, double* y, int incy) {
  if (n < 1) return;
  if (incx == 1 && incy == 1) {
    for (int i = 0; i < n; ++i) y[i] = x[i] + y[i];
    return;
  }
  std::int64_t ix = incx >= 0 ? 0 : static_cast<std::int64_t>(1 - n) * incx;
  std::int64_t iy = incy >= 0 ? 0 : static_cast<std::int64_t>(1 - n) * incy;
  for (int i = 0; i < n; ++i) {
    y[iy] = x[ix] + y[iy];
    ix += incx;
    iy += incy;
  }
}

void vector_subtract_in_place(int n, const double* x, int incx, double* y, int incy) {
  if (n < 1) return;
  std::int64_t ix = 0;
  std::int64_t iy = 0;
  for (int i = 0; i < n; ++i) {
    y[iy] = y[iy] - x[ix];
    ix += incx;
    iy += incy;
  }
}

void matrix_product(const double* A, int lda, const double* B, int ldb, double* C, int ldc, int m,
                    int k, int n) {
  // The solver hands an empty active set as k = 0 with its count as the leading
  // dimension of B; DGEMM's argument check would end the process on that 0, so
  // the empty product (zeros) is formed here.
  if (m < 1 || n < 1) return;
  if (k < 1) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < m; ++i) C[i + static_cast<std::int64_t>(j) * ldc] = 0.0;
    }
    return;
  }
  zva::blas::dgemm('n', 'n', m, n, k, 1.0, A, lda, B, ldb, 0.0, C, ldc);
}

}  // namespace zva::qp
