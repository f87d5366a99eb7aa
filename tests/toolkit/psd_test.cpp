#include "toolkit/psd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/wide_range_matrices.h"
#include "toolkit/finite.h"
#include "toolkit/packed.h"

namespace zva::toolkit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kCanary = -12345.678;
constexpr int kIntCanary = -424242;

// Workspaces of exactly the documented length followed by canaries: a routine
// that writes past its layout is caught.
struct Workspace {
  std::vector<double> real;
  std::vector<int> ints;
  std::int64_t real_len, int_len;
  Workspace(std::int64_t r, std::int64_t i)
      : real(r + 16, kNaN), ints(i + 16, kIntCanary), real_len(r), int_len(i) {
    std::fill(real.begin() + r, real.end(), kCanary);
  }
  bool intact() const {
    return std::all_of(real.begin() + real_len, real.end(),
                       [](double v) { return v == kCanary; }) &&
           std::all_of(ints.begin() + int_len, ints.end(), [](int v) { return v == kIntCanary; });
  }
};

int pd_check(int n, const std::vector<double>& A) {
  Workspace w(positive_definite_check_work_size(n), n);
  int info = -99;
  positive_definite_check(n, A.data(), w.ints.data(), w.real.data(), info);
  EXPECT_TRUE(w.intact());
  return info;
}

TEST(PositiveDefiniteCheckTest, ThresholdInSinglePrecision) {
  struct Case {
    const char* name;
    int n;
    std::vector<double> A;  // column-major
    int info;
  };
  const Case kCases[] = {
      {"identity", 2, {1, 0, 0, 1}, 0},
      {"diag(1, 1e-13)", 2, {1, 0, 0, 1e-13}, 1},
      {"diag(1, 1e-12): 1e-12 is above the single threshold", 2, {1, 0, 0, 1e-12}, 0},
      // Between 9.999999960041972e-13 and 1e-12: a double threshold would reject it.
      {"diag(1, 9.99999998e-13)", 2, {1, 0, 0, 9.99999998e-13}, 0},
      {"diag(1, 9.9999999e-13)", 2, {1, 0, 0, 9.9999999e-13}, 1},
      {"eigenvalues 3 and -1", 2, {1, 2, 2, 1}, 1},
      {"non-symmetric triangular, eigenvalues 1 and 2", 2, {1, 0, 5, 2}, 0},
      {"complex pair 1 +- 3i", 2, {1, 3, -3, 1}, 0},
      {"complex pair -1 +- 3i", 2, {-1, 3, -3, -1}, 1},
      {"1x1 positive", 1, {4}, 0},
      {"1x1 zero", 1, {0}, 1},
      {"3x3 positive definite", 3, {4, 1, 0, 1, 3, 1, 0, 1, 2}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pd_check(c.n, c.A), c.info);
  }
  EXPECT_EQ(kPositiveDefiniteThreshold, 9.999999960041972e-13);
}

TEST(PsdWorkspaceTest, DocumentedLengths) {
  // The documented lengths, worked out by hand: Schur n^2 + 6n (its copy, 5n of
  // DGEES work, n imaginary parts), the check 2n^2 + 7n, the eigen-solver n^2
  // plus the larger of DSYEVR's 26n and DSYEVD's 2n^2 + 6n + 1 (the latter from
  // n = 10 on) and 12n integers, the repair 2n^2 + n more, the factor of the
  // repair n^2 more.
  // The routines' tests run on workspaces of exactly these lengths followed by
  // canaries, so a layout that outgrew its length would show there.
  struct Case {
    std::int64_t n, schur, check, eigen, eigen_ints, repair, factor;
  };
  const Case kCases[] = {
      {1, 7, 9, 27, 12, 30, 31},          {2, 16, 22, 56, 24, 66, 70},
      {7, 91, 147, 231, 84, 336, 385},    {9, 135, 225, 315, 108, 486, 567},
      {10, 160, 270, 361, 120, 571, 671}, {100, 10600, 20700, 30601, 1200, 50701, 60701},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(schur_eigenvalues_work_size(c.n), c.schur);
    EXPECT_EQ(positive_definite_check_work_size(c.n), c.check);
    EXPECT_EQ(symmetric_eigen_work_size(c.n), c.eigen);
    EXPECT_EQ(symmetric_eigen_iwork_size(c.n), c.eigen_ints);
    EXPECT_EQ(nearest_psd_work_size(c.n), c.repair);
    EXPECT_EQ(psd_cholesky_factor_work_size(c.n), c.factor);
  }
}

TEST(PositiveDefiniteCheckTest, EmptyMatrixIsAccepted) {
  int info = -99;
  positive_definite_check(0, nullptr, nullptr, nullptr, info);
  EXPECT_EQ(info, 0);
}

