/*
 * Copies parts of column-major matrices and vectors: triangles, diagonals, transposes, single rows
 * and columns, rectangular blocks, and entries picked by 1-based index lists. Every element
 * address comes from at(rows, i, j) in dense.h. Block and segment copies leave their bounds checks
 * to matrix_copy_block and segment_fits. The vector gathers and scatters and the column gather
 * share walk_index_list, which fixes their info codes. No routine keeps state between calls.
 */
#include "toolkit/blocks.h"

#include "toolkit/dense.h"
#include "toolkit/extent.h"

namespace zva::toolkit {

namespace {

// Rejects 0 and negative positions as well as positions past extent.
bool inside(int position, int extent) { return position >= 1 && position <= extent; }

// Runs visit(i, idx(i)) for i = 1..count over a list of positions in
// 1..extent: `too_many` when count exceeds extent (nothing visited), -1 at
// the first position outside the range (the earlier ones visited), else 0.
template <class Visit>
void walk_index_list(int count, const int* idx, int extent, int too_many, int& info, Visit visit) {
  // Checked before any visit, so an over-long list writes nothing at all.
  if (extent < count) {
    info = too_many;
    return;
  }
  for (int i = 1; i <= count; ++i) {
    if (!inside(idx[i - 1], extent)) {
      info = -1;
      return;
    }
    // visit receives the 1-based list position i and the index entry already checked against
    // 1..extent.
    visit(i, idx[i - 1]);
  }
  info = 0;
}

}  // namespace

void upper_triangle(int n, const double* A, double* U) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i) U[at(n, i, j)] = A[at(n, i, j)];
    for (int i = j + 1; i <= n; ++i) U[at(n, i, j)] = 0.0;
  }
}

void symmetric_from_lower(int n, const double* A, double* B) {
  for (int j = 1; j <= n; ++j) {
    // Column j copies rows j..n of A, so A's strict upper triangle is never read.
    for (int i = j; i <= n; ++i) B[at(n, i, j)] = A[at(n, i, j)];
    // Mirrors column j's entries below the diagonal into row j, filling B's upper triangle.
    for (int i = j + 1; i <= n; ++i) B[at(n, j, i)] = B[at(n, i, j)];
  }
}

void symmetric_from_upper(int n, const double* A, double* B) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i) B[at(n, i, j)] = A[at(n, i, j)];
    // Row j left of the diagonal takes the values just stored in column j, so the lower triangle
    // of A is never read.
    for (int i = 1; i < j; ++i) B[at(n, j, i)] = B[at(n, i, j)];
  }
}

void matrix_diagonal(int n, const double* A, double* d) {
  for (int i = 1; i <= n; ++i) d[i - 1] = A[at(n, i, i)];
}

void diagonal_matrix(int n, const double* d, double* D) {
  // Zeros are stored, not made by scaling, so that a NaN or infinity left in
  // D by an earlier use cannot survive off the diagonal.
  matrix_fill(n, n, D, 0.0);
  for (int i = 1; i <= n; ++i) D[at(n, i, i)] = d[i - 1];
}

void transpose(int m, int n, const double* A, double* B) {
  // Without this return, n <= 0 or m <= 0 would still skip the loops; the early return only makes
  // the empty case explicit.
  if (m <= 0 || n <= 0) return;
  for (int j = 1; j <= n; ++j) {
    // B has n rows: for m = 2, n = 3, A(2,1) at offset 1 goes to B(1,2) at offset at(3,1,2) = 3.
    for (int i = 1; i <= m; ++i) B[at(n, j, i)] = A[at(m, i, j)];
  }
}

void matrix_get_column(int m, int n, const double* A, int k, double* x, int& info) {
  if (!inside(k, n)) {
    info = -2;
    return;
  }
  info = 0;
  // Column k is contiguous from offset (k-1)*m, so one vector copy moves it; m <= 0 copies
  // nothing.
  vector_copy(m, A + at(m, 1, k), x);
}

void matrix_set_column(int m, int n, double* A, const double* x, int k, int& info) {
  if (!inside(k, n)) {
    info = -2;
    return;
  }
  info = 0;
  vector_copy(m, x, A + at(m, 1, k));
}

void matrix_get_row(int m, int n, const double* A, int k, double* x, int& info) {
  if (!inside(k, m)) {
    info = -2;
    return;
  }
  info = 0;
  // Entries of a row are m apart in storage, so they are picked one by one.
  for (int j = 1; j <= n; ++j) x[j - 1] = A[at(m, k, j)];
}

void matrix_get_block(int m, int n, const double* A, int rows, int cols, int r0, int c0, double* B,
                      int& info) {
  // matrix_copy_block checks only the upper ends of each range, so starts below 1 are rejected
  // here first.
  if (r0 < 1 || c0 < 1) {
    info = -2;
    return;
  }
  // B is written from (1,1) with rows as its leading dimension, so it is a packed rows-by-cols
  // matrix.
  matrix_copy_block(rows, cols, m, n, A, r0, c0, rows, cols, B, 1, 1, info);
}

void submatrix_gather(int k, const double* A, int n, const int* idx, double* S, int& info) {
  if (k < n) {
    info = -2;
    return;
  }
  for (int i = 1; i <= n; ++i) {
    if (!inside(idx[i - 1], k)) {
      info = -2;
      return;
    }
    for (int j = 1; j <= n; ++j) {
      if (!inside(idx[j - 1], k)) {
        info = -2;
        return;
      }
      // For idx = {3,1}, S(1,2) takes A(3,1); entries of earlier columns of S stay written if a
      // later index fails.
      S[at(n, j, i)] = A[at(k, idx[j - 1], idx[i - 1])];
    }
  }
  info = 0;
}

void matrix_gather_columns(int m, int n, const double* A, int k, const int* idx, double* B,
                           int& info) {
  // A list longer than A has columns gives -1, the same code as a bad entry.
  walk_index_list(k, idx, n, -1, info, [=](int i, int source) {
    vector_copy(m, A + at(m, 1, source), B + at(m, 1, i));
  });
}

void vector_gather(int n, const double* x, int k, const int* idx, double* y, int& info) {
  walk_index_list(k, idx, n, -1, info, [=](int i, int source) { y[i - 1] = x[source - 1]; });
}

void vector_scatter(int k, const double* x, int n, const int* idx, double* y, int& info) {
  // Unlike the gathers, an over-long list gives -2 here; a bad entry still gives -1.
  walk_index_list(k, idx, n, -2, info, [=](int i, int target) { y[target - 1] = x[i - 1]; });
}

void vector_get_segment(int n, const double* x, int start, int len, double* y, int& info) {
  // y is treated as a vector of exactly len entries written from its first position.
  vector_copy_segment(len, n, x, start, len, y, 1, info);
}

void vector_set_segment(int len, const double* x, int n, int start, double* y, int& info) {
  // x is treated as a vector of exactly len entries read from its first position.
  vector_copy_segment(len, len, x, 1, n, y, start, info);
}

void vector_copy_segment(int len, int nx, const double* x, int sx, int ny, double* y, int sy,
                         int& info) {
  // Both ranges are checked in 64 bits before anything is copied, so a rejected call leaves y
  // untouched.
  if (!segment_fits(nx, sx, len) || !segment_fits(ny, sy, len)) {
    info = -2;
    return;
  }
  info = 0;
  // sx and sy are 1-based, hence the offset by one.
  vector_copy(len, x + (sx - 1), y + (sy - 1));
}

}  // namespace zva::toolkit
