#include "toolkit/symmetric_eigen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "toolkit/blas_lapack.h"
#include "toolkit/dense.h"
#include "toolkit/finite.h"
#include "toolkit/scaling.h"
#include "toolkit/workspace.h"

namespace zva::toolkit {

bool ordinary_magnitude(double largest) {
  return largest == 0.0 || (largest >= std::ldexp(1.0, -kOrdinaryExponentLimit) &&
                            largest <= std::ldexp(1.0, kOrdinaryExponentLimit));
}

int shift_to_scale(double largest) {
  return ordinary_magnitude(largest) ? 0 : power_of_two_shift(largest, 0);
}

void scaled_copy(int n, const double* A, int shift, double* copy) {
  matrix_copy(n, n, A, copy);
  if (shift != 0) scale_by_power_of_two(square(n), shift, copy);
}

namespace {

using toolkit::Carver;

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

bool divide_conquer_fits(std::int64_t n) {
  return divide_conquer_work_length(n) <= std::numeric_limits<int>::max();
}

std::int64_t symmetric_eigen_work_size(std::int64_t n) {
  std::int64_t iw = 0, rw = 0;
  measure_layout([=](Carver<int>& i, Carver<double>& r) { eigen_layout(n, i, r); }, iw, rw);
  return rw;
}

std::int64_t symmetric_eigen_iwork_size(std::int64_t n) {
  std::int64_t iw = 0, rw = 0;
  measure_layout([=](Carver<int>& i, Carver<double>& r) { eigen_layout(n, i, r); }, iw, rw);
  return iw;
}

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
  const bool dc_fits = divide_conquer_fits(n);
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
  const std::span<const Attempt> attempts =
      wide ? std::span<const Attempt>(spanning) : std::span<const Attempt>(ordinary);
  bool accepted = false;
  for (std::size_t t = 0; t < attempts.size() && !accepted; ++t) {
    const Attempt a = attempts[t];
    if (a.driver == Driver::kDivideAndConquer && !dc_fits) continue;
    if (t > 0) {
      scaled_copy(n, A, shift, ws.copy);
      if (a.drop) drop_negligible_entries(n, ws.copy, scaled_largest);
    }
    const int lwork = a.driver == Driver::kDivideAndConquer
                          ? static_cast<int>(divide_conquer_work_length(n))
                          : rrr_lwork;
    run_driver(a.driver, n, ws, lwork, w, Z, info);
    accepted = info == 0 && eigen_decomposition_passes(n, A, shift, w, Z, ws.driver_work);
  }
  if (!accepted) {
    info = kEigenNotConverged;
    return;
  }
  if (shift != 0) scale_by_power_of_two(n, -shift, w);
}

}  // namespace zva::toolkit