TEST(SchurEigenvaluesTest, RealPartsAndSchurVectors) {
  // A = [[2, 1], [0, 3]] (column-major {2, 0, 1, 3}): eigenvalues 2 and 3.
  const std::vector<double> A{2, 0, 1, 3};
  Workspace w(schur_eigenvalues_work_size(2), 2);
  std::vector<double> wr(2), vs(4);
  int info = -99;
  schur_eigenvalues(2, A.data(), w.ints.data(), w.real.data(), wr.data(), vs.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(w.intact());
  std::sort(wr.begin(), wr.end());
  EXPECT_NEAR(wr[0], 2.0, 4 * kEps);
  EXPECT_NEAR(wr[1], 3.0, 4 * kEps);
  // vs is orthogonal.
  EXPECT_NEAR(vs[0] * vs[0] + vs[1] * vs[1], 1.0, 4 * kEps);
  EXPECT_NEAR(vs[0] * vs[2] + vs[1] * vs[3], 0.0, 4 * kEps);
}

// Q diag(lambda) Q' for a fixed orthogonal Q (a Householder reflection).
std::vector<double> with_eigenvalues(const std::vector<double>& lambda, std::vector<double>* Qout) {
  const int n = static_cast<int>(lambda.size());
  std::vector<double> v(n);
  double vv = 0.0;
  for (int i = 0; i < n; ++i) {
    v[i] = 1.0 + 0.5 * i * i - 0.3 * i;
    vv += v[i] * v[i];
  }
  std::vector<double> Q(n * n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) Q[i + n * j] = (i == j ? 1.0 : 0.0) - 2.0 * v[i] * v[j] / vv;
  }
  std::vector<double> A(n * n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      long double s = 0.0L;
      for (int k = 0; k < n; ++k)
        s += static_cast<long double>(Q[i + n * k]) * lambda[k] * Q[j + n * k];
      A[i + n * j] = static_cast<double>(s);
    }
  }
  if (Qout != nullptr) *Qout = Q;
  return A;
}

// The two ways of deciding, on the same matrix: the full check, the Cholesky
// proof alone and the Schur decision alone. The full check must give the
// Schur decision whether or not the proof settled it.
struct Decisions {
  int check, schur;
  bool shortcut;
};

Decisions decide(int n, const std::vector<double>& A) {
  Decisions d{};
  d.check = pd_check(n, A);
  Workspace w(positive_definite_check_work_size(n), n);
  d.shortcut = positive_definite_by_cholesky(n, A.data(), w.real.data());
  d.schur = -99;
  positive_definite_by_schur(n, A.data(), w.ints.data(), w.real.data(), d.schur);
  EXPECT_TRUE(w.intact());
  return d;
}

// Matrices with a fixed smallest eigenvalue near the threshold tau. The gap
// lambda_min - tau is given in units of n eps ||A||_2: the proof may settle
// only a gap above its margin (at least 64 (n + 1) eps ||A||_F, of order
// 100 n eps ||A||_2 here) and must settle one far above it.
TEST(PositiveDefiniteCheckTest, CholeskyProofAgreesWithSchurNearTheThreshold) {
  constexpr double tau = kPositiveDefiniteThreshold;
  enum Proof { kNever, kMaySettle, kMustSettle };
  struct Case {
    const char* name;
    std::vector<double> others;  // the other eigenvalues
    double relative_gap;         // (lambda_min - tau) / tau, used when units is 0
    double units;                // lambda_min - tau in units of n eps ||A||_2
    int decision;                // -1 where rounding decides it
    Proof proof;
  };
  const Case kCases[] = {
      {"at the threshold", {0.5, 1.0, 2.0}, 0.0, 0.0, -1, kNever},
      {"just above", {0.5, 1.0, 2.0}, 1e-6, 0.0, -1, kNever},
      {"just below", {0.5, 1.0, 2.0}, -1e-6, 0.0, -1, kNever},
      {"2% above", {0.5, 1.0, 2.0}, 0.02, 0.0, 0, kNever},
      {"2% below", {0.5, 1.0, 2.0}, -0.02, 0.0, 1, kNever},
      {"8 units above: inside the margin", {0.5, 1.0, 2.0}, 0.0, 8.0, 0, kNever},
      {"1e4 units above: outside the margin", {0.5, 1.0, 2.0}, 0.0, 1e4, 0, kMustSettle},
      {"large norm, 8 units above", {1e3, 2e3, 3e3, 5e3}, 0.0, 8.0, 0, kNever},
      {"large norm, 1e4 units above", {1e3, 2e3, 3e3, 5e3}, 0.0, 1e4, 0, kMustSettle},
      {"small norm, tau twice over", {1e-9, 3e-9}, 1.0, 0.0, 0, kMaySettle},
      {"small norm, 2% below", {1e-9, 3e-9}, -0.02, 0.0, 1, kNever},
      {"zero eigenvalue", {0.5, 1.0}, -1.0, 0.0, 1, kNever},
      {"negative eigenvalue", {0.5, 1.0}, -1e12 - 1.0, 0.0, 1, kNever},
      {"well inside", {0.5, 1.0, 2.0}, 1e10, 0.0, 0, kMustSettle},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.others.size()) + 1;
    double norm = 0.0;
    for (double l : c.others) norm = std::max(norm, std::fabs(l));
    const double gap = c.units != 0.0 ? c.units * n * kEps * norm : c.relative_gap * tau;
    std::vector<double> lambda = c.others;
    lambda.insert(lambda.begin(), tau + gap);
    const Decisions d = decide(n, with_eigenvalues(lambda, nullptr));
    EXPECT_EQ(d.check, d.schur);
    if (c.decision >= 0) {
      EXPECT_EQ(d.check, c.decision);
    }
    if (c.proof == kNever) {
      EXPECT_FALSE(d.shortcut);
    }
    if (c.proof == kMustSettle) {
      EXPECT_TRUE(d.shortcut);
    }
  }
}

