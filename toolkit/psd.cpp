#include "toolkit/psd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "toolkit/blas_lapack.h"
#include "toolkit/blocks.h"
#include "toolkit/dense.h"
#include "toolkit/finite.h"
#include "toolkit/packed.h"
#include "toolkit/scaling.h"
#include "toolkit/symmetric_eigen.h"
#include "toolkit/workspace.h"

namespace zva::toolkit {

namespace {

using toolkit::Carver;

// DGEES is run without sorting, so the selection function is never called.
int select_none(const double*, const double*) { return 0; }

double largest_magnitude(std::int64_t count, const double* A) {
  double largest = 0.0;
  for (std::int64_t k = 0; k < count; ++k) largest = std::max(largest, std::fabs(A[k]));
  return largest;
}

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

// The repair: the full matrix (the unpacked input in the packed variant, then
// the rebuilt matrix), the eigenvalues, the eigenvectors and the eigen-solver's
// workspace, whose first n x n also hold the scaled eigenvectors in the rebuild.
struct RepairSegments {
  double* full;         // n x n
  double* eigenvalues;  // n
  double* vectors;      // n x n
  double* eigen_work;   // symmetric_eigen's real work
};

RepairSegments repair_layout(std::int64_t n, Carver<int>& iw, Carver<double>& rw) {
  RepairSegments s{};
  s.full = rw.take(square(n));
  s.eigenvalues = rw.take(n);
  s.vectors = rw.take(square(n));
  s.eigen_work = rw.take(symmetric_eigen_work_size(n));
  iw.take(symmetric_eigen_iwork_size(n));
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
  // Scaled by a power of two, A has the same Schur vectors and its eigenvalues
  // scale back exactly.
  const int shift = shift_to_scale(largest_magnitude(square(n), A));
  scaled_copy(n, A, shift, ws.copy);
  int sdim = 0;
  lapack::dgees('V', 'N', select_none, n, ws.copy, n, sdim, wr, ws.wi, vs, n, ws.gees_work, 5 * n,
                bwork, info);
  if (shift != 0) {
    scale_by_power_of_two(n, -shift, wr);
    scale_by_power_of_two(n, -shift, ws.wi);
  }
}

// Skipping DGEES. When the Cholesky factorisation of B = A - s I succeeds for
// a symmetric A, with s = threshold + margin, the smallest eigenvalue of A
// exceeds the threshold by more than DGEES's error, so DGEES would have found
// every real part at or above the threshold: the answer is 0 without it.
// With u = eps / 2 and ||.||_2 <= ||.||_F:
// - forming B rounds each diagonal entry by at most u (|a_ii| + s);
// - a Cholesky factor R computed in floating point (blocked or not, with
//   ordinary matrix products) satisfies R'R = B + dB with
//   |dB| <= gamma_{n+1} |R'| |R|, gamma_k = k u / (1 - k u), so
//   ||dB||_2 <= gamma_{n+1} ||R||_F^2 = gamma_{n+1} trace(R'R)
//            <= gamma_{n+1} (1 + u) trace(A) / (1 - gamma_{n+1})
//            <  (n + 1) eps trace(A) for any n below 10^13;
//   R'R being positive definite, lambda_min(A) > s - ||dB||_2 - u (|a_ii| + s);
// - DGEES returns the exact Schur form of A + E with ||E||_2 <= p(n) eps ||A||_2,
//   p(n) a modest function of n (about n for the Householder reduction and the
//   QR sweeps that follow, far less in practice); A being symmetric, hence
//   normal, every eigenvalue of A + E lies within ||E||_2 of one of A
//   (Bauer-Fike), so no real part it returns falls below lambda_min(A) - ||E||_2.
// The margin (n + 1) eps (c ||A||_F + trace(A)) with c = 64 covers the
// factorisation's term, the diagonal's rounding (at most eps ||A||_F, since
// s < a_ii once B factors) and DGEES's error up to p(n) = 62 (n + 1), with
// room for the rounding of the margin itself. A matrix within the margin of
// the threshold, or one that is not symmetric, not ordinary in magnitude, or
// not positive definite, goes to DGEES as before.
constexpr double kSchurErrorFactor = 64.0;

bool positive_definite_by_cholesky(int n, const double* A, double* work) {
  if (n < 1) return false;
  double largest = 0.0, squares = 0.0, trace = 0.0;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i) {
      const double a = A[at(n, i, j)];
      if (!(a == A[at(n, j, i)])) return false;  // not symmetric, or a NaN
      largest = std::max(largest, std::fabs(a));
      squares += (i == j ? 1.0 : 2.0) * a * a;
    }
    trace += std::fabs(A[at(n, j, j)]);
  }
  if (largest == 0.0 || !ordinary_magnitude(largest)) return false;
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const double margin = (n + 1.0) * eps * (kSchurErrorFactor * std::sqrt(squares) + trace);
  const double shift = kPositiveDefiniteThreshold + margin;
  matrix_copy(n, n, A, work);
  for (int j = 1; j <= n; ++j) work[at(n, j, j)] -= shift;
  int info = 0;
  lapack::dpotrf('L', n, work, n, info);
  return info == 0;
}

