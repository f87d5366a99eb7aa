// Small helpers: the label routine that the semidefinite least-squares models
// hand to the quasi-Newton solver, portfolio-weight adjustments, a polynomial by
// Horner's rule, the position of an element of packed storage, and row and
// column gathers, permutations and swaps of a column-major matrix.
//
// Vectors and index lists are 1-based in meaning (x(1) is x[0]); matrices are
// column-major with leading dimension equal to their number of rows. Nothing
// here allocates, prints or keeps state.
#pragma once

namespace zva::toolkit {

inline constexpr int kLabelLineLength = 80;
inline constexpr int kLabelLength = 20;

// Writes the 20-character label into the 80-character line from the line's
// first blank, padded with blanks and cut at position 80: from a first blank at
// p <= 60, the label and one blank; from p = 61..80, the label cut at 80. A line
// without a blank is left unchanged. Neither buffer is null-terminated.
void append_label(char* line, const char* label);

// y := x / n and info := 0; for n <= 0, y := 0 and info := -2.
void divide_by_count(double x, int n, double& y, int& info);

// x(1) := 1 - (x(2) + ... + x(n)), summed in index order; nothing for n <= 0.
void complete_budget(int n, double* x);

// Sets every x(i) below the threshold to 0 and gives the sum of those values to
// the largest remaining entry (the first of equal ones). When every entry lies
// below the threshold, the largest entry on entry receives the plain sum, so the
// total is kept. Nothing for n <= 0.
void prune_small_weights(int n, double* x, double threshold);

// v := c(1) + c(2) x + ... + c(n+1) x^n by Horner's rule from c(n+1) down;
// v := 0 for n < 0.
void polynomial_horner(int n, const double* c, double x, double& v);

// Row i and column j of the 1-based position k in packed storage of order n
// (columns j = 1..n, rows i = 1..j); i = j = n + 1 when k lies outside
// 1..n(n+1)/2. For n <= 0, j := 1 and i is left unchanged.
void packed_index_pair(int n, int k, int& j, int& i);

// Column c of the m-by-k matrix B := column idx(c) of A (m rows), c = 1..k.
// Indices are not tested; nothing when m <= 0 or k <= 0.
void gather_columns(int m, int k, const double* A, const int* idx, double* B);

// B(r, c) := A(idx(r), c) for the m-by-n matrices A and B. Indices are not tested.
void permute_rows(int m, int n, const double* A, const int* idx, double* B);

// Exchanges columns i and j (m entries each) of A, through tmp (m doubles);
// n is not used.
void swap_columns(int m, int n, double* A, int i, int j, double* tmp);

// Exchanges rows i and j (n entries each) of the m-by-n matrix A, through tmp
// (n doubles).
void swap_rows(int m, int n, double* A, int i, int j, double* tmp);

}  // namespace zva::toolkit