// The proof covers symmetric matrices only: the lower triangle of
// [[2, 9], [1, 2]] completes to [[2, 1], [1, 2]] (eigenvalues 1 and 3), but
// the matrix itself has eigenvalues 5 and -1 (trace 4, determinant -5).
TEST(PositiveDefiniteCheckTest, CholeskyProofLeavesNonSymmetricMatricesToSchur) {
  const std::vector<double> A{2, 1, 9, 2};
  const Decisions d = decide(2, A);
  EXPECT_FALSE(d.shortcut);
  EXPECT_EQ(d.check, 1);
  EXPECT_EQ(d.schur, 1);
}

// Random covariance matrices: sample covariances of more returns than assets
// (positive definite, far from the threshold), of fewer (rank below n, so
// smallest eigenvalue 0 up to rounding) and factor covariances B B' / 3 + d I,
// whose smallest eigenvalue is d exactly once n > 3 (B has three columns),
// with d placed around the threshold. The scales of the returns keep the
// rounding of each matrix far below the distance of its smallest eigenvalue
// from the threshold, so that the decision is known.
TEST(PositiveDefiniteCheckTest, CholeskyProofAgreesWithSchurOnRandomCovariances) {
  std::mt19937_64 gen(20261214);
  auto uniform = [&gen] { return static_cast<double>(gen() >> 11) * 0x1p-53; };
  enum Kind { kMoreReturns, kFewerReturns, kFactor };
  struct Case {
    Kind kind;
    double d_over_tau;  // factor covariances: d / tau
    double lo, hi;      // log10 of the scale of the returns
    int decision;
  };
  const Case kCases[] = {
      {kMoreReturns, 0.0, -4, 2, 0}, {kFewerReturns, 0.0, -4, 0, 1}, {kFactor, 0.5, -3, -1, 1},
      {kFactor, 0.98, -3, -1, 1},    {kFactor, 1.02, -3, -1, 0},     {kFactor, 2.0, -3, -1, 0},
      {kFactor, 1e3, -3, -1, 0},
  };
  int settled = 0, total = 0;
  for (const Case& c : kCases) {
    for (int trial = 0; trial < 12; ++trial) {
      const int n = 4 + static_cast<int>(uniform() * 57);  // 4 .. 60
      const double scale = std::pow(10.0, c.lo + (c.hi - c.lo) * uniform());
      std::vector<double> A(static_cast<std::size_t>(n) * n, 0.0);
      if (c.kind == kFactor) {
        std::vector<double> B(static_cast<std::size_t>(n) * 3);
        for (int i = 0; i < n; ++i) {
          B[i * 3] = 0.15 + 0.1 * uniform();
          B[i * 3 + 1] = 0.2 * uniform() - 0.1;
          B[i * 3 + 2] = 0.2 * uniform() - 0.1;
        }
        for (int j = 0; j < n; ++j) {
          for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int f = 0; f < 3; ++f) s += B[i * 3 + f] * B[j * 3 + f];
            A[i + std::size_t(n) * j] = s / 3.0;
          }
        }
        // The scale goes on B B' only: d stays where the case puts it.
        for (double& v : A) v *= scale * scale;
        for (int i = 0; i < n; ++i)
          A[i + std::size_t(n) * i] += c.d_over_tau * kPositiveDefiniteThreshold;
      } else {
        const int T = c.kind == kMoreReturns ? 3 * n : n / 2;
        std::vector<double> R(static_cast<std::size_t>(T) * n), mean(n, 0.0);
        for (double& r : R) r = scale * (uniform() - 0.5);
        for (int t = 0; t < T; ++t) {
          for (int i = 0; i < n; ++i) mean[i] += R[t + std::size_t(T) * i] / T;
        }
        for (int j = 0; j < n; ++j) {
          for (int i = 0; i <= j; ++i) {
            double s = 0.0;
            for (int t = 0; t < T; ++t) {
              s += (R[t + std::size_t(T) * i] - mean[i]) * (R[t + std::size_t(T) * j] - mean[j]);
            }
            A[i + std::size_t(n) * j] = A[j + std::size_t(n) * i] = s / (T - 1);
          }
        }
      }
      SCOPED_TRACE("kind " + std::to_string(c.kind) + ", d/tau " + std::to_string(c.d_over_tau) +
                   ", n " + std::to_string(n) + ", trial " + std::to_string(trial));
      const Decisions d = decide(n, A);
      EXPECT_EQ(d.check, d.schur);
      EXPECT_EQ(d.check, c.decision);
      if (d.shortcut) {
        EXPECT_EQ(c.decision, 0);
      }
      if (c.kind == kMoreReturns || c.d_over_tau >= 1e3) {
        EXPECT_TRUE(d.shortcut);
      }
      settled += d.shortcut ? 1 : 0;
      ++total;
    }
  }
  // Both paths were taken.
  EXPECT_GT(settled, 0);
  EXPECT_LT(settled, total);
}

