// Strided in-place vector updates and a general matrix product, with the argument orders the QP
// solver's routines use.
#pragma once

#include "toolkit/machine.h"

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

// Machine constants by code (toolkit/machine.h).
using zva::toolkit::machine_constant;

}  // namespace zva::qp
