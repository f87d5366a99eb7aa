#include "toolkit/psd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "toolkit/blas_lapack.h"
#include "toolkit/dense.h"
#include "toolkit/finite.h"
#include "toolkit/packed.h"
#include "toolkit/workspace.h"

namespace zva::toolkit {

namespace {

using toolkit::Carver;

// DGEES is run without sorting, so the selection function is never called.
int select_none(const double*, const double*) { return 0; }

// Segments of each routine's workspaces, in the order they lie.
struct SchurSegments {
  double* copy;       // n x n: the copy of A
  double* gees_work;  // 5n: DGEES's work
  double* wi;         // n: imaginary parts
};

SchurSegments schur_layout(std::int64_t n, Carver<double>& rw) {
  SchurSegments s{};
  s.copy = rw.take(square(n));
  s.gees_work = rw.take(size_product(5, n));
  s.wi = rw.take(n);
  return s;
}

struct PositiveDefiniteSegments {
  SchurSegments schur;
  double* wr;  // n: real parts
  double* vs;  // n x n: Schur vectors
};

PositiveDefiniteSegments positive_definite_layout(std::int64_t n, Carver<double>& rw) {
  PositiveDefiniteSegments s{};
  s.schur = schur_layout(n, rw);
  s.wr = rw.take(n);
  s.vs = rw.take(square(n));
  return s;
}

struct EigenSegments {
  double* copy;        // n x n: the copy of A
  double* syevr_work;  // 26n: DSYEVR's real work
  int* syevr_iwork;    // 10n: DSYEVR's integer work
  int* isuppz;         // 2n: support indices
};

EigenSegments eigen_layout(std::int64_t n, Carver<int>& iw, Carver<double>& rw) {
  EigenSegments s{};
  s.copy = rw.take(square(n));
  s.syevr_work = rw.take(size_product(26, n));
  s.syevr_iwork = iw.take(size_product(10, n));
  s.isuppz = iw.take(size_product(2, n));
  return s;
}

// The repair: the full matrix (the unpacked input in the packed variant, then
// the rebuilt matrix), the eigenvalues, the eigenvectors and the eigen-solver's
// workspace, whose first n x n also hold the scaled eigenvectors in the rebuild.
struct RepairSegments {
  double* full;         // n x n
  double* eigenvalues;  // n
  double* vectors;      // n x n
  EigenSegments eigen;
};

RepairSegments repair_layout(std::int64_t n, Carver<int>& iw, Carver<double>& rw) {
  RepairSegments s{};
  s.full = rw.take(square(n));
  s.eigenvalues = rw.take(n);
  s.vectors = rw.take(square(n));
  s.eigen = eigen_layout(n, iw, rw);
  return s;
}

// The factor of the repaired matrix: the repaired matrix, then the repair's
// workspace, whose first n x n later hold the copy that DPOTRF factors.
struct FactorSegments {
  double* repaired;  // n x n
  RepairSegments repair;
};

FactorSegments factor_layout(std::int64_t n, Carver<int>& iw, Carver<double>& rw) {
  FactorSegments s{};
  s.repaired = rw.take(square(n));
  s.repair = repair_layout(n, iw, rw);
  return s;
}

// Real and integer lengths of a layout.
template <class Layout>
std::int64_t real_length(Layout&& layout) {
  std::int64_t iw = 0, rw = 0;
  measure_layout(layout, iw, rw);
  return rw;
}

}  // namespace

std::int64_t schur_eigenvalues_work_size(std::int64_t n) {
  return real_length([=](Carver<int>&, Carver<double>& rw) { schur_layout(n, rw); });
}

std::int64_t positive_definite_check_work_size(std::int64_t n) {
  return real_length([=](Carver<int>&, Carver<double>& rw) { positive_definite_layout(n, rw); });
}

std::int64_t symmetric_eigen_work_size(std::int64_t n) {
  return real_length([=](Carver<int>& iw, Carver<double>& rw) { eigen_layout(n, iw, rw); });
}

std::int64_t symmetric_eigen_iwork_size(std::int64_t n) {
  std::int64_t iw = 0, rw = 0;
  measure_layout([=](Carver<int>& i, Carver<double>& r) { eigen_layout(n, i, r); }, iw, rw);
  return iw;
}

std::int64_t nearest_psd_work_size(std::int64_t n) {
  return real_length([=](Carver<int>& iw, Carver<double>& rw) { repair_layout(n, iw, rw); });
}

std::int64_t psd_cholesky_factor_work_size(std::int64_t n) {
  return real_length([=](Carver<int>& iw, Carver<double>& rw) { factor_layout(n, iw, rw); });
}

void schur_eigenvalues(int n, const double* A, int* bwork, double* work, double* wr, double* vs,
                       int& info) {
  info = 0;
  if (n < 1) return;
  finite_check('A', n, n, A, info);  // DGEES reads the whole matrix
  if (info != 0) return;
  Carver<double> real(work);
  const SchurSegments ws = schur_layout(n, real);
  matrix_copy(n, n, A, ws.copy);
  int sdim = 0;
  lapack::dgees('V', 'N', select_none, n, ws.copy, n, sdim, wr, ws.wi, vs, n, ws.gees_work, 5 * n,
                bwork, info);
}

void positive_definite_check(int n, const double* A, int* bwork, double* work, int& info) {
  info = 0;
  if (n < 1) return;
  Carver<double> real(work);
  const PositiveDefiniteSegments ws = positive_definite_layout(n, real);
  schur_eigenvalues(n, A, bwork, work, ws.wr, ws.vs, info);
  if (info == kNotFinite) return;  // wr was not written
  double smallest = 0.0;
  vector_min(n, ws.wr, smallest);
  if (smallest < kPositiveDefiniteThreshold) info = 1;
}

namespace {

// Reference DSYEVR can loop for ever in its bisection on a finite matrix whose
// entries span a wide range (1e306 beside 1e-8, for one); its own scaling only
// brings the norm into a broad safe range and does not prevent it. Scaled by a
// power of two so that the largest entry lies in [0.5, 1), every such matrix
// tried returned. Ordinary matrices, whose largest entry lies within
// [2^-100, 2^100], are left alone, so their results do not change by a bit.
constexpr int kEigenScaleExponentLimit = 100;

// The exponent e with the largest |entry| of the upper triangle in
// [2^(e-1), 2^e), or 0 when that entry lies within [2^-100, 2^100] or is 0.
int eigen_scale_exponent(int n, const double* A) {
  double largest = 0.0;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i) largest = std::max(largest, std::fabs(A[at(n, i, j)]));
  }
  const double low = std::ldexp(1.0, -kEigenScaleExponentLimit);
  const double high = std::ldexp(1.0, kEigenScaleExponentLimit);
  if (largest == 0.0 || (largest >= low && largest <= high)) return 0;
  int exponent = 0;
  std::frexp(largest, &exponent);
  return exponent;
}

}  // namespace

