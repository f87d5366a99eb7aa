// Strided in-place vector updates, a general matrix product and machine
// constants by code, with the argument orders the QP solver's routines use.
#pragma once

namespace zva::qp {

// y := y + x over n strided elements; negative increments walk from the far end
// as in BLAS. Nothing happens when n < 1.
void vector_add_in_place(int n, const double* x, int incx, double* y, int incy);

// y := y - x over n strided elements, both walks starting at element 1; callers
// pass positive increments. Nothing happens when n < 1.
void vector_subtract_in_place(int n, const double* x, int incx, double* y, int incy);

// C (m x n) := A (m x k) B (k x n), column-major with the given leading dimensions.
void matrix_product(const double* A, int lda, const double* B, int ldb, double* C, int ldc, int m,
                    int k, int n);

// 1 underflow threshold, 2 overflow threshold, 3 relative precision, 4 precision
// times base, 5 log10 of the base; any other code 0.0.
double machine_constant(int code);

}  // namespace zva::qp
