#include "toolkit/psd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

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
  // DGEES work, n imaginary parts), the check 2n^2 + 7n, DSYEVR n^2 + 26n and
  // 12n integers, the repair 3n^2 + 27n, the factor of the repair 4n^2 + 27n.
  // The routines' tests run on workspaces of exactly these lengths followed by
  // canaries, so a layout that outgrew its length would show there.
  struct Case {
    std::int64_t n, schur, check, eigen, eigen_ints, repair, factor;
  };
  const Case kCases[] = {
      {1, 7, 9, 27, 12, 30, 31},
      {2, 16, 22, 56, 24, 66, 70},
      {7, 91, 147, 231, 84, 336, 385},
      {100, 10600, 20700, 12600, 1200, 32700, 42700},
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