void symmetric_eigen(int n, const double* A, int* iwork, double* work, double* w, double* Z,
                     int& info) {
  info = 0;
  if (n < 1) return;
  finite_check('U', n, n, A, info);  // DSYEVR reads the upper triangle
  if (info != 0) return;
  Carver<int> ints(iwork);
  Carver<double> real(work);
  const EigenSegments ws = eigen_layout(n, ints, real);
  matrix_copy(n, n, A, ws.copy);
  // A power of two scales exactly: the eigenvalues are scaled back below and
  // the eigenvectors are those of A.
  const int exponent = eigen_scale_exponent(n, A);
  if (exponent != 0) {
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= j; ++i)
        ws.copy[at(n, i, j)] = std::ldexp(ws.copy[at(n, i, j)], -exponent);
    }
  }
  int found = 0;
  lapack::dsyevr('V', 'A', 'U', n, ws.copy, n, 0.0, 0.0, 1, n, 0.0, found, w, Z, n, ws.isuppz,
                 ws.syevr_work, 26 * n, ws.syevr_iwork, 10 * n, info);
  if (exponent != 0) {
    for (int k = 0; k < n; ++k) w[k] = std::ldexp(w[k], exponent);
  }
}

void symmetric_part(int n, const double* A, double* B) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) B[at(n, i, j)] = (A[at(n, i, j)] + A[at(n, j, i)]) * 0.5;
  }
}

void symmetric_part_packed(int n, const double* A, double* AP) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i) AP[packed_at(i, j)] = (A[at(n, j, i)] + A[at(n, i, j)]) * 0.5;
  }
}

void symmetrize_in_place(int n, double* A) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i) {
      const double v = (A[at(n, i, j)] + A[at(n, j, i)]) * 0.5;
      A[at(n, i, j)] = v;
      A[at(n, j, i)] = v;
    }
  }
}

namespace {

// Shared core of the two repairs: the rebuilt matrix lands in the full-matrix
// segment, the first of the workspace.
void repair_into_work(int n, const double* A, double floor, int* iwork, double* work, int& info) {
  Carver<int> ints(iwork);
  Carver<double> real(work);
  const RepairSegments ws = repair_layout(n, ints, real);
  symmetric_eigen(n, A, iwork, ws.eigen.copy, ws.eigenvalues, ws.vectors, info);
  if (info < 0) return;
  for (int i = 0; i < n; ++i) {
    if (floor > ws.eigenvalues[i]) ws.eigenvalues[i] = floor;
  }
  eigen_rebuild(n, ws.vectors, ws.eigenvalues, ws.eigen.copy, ws.full);
}

}  // namespace

void nearest_psd_packed(int n, const double* AP, int* iwork, double* work, double* BP, int& info) {
  info = 0;
  if (n < 1) return;
  unpack_symmetric(n, AP, work);
  repair_into_work(n, work, kEigenvalueFloor, iwork, work, info);
  if (info < 0) return;
  symmetric_part_packed(n, work, BP);
}

void nearest_psd(int n, const double* A, double floor, int* iwork, double* work, double* B,
                 int& info) {
  info = 0;
  if (n < 1) return;
  repair_into_work(n, A, floor, iwork, work, info);
  if (info < 0) return;
  symmetric_part(n, work, B);
}

void cholesky_lower(int n, const double* A, double* work, double* L, int& info) {
  info = 0;
  if (n < 1) return;
  finite_check('L', n, n, A, info);  // DPOTRF reads the lower triangle
  if (info != 0) return;
  matrix_copy(n, n, A, work);
  lapack::dpotrf('L', n, work, n, info);
  if (info == 0) lower_triangle(n, work, L);
}

void psd_cholesky_factor(int n, const double* S, int* iwork, double* work, double* L, int& info) {
  info = 0;
  if (n < 1) return;
  Carver<int> ints(iwork);
  Carver<double> real(work);
  const FactorSegments ws = factor_layout(n, ints, real);
  nearest_psd(n, S, kEigenvalueFloor, iwork, ws.repair.full, ws.repaired, info);
  if (info >= 0) cholesky_lower(n, ws.repaired, ws.repair.full, L, info);
}

}  // namespace zva::toolkit
