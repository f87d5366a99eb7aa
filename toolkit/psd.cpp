#include "toolkit/psd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "toolkit/blas_lapack.h"
#include "toolkit/dense.h"
#include "toolkit/finite.h"
#include "toolkit/packed.h"
#include "toolkit/scaling.h"
#include "toolkit/workspace.h"

namespace zva::toolkit {

namespace {

using toolkit::Carver;

// DGEES is run without sorting, so the selection function is never called.
int select_none(const double*, const double*) { return 0; }

// Matrices whose largest |entry| lies within [2^-100, 2^100] are ordinary and
// go to LAPACK as they are, so their results do not change by a bit. Outside
// it, DGEES's own scaling (to a norm near 1e138 or 1e-138) leaves its QR
// iteration unconverged on some of them (about 1 in 10,000 random symmetric
// matrices of order 2 to 6 with entries between 1e-308 and 1e308; one is the
// 3 x 3 with a zero diagonal, 1e77 in a corner and 1e-199 and 1e-246 beside
// it). Scaled by a power of two so that the largest entry lies in [0.5, 1),
// none of a million such matrices failed. DGEES bounds its sweeps, so it ends
// either way.
constexpr int kOrdinaryExponentLimit = 100;

bool ordinary_magnitude(double largest) {
  return largest == 0.0 || (largest >= std::ldexp(1.0, -kOrdinaryExponentLimit) &&
                            largest <= std::ldexp(1.0, kOrdinaryExponentLimit));
}

// The power-of-two shift that brings a matrix whose largest |entry| is
// `largest` (finite) to a largest entry in [0.5, 1), or 0 when that entry is
// ordinary (or 0).
int shift_to_scale(double largest) {
  return ordinary_magnitude(largest) ? 0 : power_of_two_shift(largest, 0);
}

double largest_magnitude(std::int64_t count, const double* A) {
  double largest = 0.0;
  for (std::int64_t k = 0; k < count; ++k) largest = std::max(largest, std::fabs(A[k]));
  return largest;
}

// The largest |entry| of the upper triangle alone, all that DSYEVR reads.
double upper_largest_magnitude(int n, const double* A) {
  double largest = 0.0;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i) largest = std::max(largest, std::fabs(A[at(n, i, j)]));
  }
  return largest;
}

// Reference DSYEVR can loop for ever in its bisection on a finite matrix whose
// entries span a wide range: 1e306 beside 1e-8, or entries near 2^-962 and
// subnormal ones beside a largest entry in [0.5, 1) (the copy of a matrix with
// -1e308 on its diagonal, once scaled). Its own scaling only brings the norm
// into a broad safe range and does not prevent it. The copy is scaled so that
// its largest entry lies in [0.5, 1) when that entry is not ordinary; a copy
// that still holds a nonzero entry below 2^-500 times its largest goes to
// DSYEV instead, whose QR sweeps are bounded. In a random search over 4.5
// million matrices of order 2 to 6 (entries spanning the whole double range,
// subnormal-rich ones, and copies shaped like the scaled one above), DSYEVR
// looped on about 1 in 50,000 scaled copies. On tiny entries beside one near
// 1 it looped once they lay below about 2^-750 times it, and never in 600,000
// tries with them above 2^-650 times it. Setting the subnormal entries to zero
// did not suffice (normal entries near 2^-950 beside 0.5 loop as well), and
// setting every entry below eps^2 times the largest to zero loses the small
// eigenvalues of graded matrices, which DSYEVR and DSYEV both find. With the
// split, none of 3.8 million such matrices looped or failed, nor 1 million on
// OpenBLAS's LAPACK, whose DSYEVR loops on the scaled copies as well.
constexpr int kSpanLimitExponent = 500;

// True when some nonzero entry of the upper triangle lies below 2^-500 times
// `largest`.
bool spans_too_wide(int n, const double* A, double largest) {
  const double threshold = std::ldexp(largest, -kSpanLimitExponent);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i) {
      const double a = std::fabs(A[at(n, i, j)]);
      if (a != 0.0 && a < threshold) return true;
    }
  }
  return false;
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

// DSYEVD's lengths with eigenvectors: 1 + 6n + 2n^2 reals, 3 + 5n integers.
std::int64_t divide_conquer_work_length(std::int64_t n) {
  return size_sum(size_sum(1, size_product(6, n)), size_product(2, square(n)));
}

// DSYEVR's lengths: 26n reals, 10n integers (at least DSYEVD's 3 + 5n).
std::int64_t rrr_work_length(std::int64_t n) { return size_product(26, n); }
std::int64_t rrr_iwork_length(std::int64_t n) { return size_product(10, n); }

struct EigenSegments {
  double* copy;         // n x n: the copy of A a driver works on
  double* driver_work;  // the drivers' real work; after a driver, the check's scratch
  int* driver_iwork;    // 10n: DSYEVR's and DSYEVD's integer work
  int* isuppz;          // 2n: support indices
};