// Entries spanning a wide range: DGEES left to itself fails to converge on
// the first matrix (INFO 3); the next three are the matrices on which DSYEVR
// loops, each with a diagonal entry below 0, so not positive definite. The
// last two are 2^+-200 (2 I + E) with off-diagonal row sums of |E| at most
// 1.5: eigenvalues at least 2^+-200 / 2 (Gershgorin), so above the threshold
// and, scaled back, below it.
TEST(PositiveDefiniteCheckTest, WideRangeEntries) {
  struct Case {
    const char* name;
    int n;
    std::vector<double> A;
    int decision;
  };
  // Hand values for the first: the eigenvalues of [[0, b, c], [b, 0, d],
  // [c, d, 0]] solve l^3 - (b^2 + c^2 + d^2) l - 2 b c d = 0, so with b and d
  // tiny they are +-|c| (1 + O(b^2 / c^2)) and about 2 b d / c, i.e. 0.
  const double b = -1.4300244535179638e-199, c = -1.1093604748020745e+77,
               d = 2.8797278855787601e-246;
  const double big = 0x1p200, small = 0x1p-200;
  const auto looping = [](int k) {
    const auto& m = zva::test_support::kLoopingMatrices[k];
    return Case{m.name, 3, std::vector<double>(m.A.begin(), m.A.end()), 1};
  };
  const Case kCases[] = {
      {"zero diagonal, 1e77 in a corner", 3, {0, b, c, b, 0, d, c, d, 0}, 1},
      looping(0),
      looping(1),
      looping(2),
      {"2^200 (2 I + E)",
       3,
       {2 * big, 0.5 * big, -big, 0.5 * big, 2 * big, 0.25 * big, -big, 0.25 * big, 2 * big},
       0},
      {"2^-200 (2 I + E)",
       3,
       {2 * small, 0.5 * small, -small, 0.5 * small, 2 * small, 0.25 * small, -small, 0.25 * small,
        2 * small},
       1},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const Decisions got = decide(k.n, k.A);
    EXPECT_EQ(got.check, k.decision);
    EXPECT_EQ(got.schur, k.decision);
    Workspace w(schur_eigenvalues_work_size(k.n), k.n);
    std::vector<double> wr(k.n), vs(k.n * k.n);
    int info = -99;
    schur_eigenvalues(k.n, k.A.data(), w.ints.data(), w.real.data(), wr.data(), vs.data(), info);
    EXPECT_EQ(info, 0);
  }
  // The eigenvalues of the first, scaled back: +-|c| and 0, up to rounding
  // relative to |c|.
  Workspace w(schur_eigenvalues_work_size(3), 3);
  std::vector<double> wr(3), vs(9);
  int info = -99;
  schur_eigenvalues(3, kCases[0].A.data(), w.ints.data(), w.real.data(), wr.data(), vs.data(),
                    info);
  std::sort(wr.begin(), wr.end());
  EXPECT_LT(std::fabs(wr[0] - c) / (3 * kEps * std::fabs(c)), 10.0);
  EXPECT_LT(std::fabs(wr[1]) / (3 * kEps * std::fabs(c)), 10.0);
  EXPECT_LT(std::fabs(wr[2] + c) / (3 * kEps * std::fabs(c)), 10.0);
}

