/*
 * Implements the helpers declared in the header as plain loops over caller-owned buffers, turning
 * each 1-based index into a 0-based offset and each matrix entry into a position through at() with
 * leading dimension m. The routines are independent of one another; only polynomial_horner
 * delegates, handing its n + 1 coefficients to polynomial_eval.
 */
#include "toolkit/helpers.h"

#include <algorithm>

#include "toolkit/dense.h"
#include "toolkit/normal.h"

namespace zva::toolkit {

void append_label(char* line, const char* label) {
  int p = 0;  // 1-based position of the first blank
  for (int k = 1; k <= kLabelLineLength; ++k) {
    if (line[k - 1] == ' ') {
      p = k;
      break;
    }
  }
  if (p == 0) return;
  // For a first blank at p = 10, len = min(30, 80) - 10 + 1 = 21, which is the label and one
  // blank; at p = 70, len = 11, so only the label's first 11 characters fit.
  const int len = std::min(p + kLabelLength, kLabelLineLength) - p + 1;
  for (int k = 0; k < len; ++k) line[p - 1 + k] = k < kLabelLength ? label[k] : ' ';
}

void divide_by_count(double x, int n, double& y, int& info) {
  if (n <= 0) {
    y = 0.0;
    info = -2;
    return;
  }
  info = 0;
  y = x / n;
}

void complete_budget(int n, double* x) {
  if (n <= 0) return;
  double sum = 0.0;
  for (int i = 2; i <= n; ++i) sum += x[i - 1];
  x[0] = 1.0 - sum;
}

void prune_small_weights(int n, double* x, double threshold) {
  if (n <= 0) return;
  double pruned_sum = 0.0;
  int pruned = 0;
  // Largest kept entry; the running maximum starts at the value of x(1).
  int kept_max = 1;
  double kept_value = x[0];
  // Largest entry on entry, for the case where every entry is pruned.
  int all_max = 1;
  double all_value = x[0];
  for (int i = 1; i <= n; ++i) {
    const double v = x[i - 1];
    if (v > all_value) {
      all_max = i;
      all_value = v;
    }
    // An entry equal to the threshold is kept, and the strict test below leaves the first of equal
    // kept entries as the receiver.
    if (threshold > v) {
      pruned_sum += v;
      x[i - 1] = 0.0;
      ++pruned;
    } else if (v > kept_value) {
      kept_max = i;
      kept_value = v;
    }
  }
  // For x = (0.01, 0.02) with threshold 0.05, both entries are zeroed and x(2) receives 0.03.
  if (pruned == n) {
    x[all_max - 1] = pruned_sum;
  } else {
    x[kept_max - 1] = kept_value + pruned_sum;
  }
}

void polynomial_horner(int n, const double* c, double x, double& v) {
  if (n < 0) {
    v = 0.0;
    return;
  }
  v = polynomial_eval(c, n + 1, x);
}

void packed_index_pair(int n, int k, int& j, int& i) {
  if (n <= 0) {
    j = 1;
    return;
  }
  int position = 0;
  // Positions run column by column: for n = 3, k = 5 lies in column 3 (positions 4..6) at row 2.
  for (int col = 1; col <= n; ++col) {
    for (int row = 1; row <= col; ++row) {
      if (++position == k) {
        i = row;
        j = col;
        return;
      }
    }
  }
  // Reached only when k < 1 or k > n(n+1)/2.
  i = n + 1;
  j = n + 1;
}

void gather_columns(int m, int k, const double* A, const int* idx, double* B) {
  if (m <= 0 || k <= 0) return;
  for (int c = 1; c <= k; ++c) {
    for (int r = 1; r <= m; ++r) B[at(m, r, c)] = A[at(m, r, idx[c - 1])];
  }
}

void permute_rows(int m, int n, const double* A, const int* idx, double* B) {
  for (int c = 1; c <= n; ++c) {
    for (int r = 1; r <= m; ++r) B[at(m, r, c)] = A[at(m, idx[r - 1], c)];
  }
}

void swap_columns(int m, int /*n*/, double* A, int i, int j, double* tmp) {
  for (int r = 1; r <= m; ++r) tmp[r - 1] = A[at(m, r, i)];
  for (int r = 1; r <= m; ++r) A[at(m, r, i)] = A[at(m, r, j)];
  for (int r = 1; r <= m; ++r) A[at(m, r, j)] = tmp[r - 1];
}

void swap_rows(int m, int n, double* A, int i, int j, double* tmp) {
  for (int c = 1; c <= n; ++c) tmp[c - 1] = A[at(m, i, c)];
  for (int c = 1; c <= n; ++c) A[at(m, i, c)] = A[at(m, j, c)];
  for (int c = 1; c <= n; ++c) A[at(m, j, c)] = tmp[c - 1];
}

}  // namespace zva::toolkit
