// Symmetric matrices on which LAPACK's DSYEVR (JOBZ 'V', RANGE 'A', UPLO 'U',
// ABSTOL 0) returns INFO 0 with eigenvectors far from orthogonal, on the
// reference LAPACK and on OpenBLAS alike (|Z'Z - I| / (n eps) from 1e6 to
// 1e15): unit-diagonal matrices with a few correlated pairs beside tiny or
// zero entries, and matrices of tiny norm, which the eigen-solver scales by a
// power of two into [0.5, 1) before DSYEVR sees them. Written row by row;
// symmetric, so the same in column-major order.
//
// The extreme eigenvalues come from a high-precision eigen-decomposition (mpmath's
// eigsy at 60 decimal digits on the exact double entries), to 17 digits. The
// unit-diagonal matrices are positive definite, their smallest eigenvalue far
// above the repair's floor of 1e-30: their projection onto the semidefinite
// cone, their nearest correlation matrix and their repair are the matrix
// itself. The tiny ones have every eigenvalue below the floor (1e-30 in single
// precision, 1.0000000031710769e-30): their projection is that floor times I.
#pragma once

#include <array>

namespace zva::test_support {

inline constexpr int kNonorthogonalMaxOrder = 7;

struct NonorthogonalMatrix {
  const char* name;
  int n;
  std::array<double, kNonorthogonalMaxOrder * kNonorthogonalMaxOrder> A;  // n x n, row by row
  double smallest_eigenvalue;  // high-precision references
  double largest_eigenvalue;
};

inline constexpr NonorthogonalMatrix kNonorthogonalMatrices[] = {
    // a correlation matrix with one strong pair and entries down to 5e-12
    {"c6",
     6,
     {1.0,
      0,
      0,
      0,
      -0.00175322,
      -5.21556e-12,
      0,
      1.0,
      4.00914e-11,
      0,
      0,
      3.2553300000000004e-10,
      0,
      4.00914e-11,
      1.0,
      2.72909e-09,
      0,
      0.59869,
      0,
      0,
      2.72909e-09,
      1.0,
      -7.99282e-08,
      7.36933e-11,
      -0.00175322,
      0,
      0,
      -7.99282e-08,
      1.0,
      4.1947200000000006e-09,
      -5.21556e-12,
      3.2553300000000004e-10,
      0.59869,
      7.36933e-11,
      4.1947200000000006e-09,
      1.0},
     0.40130999999999992,
     1.5986900000000001},
    // a correlation matrix with two pairs and entries down to 9e-14
    {"second_example",
     6,
     {1.0,
      8.262600000000001e-11,
      0,
      0,
      0,
      0,
      8.262600000000001e-11,
      1.0,
      0,
      0,
      -4.9363099999999996e-12,
      -0.645925,
      0,
      0,
      1.0,
      -0.00994101,
      0,
      0,
      0,
      0,
      -0.00994101,
      1.0,
      0,
      -9.3408e-14,
      0,
      -4.9363099999999996e-12,
      0,
      0,
      1.0,
      6.384000000000001e-08,
      0,
      -0.645925,
      0,
      -9.3408e-14,
      6.384000000000001e-08,
      1.0},
     3.5407499999999687e-1,
     1.6459250000000031},
    // identity with one pair and one entry of 4e-12
    {"one_pair_and_tiny",
     7,
     {1.0, 0,   0,
      0,   0,   0,
      0,   0,   1.0,
      0,   0,   0,
      0,   0,   0,
      0,   1.0, 0,
      0,   0,   0,
      0,   0,   0,
      1.0, 0,   -4.06085e-12,
      0,   0,   0,
      0,   0,   1.0,
      0,   0,   0,
      0,   0,   -4.06085e-12,
      0,   1.0, -0.378326,
      0,   0,   0,
      0,   0,   -0.378326,
      1.0},
     6.21674e-1,
     1.378326},
    // identity with two pairs sharing an index, no tiny entry
    {"two_pairs_no_tiny",
     7,
     {1.0, 0, 0, 0,        0, 0, 0,   0,   1.0, 0,         0,        0, 0, -0.564443, 0,  0,   1.0,
      0,   0, 0, 0.373767, 0, 0, 0,   1.0, 0,   0,         0,        0, 0, 0,         0,  1.0, 0,
      0,   0, 0, 0,        0, 0, 1.0, 0,   0,   -0.564443, 0.373767, 0, 0, 0,         1.0},
     3.230231388459425e-1,
     1.6769768611540575},
    // order 5, one weak pair and one entry of 1.3e-11
    {"small_pair_and_tiny",
     5,
     {1.0,          0, 0, -1.27944e-11, 0,        0, 1.0, 0, 0,        0,  0, 0, 1.0, 0, 0,
      -1.27944e-11, 0, 0, 1.0,          0.041322, 0, 0,   0, 0.041322, 1.0},
     9.58678e-1,
     1.041322},
    // largest entry 6.6e-31, as hexadecimal doubles
    {"tiny_example",
     4,
     {0, 0x1.6fe934882b028p-133, 0, 0x1.acb2202cc03a4p-101, 0x1.6fe934882b028p-133,
      -0x1.ffd89bcf9a2c0p-189, 0x1.22916f0484a20p-151, 0x1.133e9276093e4p-158, 0,
      0x1.22916f0484a20p-151, 0, -0x1.86c16194f33acp-119, 0x1.acb2202cc03a4p-101,
      0x1.133e9276093e4p-158, -0x1.86c16194f33acp-119, 0},
     -6.605104679198524e-31,
     6.605104679198524e-31},
    // largest entry 9.8e-39
    {"tiny_order_6",
     6,
     {0,          -1.925e-54, 2.612e-48, 7.662e-48,  -1.328e-54, 0,          -1.925e-54, 0,
      -4.425e-51, -2.383e-47, 0,         -9.797e-39, 2.612e-48,  -4.425e-51, 0,          0,
      2.584e-54,  4.198e-45,  7.662e-48, -2.383e-47, 0,          0,          0,          3.251e-51,
      -1.328e-54, 0,          2.584e-54, 0,          0,          0,          0,          -9.797e-39,
      4.198e-45,  3.251e-51,  0,         0},
     -9.7970000000009e-39,
     9.7970000000009e-39},
    // largest entry 2.7e-43
    {"tiny_order_7",
     7,
     {0,          -1.144e-54, 0,          9.786e-56,  0,          4.951e-53,  1.094e-55,
      -1.144e-54, 0,          0,          -1.618e-54, 4.036e-44,  0,          0,
      0,          0,          0,          5.62e-54,   -4.689e-56, 0,          2.846e-55,
      9.786e-56,  -1.618e-54, 5.62e-54,   0,          0,          0,          -2.709e-43,
      0,          4.036e-44,  -4.689e-56, 0,          0,          -6.115e-52, 3.877e-53,
      4.951e-53,  0,          0,          0,          -6.115e-52, 0,          -2.423e-44,
      1.094e-55,  0,          2.846e-55,  -2.709e-43, 3.877e-53,  -2.423e-44, 0},
     -2.7198143852108731e-43,
     2.7198143852108731e-43},
};

}  // namespace zva::test_support
