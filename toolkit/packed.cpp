/*
 * Operates on symmetric matrices in packed upper storage: conversion to and from full column-major
 * form, the diagonal, element-wise sums, differences and fills, and Frobenius inner products,
 * norms, means and products. The reductions count each off-diagonal packed entry for both of its
 * full-matrix positions. Each routine either addresses entries through packed_at or
 * packed_at_symmetric, or walks the packed array in storage order, which is the same order.
 */
#include "toolkit/packed.h"

#include <climits>
#include <cmath>

#include "toolkit/dense.h"

namespace zva::toolkit {

void pack_upper(int n, const double* A, double* AP) {
  for (int j = 1; j <= n; ++j) {
    // Packed column j holds its j entries from offset j(j-1)/2, so for j = 3 it starts at offset
    // 3.
    const double* col = A + at(n, 1, j);
    double* dst = AP + packed_at(1, j);
    for (int i = 0; i < j; ++i) dst[i] = col[i];
  }
}

void unpack_symmetric(int n, const double* AP, double* A) {
  for (int j = 1; j <= n; ++j) {
    // Each off-diagonal entry is written to both mirror positions; the diagonal is written once.
    for (int i = 1; i < j; ++i) {
      const double v = AP[packed_at(i, j)];
      A[at(n, i, j)] = v;
      A[at(n, j, i)] = v;
    }
    A[at(n, j, j)] = AP[packed_at(j, j)];
  }
}

void packed_diagonal(int n, const double* AP, double* d) {
  for (int i = 1; i <= n; ++i) d[i - 1] = AP[packed_at(i, i)];
}

void packed_diagonal_matrix(int n, const double* d, double* AP) {
  // n below 1 writes nothing; AP[0] is the (1,1) entry, set before the loop that starts at column
  // 2.
  if (n < 1) return;
  AP[0] = d[0];
  for (int j = 2; j <= n; ++j) {
    for (int i = 1; i < j; ++i) AP[packed_at(i, j)] = 0.0;
    AP[packed_at(j, j)] = d[j - 1];
  }
}

void packed_add(int n, const double* A, const double* B, double* C) {
  const std::int64_t len = packed_length(n);
  for (std::int64_t k = 0; k < len; ++k) C[k] = A[k] + B[k];
}

void packed_inner_product(int n, const double* A, const double* B, double& s) {
  double sum = 0.0;
  std::int64_t k = 0;
  // k walks the packed array in storage order, matching packed_at(i, j); for n = 2 the sum is a11
  // b11 + 2 a12 b12 + a22 b22.
  for (int j = 1; j <= n; ++j) {
    // Off-diagonal entries stand for two entries of the full matrix.
    for (int i = 1; i < j; ++i, ++k) sum += (A[k] * 2.0) * B[k];
    sum += A[k] * B[k];
    ++k;
  }
  s = sum;
}

namespace {

// Square root of the sum, over the full matrix column by column, of f(k) for
// the packed position k of each entry.
template <class Term>
double full_traversal_root(int n, Term term) {
  double sum = 0.0;
  for (int j = 1; j <= n; ++j) {
    // All n*n full entries are visited, so each off-diagonal packed entry is counted twice.
    for (int i = 1; i <= n; ++i) sum += term(packed_at_symmetric(i, j));
  }
  return std::sqrt(sum);
}

}  // namespace

void packed_norm_frobenius(int n, const double* AP, double& norm) {
  norm = full_traversal_root(n, [AP](std::int64_t k) { return AP[k] * AP[k]; });
}

void packed_fill(int n, double* AP, double c) {
  const std::int64_t len = packed_length(n);
  for (std::int64_t k = 0; k < len; ++k) AP[k] = c;
}

void packed_subtract(int n, const double* A, const double* B, double* C) {
  const std::int64_t len = packed_length(n);
  // A length of zero, or one that does not fit in an int, leaves C unwritten.
  if (len < 1 || len > INT_MAX) return;
  vector_subtract_vector(static_cast<int>(len), A, B, C);
}

void packed_trace(int n, const double* AP, double& t) {
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += AP[packed_at(i, i)];
  t = sum;
}

void packed_mean(int n, const double* AP, double& mean) {
  double sum = 0.0;
  std::int64_t k = 0;
  for (int j = 1; j <= n; ++j) {
    // As in packed_inner_product, off-diagonal entries count twice so the sum covers all n*n
    // entries.
    for (int i = 1; i < j; ++i, ++k) sum += AP[k] * 2.0;
    sum += AP[k];
    ++k;
  }
  // The count n*n is formed in 64 bits; n = 0 gives 0/0.
  mean = sum / static_cast<double>(static_cast<std::int64_t>(n) * n);
}

void packed_distance(int n, const double* A, const double* B, double& d) {
  d = full_traversal_root(n, [A, B](std::int64_t k) {
    const double diff = A[k] - B[k];
    return diff * diff;
  });
}

void packed_product(int n, const double* A, const double* B, double* C) {
  for (int s = 1; s <= n; ++s) {
    for (int r = 1; r <= n; ++r) {
      double sum = 0.0;
      for (int K = 1; K <= n; ++K)
        sum += A[packed_at_symmetric(r, K)] * B[packed_at_symmetric(K, s)];
      C[at(n, r, s)] = sum;
    }
  }
}

void packed_square(int n, const double* A, double* C) {
  for (int s = 1; s <= n; ++s) {
    // A A is symmetric, so only r <= s is computed and stored.
    for (int r = 1; r <= s; ++r) {
      double sum = 0.0;
      for (int K = 1; K <= n; ++K)
        sum += A[packed_at_symmetric(K, s)] * A[packed_at_symmetric(K, r)];
      C[packed_at(r, s)] = sum;
    }
  }
}

}  // namespace zva::toolkit