TEST(SymmetricEigenTest, ReadsOnlyTheUpperTriangle) {
  const std::vector<double> lambda{-2.0, 0.5, 1.0, 4.0};
  std::vector<double> A = with_eigenvalues(lambda, nullptr);
  const std::vector<double> full = A;
  for (int j = 0; j < 4; ++j) {
    for (int i = j + 1; i < 4; ++i) A[i + 4 * j] = kNaN;
  }
  Workspace w(symmetric_eigen_work_size(4), symmetric_eigen_iwork_size(4));
  std::vector<double> eig(4), Z(16);
  int info = -99;
  symmetric_eigen(4, A.data(), w.ints.data(), w.real.data(), eig.data(), Z.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(w.intact());
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(eig[k], lambda[k], 16 * kEps * 4) << k;
  // Scaled residual of A Z = Z diag(w) and of Z'Z = I.
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 4; ++i) {
      double az = 0.0, zz = 0.0;
      for (int j = 0; j < 4; ++j) {
        az += full[i + 4 * j] * Z[j + 4 * k];
        zz += Z[j + 4 * i] * Z[j + 4 * k];
      }
      EXPECT_LT(std::fabs(az - eig[k] * Z[i + 4 * k]) / (4 * 4.0 * kEps), 10.0);
      EXPECT_LT(std::fabs(zz - (i == k ? 1.0 : 0.0)) / (4 * kEps), 10.0);
    }
  }
}

TEST(SymmetricPartTest, FullPackedAndInPlace) {
  // [[1, 2], [4, 3]] column-major.
  const std::vector<double> A{1, 4, 2, 3};
  std::vector<double> B(4, kNaN), AP(3, kNaN), C = A;
  symmetric_part(2, A.data(), B.data());
  EXPECT_EQ(B, (std::vector<double>{1, 3, 3, 3}));
  symmetric_part_packed(2, A.data(), AP.data());
  EXPECT_EQ(AP, (std::vector<double>{1, 3, 3}));
  symmetrize_in_place(2, C.data());
  EXPECT_EQ(C, B);
}

TEST(NearestPsdTest, IndefiniteTwoByTwo) {
  // [[1, 2], [2, 1]]: the eigenvalue -1 becomes the floor, 3 stays:
  // 3 * (1,1)(1,1)'/2 = 1.5 everywhere.
  const std::vector<double> A{1, 2, 2, 1};
  Workspace w(nearest_psd_work_size(2), symmetric_eigen_iwork_size(2));
  std::vector<double> B(4, kNaN);
  int info = -99;
  nearest_psd(2, A.data(), kEigenvalueFloor, w.ints.data(), w.real.data(), B.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(w.intact());
  for (double v : B) EXPECT_NEAR(v, 1.5, 8 * kEps);
  EXPECT_EQ(B[1], B[2]);

  Workspace wp(nearest_psd_work_size(2), symmetric_eigen_iwork_size(2));
  const std::vector<double> AP{1, 2, 1};
  std::vector<double> BP(3, kNaN);
  nearest_psd_packed(2, AP.data(), wp.ints.data(), wp.real.data(), BP.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(wp.intact());
  for (double v : BP) EXPECT_NEAR(v, 1.5, 8 * kEps);
}

TEST(NearestPsdTest, FloorIsTheSinglePrecisionValue) {
  // A diagonal matrix is decomposed exactly, so the floored entry is the floor itself.
  const std::vector<double> A{1, 0, 0, -1};
  Workspace w(nearest_psd_work_size(2), symmetric_eigen_iwork_size(2));
  std::vector<double> B(4, kNaN);
  int info = -99;
  nearest_psd(2, A.data(), kEigenvalueFloor, w.ints.data(), w.real.data(), B.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(B[3], 1.0000000031710769e-30);
  EXPECT_EQ(B[0], 1.0);
  const std::vector<double> AP{1, 0, -1};
  std::vector<double> BP(3, kNaN);
  nearest_psd_packed(2, AP.data(), w.ints.data(), w.real.data(), BP.data(), info);
  EXPECT_EQ(BP[2], 1.0000000031710769e-30);
  // A caller's own floor is used as given.
  nearest_psd(2, A.data(), 0.25, w.ints.data(), w.real.data(), B.data(), info);
  EXPECT_EQ(B[3], 0.25);
}

TEST(NearestPsdTest, RaisesOnlyTheEigenvaluesBelowTheFloor) {
  struct Case {
    const char* name;
    std::vector<double> lambda;
    double floor;
  };
  const Case kCases[] = {
      {"positive definite is kept", {0.5, 1.0, 2.0, 3.0}, kEigenvalueFloor},
      {"two negative", {-3.0, -0.5, 1.0, 2.0}, kEigenvalueFloor},
      {"floor above a positive eigenvalue", {0.01, 0.2, 1.0}, 0.1},
      {"all negative", {-1.0, -2.0, -0.25}, kEigenvalueFloor},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.lambda.size());
    std::vector<double> Q;
    const std::vector<double> A = with_eigenvalues(c.lambda, &Q);
    std::vector<double> raised = c.lambda;
    for (double& l : raised) l = std::max(l, c.floor);
    const std::vector<double> expected = with_eigenvalues(raised, nullptr);
    Workspace w(nearest_psd_work_size(n), symmetric_eigen_iwork_size(n));
    std::vector<double> B(n * n, kNaN);
    int info = -99;
    nearest_psd(n, A.data(), c.floor, w.ints.data(), w.real.data(), B.data(), info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(w.intact());
    double scale = 0.0;
    for (double l : c.lambda) scale = std::max(scale, std::fabs(l));
    for (int k = 0; k < n * n; ++k) {
      EXPECT_LT(std::fabs(B[k] - expected[k]) / (n * scale * kEps), 20.0) << k;
    }
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) EXPECT_EQ(B[i + n * j], B[j + n * i]);
    }
    // The packed variant on the same matrix (its floor is fixed).
    if (c.floor == kEigenvalueFloor) {
      std::vector<double> AP(n * (n + 1) / 2), BP(n * (n + 1) / 2, kNaN);
      pack_upper(n, A.data(), AP.data());
      nearest_psd_packed(n, AP.data(), w.ints.data(), w.real.data(), BP.data(), info);
      EXPECT_EQ(info, 0);
      for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= j; ++i) {
          EXPECT_LT(
              std::fabs(BP[packed_at(i, j)] - expected[(i - 1) + n * (j - 1)]) / (n * scale * kEps),
              20.0);
        }
      }
    }
  }
}

