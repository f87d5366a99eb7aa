// Small dense kernels shared by the active-set QP solver's routines: triangular
// solves, the product with a symmetric matrix kept in its lower triangle, column
// interchanges, the largest magnitude of a vector, and the selection of the next
// group of breakpoints along a piecewise-linear search.
#pragma once

namespace zva::qp {

// Upper-triangular solve without checks: job 1 solves R'x = b, any other job
// Rx = b; x may be b. Does nothing when m < 1.
void triangular_solve(const double* R, int ldR, int m, const double* b, double* x, int job);

// Largest magnitude among x(1), x(1+incx), ..., 0 when m <= 0 (callers use incx 1).
double vector_max_abs(int m, const double* x, int incx);

// Entry i (1-based) of H z for the symmetric n-by-n H stored in its lower
// triangle: row i of the triangle up to the diagonal, then column i below it.
double lower_symmetric_row(const double* H, int ldH, int n, int i, const double* z);

// w := H z with every entry summed exactly as lower_symmetric_row sums it, but
// sweeping H by columns a block of rows at a time (no strided walks).
void lower_symmetric_times(const double* H, int ldH, int n, const double* z, double* w);

// y(l) := A(l, 1..cols) x for l = 1..rows, each sum formed from 0 in the order
// c = 1..cols, as DDOT along row l forms it (bit for bit), but sweeping A by
// columns a block of rows at a time. With `reversed`, A(l, cols+1-c) pairs with
// x(c) (DDOT along the row with a negative increment).
void row_products(const double* A, int ldA, int rows, int cols, const double* x, bool reversed,
                  double* y);

// y(c) := A(1..rows, c)' x for c = 1..cols, each sum formed from 0 in the order
// l = 1..rows, as DDOT forms it (bit for bit), several columns side by side.
// With `reversed`, y(c) belongs to column cols+1-c.
void column_products(const double* A, int ldA, int rows, int cols, const double* x, bool reversed,
                     double* y);

// Q(:, p)' H Q(:, q) with H symmetric, stored in its lower triangle, summed in
// row order; 0 when n <= 0.
double hessian_bilinear_entry(const double* H, int ldH, const double* Q, int ldQ, int n, int p,
                              int q);

// Interchanges rows 1..m of columns p and q of A and the entries idx(p), idx(q);
// nothing when p = q.
void swap_columns_and_indices(double* A, int ldA, int* idx, int m, int p, int q);

// One scan over the nbp breakpoints bp(1..nbp) (distances along a direction,
// paired with the constraint numbers list(1..nbp)): the nearest group beyond V,
// all within tol of one another, is moved by swaps to positions 1..l. Returns l
// (0 when no breakpoint lies beyond V); Wv receives the group's distance (big
// when there is none).
int select_breakpoint_group(int nbp, double V, double* bp, int* list, double tol, double big,
                            double& Wv);

}  // namespace zva::qp
