// Packed symmetric storage: the upper triangle of a symmetric n-by-n matrix,
// diagonal included, column by column in n(n+1)/2 doubles. Element (i, j) with
// i <= j (1-based) lies at position i + j(j-1)/2; an entry below the diagonal
// is read from its mirror. Full matrices are column-major with leading
// dimension n. Nothing here allocates, prints or keeps state; n at most 46340.
#pragma once

#include <cstdint>

namespace zva::toolkit {

// Zero-based offset of the 1-based element (i, j), i <= j, of a packed matrix.
inline std::int64_t packed_at(int i, int j) {
  return static_cast<std::int64_t>(i - 1) + static_cast<std::int64_t>(j) * (j - 1) / 2;
}

// Zero-based offset of the 1-based element (i, j) of the symmetric matrix,
// whichever side of the diagonal it lies.
inline std::int64_t packed_at_symmetric(int i, int j) {
  return i <= j ? packed_at(i, j) : packed_at(j, i);
}

// Number of stored entries, n(n+1)/2; 0 when n < 1.
inline std::int64_t packed_length(int n) {
  return n < 1 ? 0 : static_cast<std::int64_t>(n) * (n + 1) / 2;
}

// Conversions and diagonals. The lower triangle of A is not read by pack_upper;
// unpack_symmetric writes every entry of A.
void pack_upper(int n, const double* A, double* AP);
void unpack_symmetric(int n, const double* AP, double* A);
void packed_diagonal(int n, const double* AP, double* d);
void packed_diagonal_matrix(int n, const double* d, double* AP);

// C := A + B; C may be the same array as either input.
void packed_add(int n, const double* A, const double* B, double* C);
// Frobenius inner product and norm of the full symmetric matrices.
void packed_inner_product(int n, const double* A, const double* B, double& s);
void packed_norm_frobenius(int n, const double* AP, double& norm);

void packed_fill(int n, double* AP, double c);
// C := A - B; C may be the same array as A (not as B).
void packed_subtract(int n, const double* A, const double* B, double* C);
void packed_trace(int n, const double* AP, double& t);
// Mean of the n*n entries of the full matrix; NaN for n = 0.
void packed_mean(int n, const double* AP, double& mean);
// Frobenius norm of the full symmetric A - B.
void packed_distance(int n, const double* A, const double* B, double& d);
// C := A B with both factors packed and C full (n-by-n).
void packed_product(int n, const double* A, const double* B, double* C);
// C := A A, in packed storage.
void packed_square(int n, const double* A, double* C);

}  // namespace zva::toolkit