TEST(CholeskyTest, FactorOfAPositiveDefiniteMatrix) {
  const std::vector<double> A{4, 2, -2, 2, 10, 1, -2, 1, 6};
  Workspace w(9, 0);
  std::vector<double> L(9, kNaN);
  int info = -99;
  cholesky_lower(3, A.data(), w.real.data(), L.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(w.intact());
  // Hand factor: L = [[2, 0, 0], [1, 3, 0], [-1, 2/3, sqrt(41)/3]].
  const std::vector<double> expected{2, 1, -1, 0, 3, 2.0 / 3.0, 0, 0, std::sqrt(41.0) / 3.0};
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(L[k], expected[k], 8 * kEps * 10) << k;
  EXPECT_EQ(L[3], 0.0);
  EXPECT_EQ(L[6], 0.0);
  EXPECT_EQ(L[7], 0.0);

  Workspace wp(psd_cholesky_factor_work_size(3), symmetric_eigen_iwork_size(3));
  std::vector<double> LP(9, kNaN);
  psd_cholesky_factor(3, A.data(), wp.ints.data(), wp.real.data(), LP.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(wp.intact());
  // Scaled residual of L L' - A.
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += LP[i + 3 * k] * LP[j + 3 * k];
      EXPECT_LT(std::fabs(s - A[i + 3 * j]) / (3 * 10.0 * kEps), 20.0);
    }
  }
}

