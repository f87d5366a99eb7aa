#include "toolkit/psd.h"

#include <cstdint>

#include "toolkit/blas_lapack.h"
#include "toolkit/dense.h"
#include "toolkit/finite.h"
#include "toolkit/packed.h"

namespace zva::toolkit {

namespace {

// DGEES is run without sorting, so the selection function is never called.
int select_none(const double*, const double*) { return 0; }

std::int64_t square(int n) { return static_cast<std::int64_t>(n) * n; }

}  // namespace

void schur_eigenvalues(int n, const double* A, int* bwork, double* work, double* wr, double* vs,
                       int& info) {
  info = 0;
  if (n < 1) return;
  const std::int64_t nn = square(n);
  double* copy = work;               // 1 .. n^2
  double* gees_work = work + nn;     // n^2+1 .. n^2+5n
  double* wi = work + nn + 5LL * n;  // n^2+5n+1 .. n^2+6n
  finite_check('A', n, n, A, info);  // DGEES reads the whole matrix
  if (info != 0) return;
  matrix_copy(n, n, A, copy);
  int sdim = 0;
  lapack::dgees('V', 'N', select_none, n, copy, n, sdim, wr, wi, vs, n, gees_work, 5 * n, bwork,
                info);
}

void positive_definite_check(int n, const double* A, int* bwork, double* work, int& info) {
  info = 0;
  if (n < 1) return;
  const std::int64_t nn = square(n);
  double* wr = work + nn + 6LL * n;  // n^2+6n+1 .. n^2+7n
  double* vs = work + nn + 7LL * n;  // n^2+7n+1 .. 2n^2+7n
  schur_eigenvalues(n, A, bwork, work, wr, vs, info);
  if (info == kNotFinite) return;  // wr was not written
  double smallest = 0.0;
  vector_min(n, wr, smallest);
  if (smallest < kPositiveDefiniteThreshold) info = 1;
}

void symmetric_eigen(int n, const double* A, int* iwork, double* work, double* w, double* Z,
                     int& info) {
  info = 0;
  if (n < 1) return;
  double* copy = work;                    // 1 .. n^2
  double* syevr_work = work + square(n);  // n^2+1 .. n^2+26n
  int* isuppz = iwork + 10LL * n;         // 10n+1 .. 12n
  finite_check('U', n, n, A, info);       // DSYEVR reads the upper triangle
  if (info != 0) return;
  matrix_copy(n, n, A, copy);
  int found = 0;
  lapack::dsyevr('V', 'A', 'U', n, copy, n, 0.0, 0.0, 1, n, 0.0, found, w, Z, n, isuppz, syevr_work,
                 26 * n, iwork, 10 * n, info);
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

// Shared core of the two repairs. work: 1..n^2 the full input (already there in
// the packed variant), then the rebuilt matrix; n^2+1..n^2+n eigenvalues;
// n^2+n+1..2n^2+n eigenvectors; 2n^2+n+1..3n^2+27n the workspace of
// symmetric_eigen, whose first n^2 hold the scaled eigenvectors in the rebuild.
void repair_into_work(int n, const double* A, double floor, int* iwork, double* work, int& info) {
  const std::int64_t nn = square(n);
  double* rebuilt = work;
  double* eigenvalues = work + nn;
  double* vectors = work + nn + n;
  double* eigen_work = work + 2 * nn + n;
  symmetric_eigen(n, A, iwork, eigen_work, eigenvalues, vectors, info);
  if (info < 0) return;
  for (int i = 0; i < n; ++i) {
    if (floor > eigenvalues[i]) eigenvalues[i] = floor;
  }
  eigen_rebuild(n, vectors, eigenvalues, eigen_work, rebuilt);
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
  // work: 1..n^2 the repaired matrix; n^2+1..4n^2+27n the repair's workspace,
  // of which n^2+1..2n^2 later hold the copy that DPOTRF factors.
  double* repaired = work;
  double* rest = work + square(n);
  nearest_psd(n, S, kEigenvalueFloor, iwork, rest, repaired, info);
  if (info >= 0) cholesky_lower(n, repaired, rest, L, info);
}

}  // namespace zva::toolkit