EigenSegments eigen_layout(std::int64_t n, Carver<int>& iw, Carver<double>& rw) {
  EigenSegments s{};
  s.copy = rw.take(square(n));
  s.driver_work = rw.take(std::max(rrr_work_length(n), divide_conquer_work_length(n)));
  s.driver_iwork = iw.take(rrr_iwork_length(n));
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
  // Scaled by a power of two, A has the same Schur vectors and its eigenvalues
  // scale back exactly.
  const int shift = shift_to_scale(largest_magnitude(square(n), A));
  if (shift != 0) scale_by_power_of_two(square(n), shift, ws.copy);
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

// copy := A scaled by 2^shift.
void scaled_copy(int n, const double* A, int shift, double* copy) {
  matrix_copy(n, n, A, copy);
  if (shift != 0) scale_by_power_of_two(square(n), shift, copy);
}

// Sets to zero every entry of the upper triangle of A below 2^-500 times
// `largest`, its largest |entry|. Each is below eps^9 of the largest, so the
// matrix moves by far less than any eigen-solver's own backward error (about
// n eps times its norm), and what is left no longer spans too wide.
void drop_negligible_entries(int n, double* A, double largest) {
  const double threshold = std::ldexp(largest, -kSpanLimitExponent);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i) {
      double& a = A[at(n, i, j)];
      if (std::fabs(a) < threshold) a = 0.0;
    }
  }
}

// The eigen-solvers, each on `copy` (which it destroys). DSYEV and DSYEVD
// leave the eigenvectors in `copy`, and they are copied to Z.
enum class Driver { kRelativelyRobust, kDivideAndConquer, kQr };

void run_driver(Driver driver, int n, const EigenSegments& ws, int lwork, double* w, double* Z,
                int& info) {
  switch (driver) {
    case Driver::kRelativelyRobust: {
      int found = 0;
      lapack::dsyevr('V', 'A', 'U', n, ws.copy, n, 0.0, 0.0, 1, n, 0.0, found, w, Z, n, ws.isuppz,
                     ws.driver_work, lwork, ws.driver_iwork, 10 * n, info);
      return;
    }
    case Driver::kDivideAndConquer:
      lapack::dsyevd('V', 'U', n, ws.copy, n, w, ws.driver_work, lwork, ws.driver_iwork, 10 * n,
                     info);
      break;
    case Driver::kQr:
      lapack::dsyev('V', 'U', n, ws.copy, n, w, ws.driver_work, lwork, info);
      break;
  }
  if (info == 0) matrix_copy(n, n, ws.copy, Z);
}

// The check's probes: kEigenProbeCount fixed vectors whose entries, uniform in
// [-1, 1), come from a hash of their position (no generator state is used).
double probe_entry(std::uint64_t position) {
  std::uint64_t z = position * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-52 - 1.0;
}

// The Frobenius norm of `count` doubles. The check's vectors are bounded (the
// probes by 1, A's entries by 2^100), so the squares neither overflow nor lose
// anything that matters by underflowing; a NaN stays.
double frobenius(std::int64_t count, const double* x) {
  double sum = 0.0;
  for (std::int64_t k = 0; k < count; ++k) sum += x[k] * x[k];
  return std::sqrt(sum);
}

// The check works in the drivers' real work, after the driver.
static_assert(5 * kEigenProbeCount + 1 <= 26, "the check's scratch must fit DSYEVR's work");

}  // namespace

std::int64_t eigen_check_work_size(std::int64_t n) {
  return size_product(5 * kEigenProbeCount + 1, n);
}

void eigen_check_ratios(int n, const double* A, int shift, const double* w, const double* Z,
                        double* work, double& orthogonality, double& residual) {
  orthogonality = 0.0;
  residual = 0.0;
  if (n < 1) return;
  constexpr int k = kEigenProbeCount;
  const std::int64_t nk = size_product(n, k);
  Carver<double> c(work);
  double* const X = c.take(nk);   // the probes
  double* const U = c.take(nk);   // Z X
  double* const V = c.take(nk);   // Z' Z X - X
  double* const WX = c.take(nk);  // diag(w) X
  double* const AU = c.take(nk);  // A Z X - Z diag(w) X
  double* const column_sums = c.take(n);
  for (std::int64_t e = 0; e < nk; ++e) X[e] = probe_entry(static_cast<std::uint64_t>(e));
  for (int j = 0; j < k; ++j) {
    for (int i = 0; i < n; ++i) WX[i + std::int64_t{j} * n] = w[i] * X[i + std::int64_t{j} * n];
  }
  blas::dgemm('N', 'N', n, k, n, 1.0, Z, n, X, n, 0.0, U, n);
  blas::dgemm('T', 'N', n, k, n, 1.0, Z, n, U, n, 0.0, V, n);
  for (std::int64_t e = 0; e < nk; ++e) V[e] -= X[e];
  const double probe_norm = frobenius(nk, X);
  const double orthogonality_error = frobenius(nk, V);
  // A Z X from the upper triangle of A scaled by 2^shift, and the column sums
  // of |A| for its 1-norm. An unscaled A goes to DSYMM as it is; a scaled one
  // is scaled entry by entry, since A itself may lie near the underflow.
  for (int i = 0; i < n; ++i) column_sums[i] = 0.0;
  if (shift == 0) {
    blas::dsymm('L', 'U', n, k, 1.0, A, n, U, n, 0.0, AU, n);
  } else {
    for (std::int64_t e = 0; e < nk; ++e) AU[e] = 0.0;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i) {
      const double raw = A[at(n, i, j)];
      const double a = shift == 0 ? raw : std::ldexp(raw, shift);
      column_sums[j - 1] += std::fabs(a);
      if (i != j) column_sums[i - 1] += std::fabs(a);
      if (shift == 0) continue;
      for (int p = 0; p < k; ++p) {
        const std::int64_t base = std::int64_t{p} * n;
        AU[base + i - 1] += a * U[base + j - 1];
        if (i != j) AU[base + j - 1] += a * U[base + i - 1];
      }
    }
  }
  double norm_one = 0.0;
  for (int i = 0; i < n; ++i) norm_one = std::max(norm_one, column_sums[i]);
  blas::dgemm('N', 'N', n, k, n, -1.0, Z, n, WX, n, 1.0, AU, n);
  const double residual_error = frobenius(nk, AU);
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const double unit = static_cast<double>(n) * eps * probe_norm;
  orthogonality = orthogonality_error / unit;
  // A zero matrix has a zero residual: 0 / 0 is read as 0.
  residual = residual_error == 0.0 ? 0.0 : residual_error / (unit * norm_one);
}