TEST(CholeskyTest, RejectedMatrixLeavesTheFactorUnwritten) {
  struct Case {
    const char* name;
    std::vector<double> A;
  };
  // [[1, 1], [1, 1]] repairs to a matrix whose second pivot rounds to zero or
  // below; [[1, 2], [2, 1]] likewise after its eigenvalue -1 is floored.
  const Case kCases[] = {{"singular", {1, 1, 1, 1}}, {"indefinite", {1, 2, 2, 1}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> L(4, kNaN);
    Workspace w(4, 0);
    int info = -99;
    cholesky_lower(2, c.A.data(), w.real.data(), L.data(), info);
    EXPECT_GT(info, 0);
    Workspace wp(psd_cholesky_factor_work_size(2), symmetric_eigen_iwork_size(2));
    psd_cholesky_factor(2, c.A.data(), wp.ints.data(), wp.real.data(), L.data(), info);
    EXPECT_TRUE(wp.intact());
    EXPECT_EQ(info, 2);
    for (double v : L) EXPECT_TRUE(std::isnan(v));
  }
}

TEST(CholeskyTest, ZeroMatrixFactorsAtTheFloor) {
  // Every eigenvalue is raised to 1e-30 (single), so L = sqrt(floor) I.
  const std::vector<double> S(4, 0.0);
  Workspace w(psd_cholesky_factor_work_size(2), symmetric_eigen_iwork_size(2));
  std::vector<double> L(4, kNaN);
  int info = -99;
  psd_cholesky_factor(2, S.data(), w.ints.data(), w.real.data(), L.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(L[0], std::sqrt(1.0000000031710769e-30));
  EXPECT_EQ(L[1], 0.0);
  EXPECT_EQ(L[2], 0.0);
  EXPECT_EQ(L[3], std::sqrt(1.0000000031710769e-30));
}

// ---------------------------------------------------------------------------
// The proof that a matrix lies above a floor, and the factor it lets through
// unrepaired.

bool above_floor(int n, const std::vector<double>& A, double floor) {
  Workspace w(static_cast<std::int64_t>(n) * n, 0);
  const bool proved = above_floor_by_cholesky(n, A.data(), floor, w.real.data());
  EXPECT_TRUE(w.intact());
  return proved;
}

TEST(AboveFloorTest, ProvesOnlyWhatTheEigenvaluesSay) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    int n;
    std::vector<double> A;  // column-major; only the upper triangle is read
    double floor;
    bool proved;
  };
  const Case kCases[] = {
      {"identity above 0.5", 2, {1, 0, 0, 1}, 0.5, true},
      {"identity at its own eigenvalue", 2, {1, 0, 0, 1}, 1.0, false},
      {"diag(2, 1) just above 1 - 1e-6", 2, {2, 0, 0, 1}, 1.0 - 1e-6, true},
      {"singular", 2, {1, 1, 1, 1}, 0.0, false},
      {"indefinite", 2, {1, 2, 2, 1}, 0.0, false},
      // Eigenvalues near 1e10 and 0.75e-10: a shift of n eps trace, 7e-6,
      // would hide the small one; the scaled proof sees correlation 0.5.
      {"graded, correlation 0.5", 2, {1e10, 0.5, 0.5, 1e-10}, kEigenvalueFloor, true},
      {"graded, correlation 1 - 1e-9", 2, {1e10, 1 - 1e-9, 1 - 1e-9, 1e-10}, 0.0, true},
      {"graded, correlation 1", 2, {1e10, 1, 1, 1e-10}, 0.0, false},
      {"1e-40 I below the floor 1e-30", 2, {1e-40, 0, 0, 1e-40}, kEigenvalueFloor, false},
      {"1e-29 I above it", 2, {1e-29, 0, 0, 1e-29}, kEigenvalueFloor, true},
      {"1e300 I", 2, {1e300, 0, 0, 1e300}, kEigenvalueFloor, true},
      {"off-diagonal far beyond the diagonal", 2, {1, 1e200, 1e200, 1}, 0.0, false},
      {"NaN below the diagonal, not read", 2, {1, kNaN, 0.5, 1}, 0.0, true},
      {"NaN above the diagonal", 2, {1, 0.5, kNaN, 1}, 0.0, false},
      {"infinite diagonal", 2, {kInf, 0, 0, 1}, 0.0, false},
      {"empty", 0, {}, 0.0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(above_floor(c.n, c.A, c.floor), c.proved);
  }
}

// D R D with R = (1 - rho) I + rho 1 1' (smallest eigenvalue 1 - rho) and the
// standard deviations D spread evenly in log scale over [lo, hi], column-major,
// in the order 3i mod n (not monotone when 3 does not divide n: the order in
// which the tridiagonal reduction meets them then loses the small ones).
std::vector<double> graded_covariance(int n, double rho, double lo, double hi) {
  std::vector<double> d(n), S(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    d[i] = lo * std::pow(hi / lo, n > 1 ? (3 * i % n) / (n - 1.0) : 0.0);
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) S[i + j * n] = (i == j ? 1.0 : rho) * d[i] * d[j];
  }
  return S;
}

TEST(AboveFloorTest, GradedCovariancesWithASoundCorrelationAreProved) {
  struct Case {
    int n;
    double rho, lo, hi;
  };
  const Case kCases[] = {{5, 0.3, 1e-8, 1.0},    {12, 0.6, 1e-6, 1e2},  {40, 0.2, 1e-4, 1e4},
                         {40, -0.02, 1e-8, 1e8}, {3, 0.999, 1e-3, 1.0}, {100, 0.5, 1e-5, 1e3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << "n=" << c.n << " rho=" << c.rho << " sd " << c.lo << ".." << c.hi);
    EXPECT_TRUE(above_floor(c.n, graded_covariance(c.n, c.rho, c.lo, c.hi), kEigenvalueFloor));
  }
}

TEST(CholeskyTest, GradedCovarianceIsFactoredWithoutTheRepair) {
  // Standard deviations over 1e-8..1: the repair's rounding of about
  // n eps |S| = 2e-15 would be 2e1 of the smallest variance. The factor of S
  // itself gives back every entry within a few n eps of sqrt(S_ii S_jj).
  const int n = 10;
  const std::vector<double> S = graded_covariance(n, 0.4, 1e-8, 1.0);
  Workspace w(psd_cholesky_factor_work_size(n), symmetric_eigen_iwork_size(n));
  std::vector<double> L(static_cast<std::size_t>(n) * n, kNaN);
  int info = -99;
  psd_cholesky_factor(n, S.data(), w.ints.data(), w.real.data(), L.data(), info);
  ASSERT_EQ(info, 0);
  EXPECT_TRUE(w.intact());
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      long double s = 0.0L;
      for (int k = 0; k < n; ++k) s += static_cast<long double>(L[i + k * n]) * L[j + k * n];
      const long double scale = std::sqrt(static_cast<long double>(S[i + i * n]) * S[j + j * n]);
      EXPECT_LE(std::fabs(s - S[i + j * n]) / scale, 4.0L * n * kEps) << i << "," << j;
    }
  }
}