void positive_definite_by_schur(int n, const double* A, int* bwork, double* work, int& info) {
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

void positive_definite_check(int n, const double* A, int* bwork, double* work, int& info) {
  info = 0;
  // The factorisation works in the first n x n of the workspace, where the
  // Schur path copies A. It declines a NaN (not equal to its mirror) and an
  // infinity (not ordinary); the Schur path refuses both before DGEES.
  if (positive_definite_by_cholesky(n, A, work)) return;
  positive_definite_by_schur(n, A, bwork, work, info);
}

namespace {

// e with b 2^(-2e) in [0.5, 2) for a positive finite b.
int half_exponent(double b) {
  int k = 0;
  std::frexp(b, &k);
  return k >= 0 ? k / 2 : -((1 - k) / 2);
}

}  // namespace

// The proof that a matrix is above a floor. With B = A - floor I, D = diag(2^e_j)
// with b_jj 2^(-2 e_j) in [0.5, 2), and H = D^-1 B D^-1 (exact, each entry
// scaled once by a power of two; an entry that falls among the subnormal
// numbers loses at most 2^-1075, n 2^-1075 in norm, far below the margin), a
// Cholesky factorisation of H - mu I that succeeds proves H, hence B
// (congruent to it), positive definite. With u = eps / 2:
// - forming b_jj = a_jj - floor rounds it by at most u b_jj, at most 2 eps
//   once scaled, and forming h_jj - mu by at most 2 eps more;
// - the factor R of H - mu I satisfies R'R = H - mu I + dH with
//   ||dH||_2 <= gamma_{n+1} trace(R'R) < (n + 1) eps trace(H) (1 + eps), as
//   for positive_definite_by_cholesky;
// so lambda_min(H) > mu - (n + 1) eps trace(H) (1 + eps) - 4 eps > 0 with
// mu = 2 (n + 2) eps trace(H) + 8 eps. The diagonal of H lies in [0.5, 2), so
// the margin is about 4 n^2 eps whatever the spread of A's diagonal: a
// covariance whose correlation matrix has its smallest eigenvalue above that
// is proved. An off-diagonal |h_ij| of 2 or more cannot belong to a positive
// definite H (|h_ij| < sqrt(h_ii h_jj) < 2) and is refused before DPOTRF.
bool above_floor_by_cholesky(int n, const double* A, double floor, double* work) {
  if (n < 1) return false;
  symmetric_from_upper(n, A, work);
  for (int j = 1; j <= n; ++j) {
    double& d = work[at(n, j, j)];
    d -= floor;
    if (!(d > 0.0) || !std::isfinite(d)) return false;  // a NaN too
  }
  // The lower triangle, which DPOTRF reads, scaled while the diagonal still
  // holds b_jj; then the diagonal.
  for (int j = 1; j <= n; ++j) {
    const int ej = half_exponent(work[at(n, j, j)]);
    for (int i = j + 1; i <= n; ++i) {
      double& h = work[at(n, i, j)];
      h = std::ldexp(h, -(ej + half_exponent(work[at(n, i, i)])));
      if (!(std::fabs(h) < 2.0)) return false;  // a NaN too
    }
  }
  double trace = 0.0;
  for (int j = 1; j <= n; ++j) {
    double& d = work[at(n, j, j)];
    d = std::ldexp(d, -2 * half_exponent(d));
    trace += d;
  }
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const double margin = 2.0 * (n + 2.0) * eps * trace + 8.0 * eps;
  for (int j = 1; j <= n; ++j) work[at(n, j, j)] -= margin;
  int info = 0;
  lapack::dpotrf('L', n, work, n, info);
  return info == 0;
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
  symmetric_eigen(n, A, iwork, ws.eigen_work, ws.eigenvalues, ws.vectors, info);
  if (info < 0) return;
  for (int i = 0; i < n; ++i) {
    if (floor > ws.eigenvalues[i]) ws.eigenvalues[i] = floor;
  }
  eigen_rebuild(n, ws.vectors, ws.eigenvalues, ws.eigen_work, ws.full);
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
  // A matrix above the floor is its own repair: it is factored as it is (its
  // upper triangle mirrored), without the eigen-decomposition, whose rounding
  // of about n eps |S| in every entry would swamp the variances of assets far
  // smaller than the largest.
  if (above_floor_by_cholesky(n, S, kEigenvalueFloor, ws.repair.full)) {
    symmetric_from_upper(n, S, ws.repaired);
  } else {
    nearest_psd(n, S, kEigenvalueFloor, iwork, ws.repair.full, ws.repaired, info);
  }
  if (info >= 0) cholesky_lower(n, ws.repaired, ws.repair.full, L, info);
}

}  // namespace zva::toolkit
