// Triangles, diagonals, the transpose, rows, columns, blocks, index-list
// gathers and scatters, and vector segments of dense column-major storage.
//
// Positions and index entries are 1-based and are checked at both ends (a
// position below 1 is rejected like one past the end). info, where present:
// 0 success, -2 a dimension, position or segment out of range, -1 an
// index-list entry out of range (or, in the two column and vector gathers,
// more indices than source entries). A routine that rejects its arguments
// before its loop writes nothing; an index-list routine that stops inside its
// loop keeps the entries written before the offending index.
#pragma once

namespace zva::toolkit {

// Triangles, diagonals and transpose (n <= 0 writes nothing).
void upper_triangle(int n, const double* A, double* U);
void symmetric_from_lower(int n, const double* A, double* B);  // upper triangle of A not read
void symmetric_from_upper(int n, const double* A, double* B);  // lower triangle of A not read
void matrix_diagonal(int n, const double* A, double* d);
// D := diag(d); every entry of D is stored, whatever D held before.
void diagonal_matrix(int n, const double* d, double* D);
void transpose(int m, int n, const double* A, double* B);  // B (n-by-m) := A'

// Rows, columns and blocks; info -2 for a position outside the matrix.
void matrix_get_column(int m, int n, const double* A, int k, double* x, int& info);
void matrix_set_column(int m, int n, double* A, const double* x, int k, int& info);
void matrix_get_row(int m, int n, const double* A, int k, double* x, int& info);
// B (rows-by-cols) := A(r0 .. r0+rows-1, c0 .. c0+cols-1).
void matrix_get_block(int m, int n, const double* A, int rows, int cols, int r0, int c0, double* B,
                      int& info);

// Index lists.
// S(j,i) := A(idx(j), idx(i)); -2 when k < n or at the first index outside 1..k.
void submatrix_gather(int k, const double* A, int n, const int* idx, double* S, int& info);
// Column i of B := column idx(i) of A; -1 when n < k or at the first bad index.
void matrix_gather_columns(int m, int n, const double* A, int k, const int* idx, double* B,
                           int& info);
// y(i) := x(idx(i)); -1 when n < k or at the first bad index.
void vector_gather(int n, const double* x, int k, const int* idx, double* y, int& info);
// y(idx(i)) := x(i), a repeated index keeping the later value; -2 when n < k,
// -1 at the first bad index.
void vector_scatter(int k, const double* x, int n, const int* idx, double* y, int& info);

// Vector segments; a segment ending on the last entry is accepted, len <= 0
// copies nothing.
void vector_get_segment(int n, const double* x, int start, int len, double* y, int& info);
void vector_set_segment(int len, const double* x, int n, int start, double* y, int& info);
void vector_copy_segment(int len, int nx, const double* x, int sx, int ny, double* y, int sy,
                         int& info);

}  // namespace zva::toolkit