// A NaN or an infinity in what LAPACK would read is refused before the call
// (DSYEVR's bisection can loop for ever on one): every routine returns
// kNotFinite at once and writes no output.
TEST(PsdTest, NonFiniteMatrixIsRefusedBeforeLapack) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    int row, col;  // 0-based, in a 3-by-3 column-major matrix
    double bad;
    bool upper_read, lower_read;  // whether DSYEVR (upper) / DPOTRF (lower) see it
  };
  const Case kCases[] = {
      {"NaN on the diagonal", 0, 0, kNaN, true, true},
      {"+inf above the diagonal", 0, 2, kInf, true, false},
      {"-inf below the diagonal", 2, 1, -kInf, false, true},
      {"NaN below the diagonal", 1, 0, kNaN, false, true},
  };
  const int n = 3;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> A{4, 1, 0, 1, 3, 1, 0, 1, 2};
    A[c.row + n * c.col] = c.bad;
    int info = -99;
    // DGEES reads the whole matrix.
    EXPECT_EQ(pd_check(n, A), kNotFinite);

    std::vector<double> out(n * n, kCanary), w(n), wr(n, kCanary);
    Workspace ws(schur_eigenvalues_work_size(n), n);
    schur_eigenvalues(n, A.data(), ws.ints.data(), ws.real.data(), wr.data(), out.data(), info);
    EXPECT_EQ(info, kNotFinite);
    for (double v : wr) EXPECT_EQ(v, kCanary);

    Workspace we(nearest_psd_work_size(n), symmetric_eigen_iwork_size(n));
    symmetric_eigen(n, A.data(), we.ints.data(), we.real.data(), w.data(), out.data(), info);
    EXPECT_EQ(info, c.upper_read ? kNotFinite : 0);
    nearest_psd(n, A.data(), kEigenvalueFloor, we.ints.data(), we.real.data(), out.data(), info);
    EXPECT_EQ(info, c.upper_read ? kNotFinite : 0);
    if (c.upper_read) {
      for (double v : out) EXPECT_EQ(v, kCanary);
    }

    std::fill(out.begin(), out.end(), kCanary);
    Workspace wc(n * n, 0);
    cholesky_lower(n, A.data(), wc.real.data(), out.data(), info);
    EXPECT_EQ(info, c.lower_read ? kNotFinite : 0);
    if (c.lower_read) {
      for (double v : out) EXPECT_EQ(v, kCanary);
    }

    std::fill(out.begin(), out.end(), kCanary);
    Workspace wf(psd_cholesky_factor_work_size(n), symmetric_eigen_iwork_size(n));
    psd_cholesky_factor(n, A.data(), wf.ints.data(), wf.real.data(), out.data(), info);
    EXPECT_EQ(info, c.upper_read ? kNotFinite : 0);
    EXPECT_TRUE(wf.intact());
    if (c.upper_read) {
      for (double v : out) EXPECT_EQ(v, kCanary);
    }
  }
}

TEST(PsdTest, NonFinitePackedMatrixIsRefused) {
  const std::vector<double> AP{1, kNaN, 1};  // [[1, NaN], [NaN, 1]]
  Workspace w(nearest_psd_work_size(2), symmetric_eigen_iwork_size(2));
  std::vector<double> BP(3, kCanary);
  int info = -99;
  nearest_psd_packed(2, AP.data(), w.ints.data(), w.real.data(), BP.data(), info);
  EXPECT_EQ(info, kNotFinite);
  for (double v : BP) EXPECT_EQ(v, kCanary);
}

TEST(PsdTest, EmptyOrderWritesNothing) {
  double out[4] = {kNaN, kNaN, kNaN, kNaN};
  const double in[4] = {1, 0, 0, 1};
  int info = -99;
  symmetric_eigen(0, in, nullptr, nullptr, out, out, info);
  EXPECT_EQ(info, 0);
  info = -99;
  nearest_psd(0, in, kEigenvalueFloor, nullptr, nullptr, out, info);
  EXPECT_EQ(info, 0);
  info = -99;
  nearest_psd_packed(0, in, nullptr, nullptr, out, info);
  EXPECT_EQ(info, 0);
  info = -99;
  cholesky_lower(0, in, nullptr, out, info);
  EXPECT_EQ(info, 0);
  info = -99;
  psd_cholesky_factor(0, in, nullptr, nullptr, out, info);
  EXPECT_EQ(info, 0);
  symmetric_part(0, in, out);
  symmetric_part_packed(0, in, out);
  for (double v : out) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
}  // namespace zva::toolkit
