// Finite symmetric matrices on which LAPACK's DSYEV stops without converging
// (a positive INFO) when handed them as they are: one entry pair dominates,
// every other entry lies 2^-450 to 2^-800 below it. Written row by row as
// hexadecimal doubles; symmetric, so the same in column-major order.
//
// The reference figures come from a 2000-bit eigen-decomposition (mpmath's
// eigsy on the exact entries): the extreme eigenvalues, which are minus and
// plus the dominant entry to 17 digits, and the Frobenius norm of the
// projection onto the positive semidefinite cone with every eigenvalue raised
// to 1e-30 (single precision). Every other eigenvalue lies below 1e-130 times
// the dominant entry, so the projection is, to far below double precision,
// |a| / 2 (e_i + s e_j)(e_i + s e_j)' for the dominant entry a at (i, j),
// s its sign.
#pragma once

#include <array>

namespace zva::test_support {

inline constexpr int kUnconvergedMaxOrder = 7;

struct UnconvergedMatrix {
  const char* name;
  int n;
  int i, j;  // the dominant entry, from 0, i < j
  std::array<double, kUnconvergedMaxOrder * kUnconvergedMaxOrder> A;  // n x n, row by row
  double smallest_eigenvalue;                                         // 2000-bit references
  double largest_eigenvalue;
  double projection_norm;  // Frobenius norm of the projection
};

inline constexpr UnconvergedMatrix kUnconvergedMatrices[] = {
    // DSYEV INFO 6 on reference LAPACK 3.11 and OpenBLAS 0.3.21.
    {"order 7, 1.5e20 beside 2^-446 and less",
     7,
     5,
     6,
     {0x1.275b2b557194fp-465,
      -0x1.12281c5a18582p-701,
      -0x1.44e845cec90c2p-552,
      0x1.b676824a8e108p-612,
      0x0p+0,
      -0x1.a87a2f075924p-446,
      -0x1.7a806c1aabac4p-476,
      -0x1.12281c5a18582p-701,
      0x1.f9224066fda78p-657,
      0x1.0e09ff4e95524p-459,
      0x0p+0,
      0x1.dc260e649c10cp-673,
      -0x1.0c5698603e53ap-581,
      0x0p+0,
      -0x1.44e845cec90c2p-552,
      0x1.0e09ff4e95524p-459,
      0x1.e563812feb334p-668,
      0x1.08eb20cd1218ep-595,
      -0x1.aa63a1d442b24p-637,
      0x1.6ee70d2c7467cp-607,
      0x0p+0,
      0x1.b676824a8e108p-612,
      0x0p+0,
      0x1.08eb20cd1218ep-595,
      0x1.9fd4c5aa71998p-700,
      -0x1.ee071b9e1ad09p-516,
      0x0p+0,
      0x0p+0,
      0x0p+0,
      0x1.dc260e649c10cp-673,
      -0x1.aa63a1d442b24p-637,
      -0x1.ee071b9e1ad09p-516,
      0x1.766bf63876a34p-521,
      0x1.d661309879366p-483,
      -0x1.6b9c2c95f5437p-471,
      -0x1.a87a2f075924p-446,
      -0x1.0c5698603e53ap-581,
      0x1.6ee70d2c7467cp-607,
      0x0p+0,
      0x1.d661309879366p-483,
      0x0p+0,
      0x1.01a55dd29011bp+67,
      -0x1.7a806c1aabac4p-476,
      0x0p+0,
      0x0p+0,
      0x0p+0,
      -0x1.6b9c2c95f5437p-471,
      0x1.01a55dd29011bp+67,
      0x1.206bf47203dd5p-523},
     -1.4852278558277065e+20,
     1.4852278558277065e+20,
     1.4852278558277065e+20},
    // Found by a random search (dominant pair 2^55 to 2^67, the rest 2^-450
    // to 2^-800 below it, a third of them zero); DSYEV INFO 6 and 4 on both
    // LAPACKs.
    {"order 7, -1.8e18 beside 2^-400 and less",
     7,
     2,
     6,
     {-0x0p+0,
      -0x1.7db97d1c65ddp-665,
      0x1.798ea6188d15cp-653,
      0x1.c8186972bb6b4p-571,
      0x1.223c889768d87p-495,
      -0x1.2ec101fabd9d6p-706,
      0x1.fa4dd864d98a4p-677,
      -0x1.7db97d1c65ddp-665,
      0x0p+0,
      -0x1.f78d874779a4ap-400,
      0x1.b51b2139273d4p-434,
      -0x1.579489b3ab749p-420,
      -0x1.43f3b0bbdcbc2p-661,
      -0x0p+0,
      0x1.798ea6188d15cp-653,
      -0x1.f78d874779a4ap-400,
      -0x1.b766b563e02c8p-641,
      -0x0p+0,
      -0x0p+0,
      0x1.86ac5e1094a7p-732,
      -0x1.893a3cfc498d3p+60,
      0x1.c8186972bb6b4p-571,
      0x1.b51b2139273d4p-434,
      -0x0p+0,
      -0x1.d02dc4f22a69p-469,
      -0x1.4fbede9a3810bp-603,
      -0x1.d4d9b6f245122p-506,
      0x0p+0,
      0x1.223c889768d87p-495,
      -0x1.579489b3ab749p-420,
      -0x0p+0,
      -0x1.4fbede9a3810bp-603,
      -0x1.1e828c6d1a066p-441,
      -0x0p+0,
      0x1.4bceb7e8fa149p-449,
      -0x1.2ec101fabd9d6p-706,
      -0x1.43f3b0bbdcbc2p-661,
      0x1.86ac5e1094a7p-732,
      -0x1.d4d9b6f245122p-506,
      -0x0p+0,
      -0x1.7a6b77f033cdfp-507,
      0x1.ea2fb8fda729ap-576,
      0x1.fa4dd864d98a4p-677,
      -0x0p+0,
      -0x1.893a3cfc498d3p+60,
      0x0p+0,
      0x1.4bceb7e8fa149p-449,
      0x1.ea2fb8fda729ap-576,
      0x1.8879a6717946cp-523},
     -1.7709391912386445e+18,
     1.7709391912386445e+18,
     1.7709391912386445e+18},
    {"order 5, 2.3e17 beside 2^-428 and less",
     5,
     2,
     4,
     {-0x1.6cf49efcf5a6cp-607,
      0x1.5f017527d3b9fp-511,
      0x1.cce997f51c79cp-521,
      -0x1.6f774869dc7f3p-508,
      0x1.27a96961728a5p-525,
      0x1.5f017527d3b9fp-511,
      -0x1.18ffc877a3fdbp-609,
      0x1.ca7c16704d644p-428,
      -0x1.d366dea967892p-618,
      -0x1.1c9052b371266p-492,
      0x1.cce997f51c79cp-521,
      0x1.ca7c16704d644p-428,
      -0x0p+0,
      -0x0p+0,
      0x1.97e2d5b9786b2p+57,
      -0x1.6f774869dc7f3p-508,
      -0x1.d366dea967892p-618,
      -0x0p+0,
      0x1.6fbcdd06ea498p-603,
      -0x1.2ac0cd4fe6e92p-543,
      0x1.27a96961728a5p-525,
      -0x1.1c9052b371266p-492,
      0x1.97e2d5b9786b2p+57,
      -0x1.2ac0cd4fe6e92p-543,
      -0x1.f64715f0658e4p-679},
     -2.2961944617765024e+17,
     2.2961944617765024e+17,
     2.2961944617765024e+17},
};

}  // namespace zva::test_support