bool eigen_decomposition_passes(int n, const double* A, int shift, const double* w, const double* Z,
                                double* work) {
  double orthogonality = 0.0, residual = 0.0;
  eigen_check_ratios(n, A, shift, w, Z, work, orthogonality, residual);
  // Written so that a NaN fails.
  return orthogonality <= kEigenCheckThreshold && residual <= kEigenCheckThreshold;
}

void symmetric_eigen(int n, const double* A, int* iwork, double* work, double* w, double* Z,
                     int& info) {
  info = 0;
  if (n < 1) return;
  finite_check('U', n, n, A, info);  // DSYEVR reads the upper triangle
  if (info != 0) return;
  Carver<int> ints(iwork);
  Carver<double> real(work);
  const EigenSegments ws = eigen_layout(n, ints, real);
  // A power of two scales exactly: the eigenvalues are scaled back below and
  // the eigenvectors are those of A. (The unread lower triangle is scaled too.)
  const double largest = upper_largest_magnitude(n, A);
  const int shift = shift_to_scale(largest);
  const double scaled_largest = std::ldexp(largest, shift);
  scaled_copy(n, A, shift, ws.copy);
  const bool wide = spans_too_wide(n, ws.copy, scaled_largest);
  // DSYEVD's work length, when it fits the Fortran integer; DSYEVD is not
  // tried otherwise.
  const std::int64_t dc_length = divide_conquer_work_length(n);
  const bool dc_fits = dc_length <= std::numeric_limits<int>::max();
  const int rrr_lwork = 26 * n;
  struct Attempt {
    Driver driver;
    bool drop;  // without the entries below 2^-500 times the largest
  };
  // An ordinary copy goes to DSYEVR; DSYEVD, then DSYEV, take a fresh copy when
  // DSYEVR fails or its result fails the check (MRRR returns eigenvectors far
  // from orthogonal, with info 0, on some matrices with tiny or zero
  // off-diagonal entries, as some sparse correlation matrices have). A wide
  // copy goes to DSYEV; DSYEV stops without converging on some (about 1 in
  // 100,000 random ones of order 2 to 7, on both LAPACKs, mostly one dominant
  // pair between 2^55 and 2^100 beside entries 2^-450 to 2^-800 below it,
  // there 1 in 4,000). Without its negligible entries the copy is no longer
  // wide, so DSYEVR may take it, and DSYEV after it: none of 2,238 such
  // failures failed again, and their scaled residuals stayed below 3.
  const Attempt ordinary[] = {
      {Driver::kRelativelyRobust, false}, {Driver::kDivideAndConquer, false}, {Driver::kQr, false}};
  const Attempt spanning[] = {
      {Driver::kQr, false}, {Driver::kRelativelyRobust, true}, {Driver::kQr, true}};
  const Attempt* const attempts = wide ? spanning : ordinary;
  bool accepted = false;
  for (int t = 0; t < 3 && !accepted; ++t) {
    const Attempt a = attempts[t];
    if (a.driver == Driver::kDivideAndConquer && !dc_fits) continue;
    if (t > 0) {
      scaled_copy(n, A, shift, ws.copy);
      if (a.drop) drop_negligible_entries(n, ws.copy, scaled_largest);
    }
    const int lwork =
        a.driver == Driver::kDivideAndConquer ? static_cast<int>(dc_length) : rrr_lwork;
    run_driver(a.driver, n, ws, lwork, w, Z, info);
    accepted = info == 0 && eigen_decomposition_passes(n, A, shift, w, Z, ws.driver_work);
  }
  if (!accepted) {
    info = kEigenNotConverged;
    return;
  }
  if (shift != 0) scale_by_power_of_two(n, -shift, w);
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
