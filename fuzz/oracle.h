// The fuzz target's oracle: judges one call made against the contract the
// public header states, from the arguments and outputs a Call holds.
//
// The status is one the header lists for the export, info agrees with it (0
// on success, a rejection and an allocation failure; one of the export's
// failure codes with 5, of its warning codes with 6), and no input changed.
// A rejection is the first the header's order gives for the arguments, and
// valid arguments are not rejected. Every output the export must write (all
// but the returns' output after a negative lag, which it must leave alone)
// no longer holds the canary; after a rejection or an allocation failure,
// and after the failures the header says leave them so, the outputs are zero
// (or hold the non-finite figure the header names). A success comes with
// finite outputs (from finite data where the header lets non-finite data
// through) and, where a cheap check exists, with an answer that keeps the
// header's promises: allocation weights meet the caller's rows and bounds to
// 1e-8 of their size (maximum-Sharpe weights are never negative and sum to
// 1), and infinite data are refused as a NaN is; an SDLS result meets each
// constraint to 1e-5 of its own size and its eigenvalue floor; a nearest
// correlation has its unit diagonal within the bound tol gives and its
// eigenvalues at or above s; each model gives back a target that already
// meets every demand exactly; a correlation of any data has a unit diagonal,
// entries within [-1, 1] and NaN rows for non-finite assets; log returns lie
// within a few ulps. The path simulation has no such check: its draws come
// from a stream seeded by the clock, so its factor shows only in the
// statistics of a long path. The fuzz target also checks that nothing was
// printed.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/decoder.h"
#include "tests/support/long_double_cholesky.h"
#include "toolkit/symmetric_eigen.h"
#include "zva_mirabo.h"

namespace zva_fuzz {

// What the header says one export may return.
struct Contract {
  std::vector<std::int32_t> rejections;  // the statuses 301..311 it lists
  std::vector<std::int32_t> failures;    // info with status 5
  std::vector<std::int32_t> warnings;    // info with status 6
  // The simulation documents any negative info (a LAPACK failure) and any
  // positive one (the repaired matrix cannot be factored).
  bool any_failure = false, any_warning = false;
  // A success has finite outputs whatever the data (the export refuses
  // non-finite data), or only from finite data.
  bool finite_always = false;
};

// The codes of include/zva_mirabo.h, export by export.
inline const Contract& contract(int which) {
  constexpr std::int32_t kNotFinite = ZVA_INFO_NOT_FINITE;
  // The allocation models' shared codes, then each one's own.
#define ZVA_FUZZ_ALLOCATION_FAILURES \
  -108, kNotFinite, -100, -120, -6, -1002, -1003, -1004, -1005, -1006, -1008
// The eigen failure code of the two semidefinite models, where the header
// defines one.
#ifdef ZVA_INFO_EIGEN_NOT_CONVERGED
#define ZVA_FUZZ_SOLVER_FAILURES -1101, -1102, -1103, -1107, -1108, ZVA_INFO_EIGEN_NOT_CONVERGED
#else
#define ZVA_FUZZ_SOLVER_FAILURES -1101, -1102, -1103, -1107, -1108
#endif
  static const Contract kContracts[kExportCount] = {
      // ZVAallocIT
      {{301, 302, 303, 304, 306, 307, 308, 309, 310, 311},
       {ZVA_FUZZ_ALLOCATION_FAILURES},
       {1007, 10077},
       false,
       false,
       true},
      // ZVAallocMV
      {{301, 302, 303, 304, 305, 306, 307, 308, 309},
       {ZVA_FUZZ_ALLOCATION_FAILURES, -101},
       {1007, 10077},
       false,
       false,
       true},
      // ZVAallocSharpeRatio
      {{301, 302, 303, 304, 305, 306, 307, 308, 309},
       {ZVA_FUZZ_ALLOCATION_FAILURES, -101, -113},
       {1007, 10077},
       false,
       false,
       true},
      // ZVAanalysisExanteModifiedVaR
      {{301, 302, 303, 304, 305, 306}, {-102, -104, kNotFinite}, {}, false, false, false},
      // ZVAanalysisExanteNormalVaR
      {{301, 302, 303, 304, 305}, {-102, kNotFinite}, {}, false, false, false},
      // ZVAanalysisExanteReturn
      {{301, 302, 303}, {kNotFinite}, {}, false, false, false},
      // ZVAanalysisExanteVolatility
      {{301, 302, 303}, {kNotFinite}, {}, false, false, false},
      // ZVAanalysisExpostReturn
      {{301, 302}, {}, {}, false, false, false},
      // ZVAanalysisExpostVolatility
      {{301, 302}, {kNotFinite}, {}, false, false, false},
      // ZVAanalysisGaussianKernel
      {{301, 302, 303, 304}, {kNotFinite}, {}, false, false, false},
      // ZVAmiraboTest
      {{}, {}, {}, false, false, false},
      // ZVAmodelingCorr
      {{301, 302, 303}, {}, {5}, false, false, false},
      // ZVAmodelingCov
      {{301, 302, 303}, {kNotFinite}, {}, false, false, false},
      // ZVAmodelingLogReturns
      {{301, 302, 303, 304}, {-103}, {}, false, false, false},
      // ZVAmodelingReturns
      {{301, 302, 303, 304}, {-103, kNotFinite}, {}, false, false, false},
      // ZVAmodelingSDLS
      {{301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311},
       {-1109, -1110, ZVA_FUZZ_SOLVER_FAILURES, kNotFinite},
       {1104, 1105, 1106},
       false,
       false,
       true},
      // ZVAmodelingSDLScorr
      {{301, 302, 303, 304},
       {-2001, -1109, ZVA_FUZZ_SOLVER_FAILURES, kNotFinite},
       {1104, 1105, 1106},
       false,
       false,
       true},
      // ZVAsimulGeometricBrownianX
      {{301, 303, 304, 305, 306}, {kNotFinite, -105}, {}, true, true, true},
  };
#undef ZVA_FUZZ_ALLOCATION_FAILURES
#undef ZVA_FUZZ_SOLVER_FAILURES
  return kContracts[which];
}

inline bool listed(const std::vector<std::int32_t>& codes, std::int32_t code) {
  for (std::int32_t c : codes) {
    if (c == code) return true;
  }
  return false;
}

// A success with a non-finite output, apart from the other faults: the one
// kind of fault that a caller can tell from the outputs alone.
inline constexpr const char* kNonFiniteSuccess = "status 0 with a non-finite output";

// What one call returned: the export's index (0..17 in the order of the
// header), its status, its info, and the contract it broke (null when none).
struct Outcome {
  int which;
  std::int32_t status;
  std::int32_t info;
  const char* fault;
};

namespace detail {

constexpr double kEps = DBL_EPSILON;
// The allocation models' feasibility tolerance: 1e-8 of a row's size.
constexpr double kRowTolerance = 1e-8;
// The SDLS models' absolute residual tolerance, 1e-5 in single precision.
constexpr double kSdlsTolerance = double(1e-5f);

inline bool all_zero(const Call::Array& a) {
  for (std::int64_t i = 0; i < a.count; ++i) {
    if (a.data[i] != 0) return false;
  }
  return true;
}

inline bool some_non_finite(const Call::Array& a) {
  for (std::int64_t i = 0; i < a.count; ++i) {
    if (!std::isfinite(a.data[i])) return true;
  }
  return false;
}

inline bool all_canary(const Call::Array& a) {
  for (std::int64_t i = 0; i < a.count; ++i) {
    if (!is_canary(a.data[i])) return false;
  }
  return true;
}

// Whether the path holds the start prices in its first row and zeros after.
inline bool start_then_zeros(const Call::Array& out, const Call::Array& S0) {
  if (out.count == 0) return true;
  if (S0.count == 0 || out.count % S0.count != 0) return false;
  if (std::memcmp(out.data.get(), S0.before.data(), S0.before.size() * sizeof(double)) != 0)
    return false;
  for (std::int64_t i = S0.count; i < out.count; ++i) {
    if (out.data[i] != 0) return false;
  }
  return true;
}

// How a row binds: a'x = b, a'x <= b or a'x >= b.
enum class Sense { kEqual, kAtMost, kAtLeast };

// Whether a'x (coefficients a[i * stride], i < n) misses b by more than 1e-8
// of the row's size max(1, |b|, sum |a_i x_i|), summed in long double; the
// library's own rounding of a'x - b in double, at most (n + 1) eps of the
// size, is allowed on top, and so is the rounding a solve carries into each
// weight at the size of the whole portfolio, `largest` = max |x_j|:
// (n + 1) eps largest sum |a_i| (a row of size zero, x_j = 0, is met by an
// x_j at that rounding). A bound of b = +inf on a'x <= b (-inf on >=) binds
// nothing; an infinite b is missed otherwise. A row with a non-finite
// coefficient is not judged.
inline bool row_missed(const double* a, std::int64_t stride, std::int64_t n, const double* x,
                       double b, Sense sense, long double largest = 0) {
  long double value = 0, terms = 0, reach = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const double ai = a[i * stride];
    if (!std::isfinite(ai)) return false;
    const long double term = static_cast<long double>(ai) * x[i];
    value += term;
    terms += std::fabs(term);
    reach += std::fabs(static_cast<long double>(ai));
  }
  if (std::isnan(b)) return true;
  if (std::isinf(b)) {
    if (sense == Sense::kAtMost) return b < 0;
    if (sense == Sense::kAtLeast) return b > 0;
    return true;
  }
  const long double size =
      std::fmax(std::fmax(1.0L, std::fabs(static_cast<long double>(b))), terms);
  const long double excess = value - b;
  const long double allowed =
      (kRowTolerance + 2 * (n + 1) * kEps) * size + 2 * (n + 1) * kEps * largest * reach;
  switch (sense) {
    case Sense::kEqual:
      return std::fabs(excess) > allowed;
    case Sense::kAtMost:
      return excess > allowed;
    case Sense::kAtLeast:
      return -excess > allowed;
  }
  return true;
}

// The checks of allocation weights with status 0 or a warning (1007, 10077:
// weights shown feasible, optimality not shown): every row of A and b, the
// bounds (to 1e-8 of max(1, |bound|); an infinite bound on its own side binds
// nothing), the required return, and for the maximum Sharpe ratio a budget of
// 1 and no negative weight.
inline const char* allocation_answer(int which, const Call& c) {
  const std::int32_t *n = c.integer_named("n"), *meq = c.integer_named("meq"),
                     *mineq = c.integer_named("mineq");
  const Call::Array *A = c.input_named("A"), *b = c.input_named("b"), *lb = c.input_named("lb"),
                    *ub = c.input_named("ub"), *x = c.output_named("x");
  if (!n || !meq || !mineq || !A || !b || !lb || !ub || !x || x->count != *n || !A->data ||
      !b->data || !lb->data || !ub->data) {
    return nullptr;
  }
  const double* w = x->data.get();
  long double largest = 0;
  for (std::int64_t i = 0; i < *n; ++i) largest = std::fmax(largest, std::fabs(w[i]));
  const std::int64_t m = static_cast<std::int64_t>(*meq) + *mineq;
  for (std::int64_t k = 0; k < m; ++k) {
    const Sense sense = k < *meq ? Sense::kEqual : Sense::kAtMost;
    if (row_missed(A->data.get() + k, m, *n, w, b->data[k], sense, largest)) {
      return "weights that miss a row of A";
    }
  }
  const double one = 1.0;
  for (std::int64_t i = 0; i < *n; ++i) {
    if (row_missed(&one, 0, 1, w + i, lb->data[i], Sense::kAtLeast) ||
        row_missed(&one, 0, 1, w + i, ub->data[i], Sense::kAtMost)) {
      return "a weight outside its bounds";
    }
  }
  if (which == 0) {
    const Call::Array* r = c.input_named("r");
    const double *rb = c.scalar_named("rb"), *d = c.scalar_named("d");
    if (r && r->data && rb && d &&
        row_missed(r->data.get(), 1, *n, w, *rb + *d, Sense::kAtLeast, largest)) {
      return "weights short of the required return";
    }
  } else if (which == 1) {
    const Call::Array* mu = c.input_named("mu");
    const double* target = c.scalar_named("target");
    if (mu && mu->data && target &&
        row_missed(mu->data.get(), 1, *n, w, *target, Sense::kAtLeast, largest)) {
      return "weights short of the target";
    }
  } else {
    for (std::int64_t i = 0; i < *n; ++i) {
      if (w[i] < 0) return "a negative maximum-Sharpe weight";
    }
    if (row_missed(&one, 0, *n, w, 1.0, Sense::kEqual)) {
      return "maximum-Sharpe weights that do not sum to 1";
    }
  }
  return nullptr;
}

// Whether the symmetric matrix of order n whose entries entry(i, j) gives
// (i >= j read) is positive definite, by a Cholesky factorisation in long
// double.
template <class Entry>
bool positive_definite(std::int64_t n, Entry entry) {
  return zva::test_support::long_double_cholesky(n, entry);
}

inline long double frobenius(const double* X, std::int64_t n) {
  long double norm = 0;
  for (std::int64_t i = 0; i < n * n; ++i) norm += static_cast<long double>(X[i]) * X[i];
  return std::sqrt(norm);
}

// The rounding allowance of a projection of order n onto the semidefinite
// cone. The eigen-decomposition of the matrix projected, M, is exact for a
// neighbour within c n eps ||M||_F (c below 16 for an orthogonal V to working
// precision), and the projection moves X by no more. ||M||_F is at most
// ||X||_F plus the part cut off, for which `scale` stands (the norm of the
// target apart from what only shifts the answer).
inline long double projection_allowance(const double* X, std::int64_t n, long double scale) {
  return 16.0L * n * kEps * (frobenius(X, n) + scale);
}

// The threshold t of the library's check of an eigen-decomposition
// (toolkit/symmetric_eigen.h): it takes a decomposition only when |V'V - I| and the
// residual |A V - V W|, scaled as LAPACK's tests scale them (n eps, and
// n eps ||A||_1), are at most t on its probe vectors.
inline constexpr long double kEigenCheck = zva::toolkit::kEigenCheckThreshold;

// The models build their result as X = V D V' (then shifted and scaled by
// the floor's change of variable), D the eigenvalues raised to the floor and
// V eigenvectors that passed that check. The eigenvalues of the exact V D V'
// are at least floor (1 - ||V'V - I||_2), and forming it rounds by at most
// gamma_n trace(D) <= n eps sqrt(n) ||X||_F, so X's eigenvalues lie at or
// above floor - c n eps max(||X||_F, floor) with c = 3 t + sqrt(n): the
// orthogonality the check accepts, which a low-rank loss can pass at a few
// times t, and the rebuild's sqrt(n). It follows the result's size, not the
// target's: a target of any size leaves D at or above the floor.
inline long double floor_allowance(const double* X, std::int64_t n, double floor) {
  const long double c = 3 * kEigenCheck + std::sqrt(static_cast<long double>(n));
  return c * n * kEps * std::fmax(frobenius(X, n), std::fabs(floor));
}

// Whether the symmetric X (order n, row-major) has every eigenvalue at or
// above `floor` less floor_allowance (by Weyl's inequality, a perturbation of
// X moves no eigenvalue by more than its norm); DBL_MIN keeps a zero matrix
// with a zero floor definite.
inline bool eigenvalues_at_least(const double* X, std::int64_t n, double floor) {
  const long double shift = floor - (floor_allowance(X, n, floor) + DBL_MIN);
  return positive_definite(n, [&](std::int64_t i, std::int64_t j) {
    const long double v = (static_cast<long double>(X[i * n + j]) + X[j * n + i]) / 2;
    return i == j ? v - shift : v;
  });
}

// Whether X (order n, row-major) is symmetric to 16 n eps ||X||_F.
inline bool symmetric(const double* X, std::int64_t n) {
  long double norm = 0;
  for (std::int64_t i = 0; i < n * n; ++i) norm += static_cast<long double>(X[i]) * X[i];
  const long double allowed = 16.0L * n * kEps * std::sqrt(norm);
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < i; ++j) {
      if (std::fabs(static_cast<long double>(X[i * n + j]) - X[j * n + i]) > allowed) return false;
    }
  }
  return true;
}

// The Frobenius norm of the symmetric matrix whose upper triangle C (order n,
// row-major) holds, with or without its diagonal; 0 for a null C.
inline long double upper_norm(const Call::Array* C, std::int64_t n, bool diagonal) {
  if (C == nullptr || !C->data || C->count != n * n) return 0;
  long double sum = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = diagonal ? i : i + 1; j < n; ++j) {
      const long double v = C->data[i * n + j];
      sum += (i == j ? 1 : 2) * v * v;
    }
  }
  return std::sqrt(sum);
}

// The entry (i, j) of the symmetric matrix of C's upper triangle (order n),
// with a unit diagonal for `unit` (the nearest correlation's target).
inline long double upper_entry(const Call::Array& C, std::int64_t n, std::int64_t i, std::int64_t j,
                               bool unit) {
  if (unit && i == j) return 1;
  return C.data[i <= j ? i * n + j : j * n + i];
}

// Whether a target already meets the floor: C's symmetric matrix (unit
// diagonal for `unit`) less floor I is positive definite. A model with no
// constraint that binds must then give the target back: its projection is
// the target itself.
inline bool target_above_floor(const Call::Array& C, std::int64_t n, double floor, bool unit) {
  return positive_definite(n, [&](std::int64_t i, std::int64_t j) {
    return upper_entry(C, n, i, j, unit) - (i == j ? static_cast<long double>(floor) : 0.0L);
  });
}

// ||X - T||_F for X (order n, row-major) and the target T of C as above.
inline long double distance_to_target(const double* X, const Call::Array& C, std::int64_t n,
                                      bool unit) {
  long double sum = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < n; ++j) {
      const long double d = X[i * n + j] - upper_entry(C, n, i, j, unit);
      sum += d * d;
    }
  }
  return std::sqrt(sum);
}

// The rounding of a model that gives back a target T already above its floor.
// The library takes a decomposition T V = V W whose residual is within
// t n eps ||T||_1 <= t n eps sqrt(n) ||T||_F and whose V'V is within t n eps
// of I (t the check's threshold above), so V W V' - T = (V W - T V) V' +
// T (I - V V') is within t (sqrt(n) + 1) n eps ||T||_F; raising an
// eigenvalue computed a rounding below the floor moves X by no more, and the
// rebuild V D V' rounds by sqrt(n) n eps ||X||_F. Together:
// c n eps (||T||_F + ||X||_F) with c = 2 t (sqrt(n) + 1) + sqrt(n) (twice t
// for what the probes may miss).
inline long double target_allowance(const double* X, std::int64_t n, long double target_norm) {
  const long double root = std::sqrt(static_cast<long double>(n));
  const long double c = 2 * kEigenCheck * (root + 1) + root;
  return c * n * kEps * (target_norm + frobenius(X, n)) + DBL_MIN;
}

// Whether every inequality l_k <= <B_k, X> <= u_k of an SDLS call holds
// strictly at X = T (the symmetric matrix of C), by more than the rounding of
// the inner product and the distance `e` of the model's X to T: the dual
// solver then sees no inequality binding at its start and stops there.
inline bool inequalities_inactive_at_target(const Call::Array& C, const Call::Array& B,
                                            const Call::Array& l, const Call::Array& u,
                                            std::int64_t n, std::int64_t p, long double e) {
  for (std::int64_t k = 0; k < p; ++k) {
    long double value = 0, terms = 0, norm = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      for (std::int64_t j = 0; j < n; ++j) {
        const long double b = B.data[i * p * n + k * n + j];
        const long double t = b * upper_entry(C, n, i, j, false);
        value += t;
        terms += std::fabs(t);
        norm += b * b;
      }
    }
    const long double margin = 2.0L * n * n * kEps * terms + e * std::sqrt(norm);
    if (!(l.data[k] + margin < value && value < u.data[k] - margin)) return false;
  }
  return true;
}

// The figures an SDLS call takes for its eigenvalue floor and for a sigma
// that counts as 0: 1e-30, and 1e-15 (1e-30 with inequalities), in single
// precision. With kSdlsFloorsInUnits they hold for data of unit size and are
// taken relative to the units 2^e of the call's data elsewhere: e the binary
// exponent of the largest of sigma and |C_ij| (upper triangle), or of the
// bounds b, l and u when those are all 0 or lie more than 2^960 above it (then
// e is theirs less 960); else they are absolute. The switch follows the
// library's reading (a build may set it with
// -DZVA_FUZZ_SDLS_FLOORS_IN_UNITS=1).
#ifdef ZVA_FUZZ_SDLS_FLOORS_IN_UNITS
inline constexpr bool kSdlsFloorsInUnits = ZVA_FUZZ_SDLS_FLOORS_IN_UNITS;
#else
inline constexpr bool kSdlsFloorsInUnits = true;
#endif

struct SdlsFloors {
  long double floor;       // the eigenvalue floor
  long double zero_below;  // a sigma at or below this counts as 0
};

inline long double largest_finite(const Call::Array* a, long double largest) {
  for (std::int64_t i = 0; a != nullptr && a->data && i < a->count; ++i) {
    if (std::isfinite(a->data[i])) largest = std::fmax(largest, std::fabs(a->data[i]));
  }
  return largest;
}

inline SdlsFloors sdls_floors(const Call& c) {
  const std::int32_t *n = c.integer_named("n"), *p = c.integer_named("p");
  const long double floor = double(1e-30f);
  const long double zero = p != nullptr && *p > 0 ? double(1e-30f) : double(1e-15f);
  if (!kSdlsFloorsInUnits) return {floor, zero};
  const double* sigma = c.scalar_named("sigma");
  long double target = sigma != nullptr && std::isfinite(*sigma) ? std::fabs(*sigma) : 0;
  const Call::Array* C = c.input_named("C");
  if (n != nullptr && C != nullptr && C->data && C->count == static_cast<std::int64_t>(*n) * *n) {
    for (std::int64_t i = 0; i < *n; ++i) {
      for (std::int64_t j = i; j < *n; ++j) {
        const double v = C->data[i * *n + j];
        if (std::isfinite(v)) target = std::fmax(target, std::fabs(v));
      }
    }
  }
  const long double bounds =
      largest_finite(c.input_named("u"), largest_finite(c.input_named("l"),
                                                        largest_finite(c.input_named("b"), 0)));
  int e = 0;
  if (target > 0 && bounds > 0) {
    e = std::max(std::ilogb(target), std::ilogb(bounds) - 960);
  } else if (target > 0 || bounds > 0) {
    e = std::ilogb(target > 0 ? target : bounds);
  }
  return {std::ldexp(floor, e), std::ldexp(zero, e)};
}

// With no constraint, X must be the projection onto {X : X - sigma I
// semidefinite} of C (the symmetric matrix of its upper triangle), which the
// conditions X - C semidefinite and <X - sigma I, X - C> = 0 characterise.
// Each holds to an allowance e: the projection's, plus sqrt(n) times 1e-30
// for the floor the model raises tiny eigenvalues to, and sqrt(n) sigma when
// sigma is at or below 1e-15 (a floor it takes for 0): raising n eigenvalues
// by f moves X by sqrt(n) f. A perturbation of norm e makes of a zero product
// at most e (||X - sigma I||_F + ||X - C||_F) + e^2.
inline bool projection_of_target(const double* X, const Call::Array& C, std::int64_t n,
                                 double sigma, const SdlsFloors& f) {
  if (!C.data || C.count != n * n) return true;
  const auto target = [&](std::int64_t i, std::int64_t j) -> long double {
    return C.data[i <= j ? i * n + j : j * n + i];
  };
  const auto x = [&](std::int64_t i, std::int64_t j) {
    return (static_cast<long double>(X[i * n + j]) + X[j * n + i]) / 2;
  };
  const long double floors =
      std::sqrt(static_cast<long double>(n)) * (f.floor + (sigma <= f.zero_below ? sigma : 0.0));
  const long double e = projection_allowance(X, n, upper_norm(&C, n, true)) + floors + DBL_MIN;
  if (!positive_definite(n, [&](std::int64_t i, std::int64_t j) {
        return x(i, j) - target(i, j) + (i == j ? e : 0);
      })) {
    return false;
  }
  long double product = 0, floor_part = 0, cut = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < n; ++j) {
      const long double a = x(i, j) - (i == j ? sigma : 0), b = x(i, j) - target(i, j);
      product += a * b;
      floor_part += a * a;
      cut += b * b;
    }
  }
  return std::fabs(product) <= e * (std::sqrt(floor_part) + std::sqrt(cut)) + e * e;
}

// <M_k, X> for the k-th of the matrices side by side in M (n rows of
// count * n), summed in long double, and the sum of |terms|.
inline void inner_product(const double* M, std::int64_t count, std::int64_t k, const double* X,
                          std::int64_t n, long double& value, long double& terms) {
  value = 0;
  terms = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < n; ++j) {
      const long double t = static_cast<long double>(M[i * count * n + k * n + j]) * X[i * n + j];
      value += t;
      terms += std::fabs(t);
    }
  }
}

// ---- Further rules on the answers of several exports.

// The size a residual of an SDLS constraint is judged against: the larger of
// its bound (b_k, or the one bound l_k or u_k whose side is judged) and the
// constraint's reach sum_ij |M_ij| sqrt(|X_ii X_jj|), the most |<M, X>| can
// be for a semidefinite X with that diagonal. A constraint is met when its
// residual is within 1e-5 (single precision) of that, plus the rounding of
// the eigen-decompositions behind X (16 n eps ||M||_F ||X||_F, the header's
// figure).
inline long double sdls_constraint_size(long double bound, long double reach) {
  return std::fmax(bound, reach);
}

// sum_ij |M_ij| sqrt(|X_ii X_jj|) for the k-th of the matrices side by side
// in M (n rows of count * n), X row-major of order n.
inline long double constraint_reach(const double* M, std::int64_t count, std::int64_t k,
                                    const double* X, std::int64_t n) {
  long double reach = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < n; ++j) {
      const long double d =
          std::sqrt(std::fabs(static_cast<long double>(X[i * n + i]) * X[j * n + j]));
      reach += std::fabs(static_cast<long double>(M[i * count * n + k * n + j])) * d;
    }
  }
  return reach;
}

// The part of a constraint's allowance that covers the rounding of the
// eigen-decompositions behind X.
constexpr long double kSdlsDecompositionRounding = 16;

// ||M_k||_F for the k-th of the matrices side by side in M (n rows of
// count * n).
inline long double side_by_side_norm(const double* M, std::int64_t count, std::int64_t k,
                                     std::int64_t n) {
  long double sum = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < n; ++j) {
      const long double v = M[i * count * n + k * n + j];
      sum += v * v;
    }
  }
  return std::sqrt(sum);
}

// One constraint of an SDLS call at a matrix X: its excess (|<A_k, X> - b_k|
// for an equality; for an inequality the larger of l_k - <B_k, X> and
// <B_k, X> - u_k, negative inside the bounds), its allowance (1e-5 of its
// size, plus `decomposition`, the part that covers the eigen-decompositions'
// rounding) and the rounding of the inner
// product in the library (2 n^2 eps of the sum of |terms|).
struct Residual {
  bool equality;
  long double excess, allowed, rounding, decomposition;
};

// Calls `visit(residual)` for each constraint of the SDLS call `c` at X (order
// n, row-major) until it returns false; returns whether every visit went on.
template <class Visit>
bool each_sdls_residual(const Call& c, const double* X, Visit visit) {
  const std::int32_t *n = c.integer_named("n"), *m = c.integer_named("m"),
                     *p = c.integer_named("p");
  const Call::Array *A = c.input_named("A"), *b = c.input_named("b"), *B = c.input_named("B"),
                    *l = c.input_named("l"), *u = c.input_named("u");
  if (!n || !m || !p || !A || !b || !B || !l || !u || !A->data || !b->data || !B->data ||
      !l->data || !u->data || *n <= 0 || *m < 0 || *p < 0) {
    return true;
  }
  const long double rounding = 2.0L * *n * *n * kEps, x_norm = frobenius(X, *n);
  // Each product of the library's inner product rounds by up to half the
  // spacing of the subnormals as well, which alone decides a constraint of
  // subnormal size.
  const long double underflow = 2.0L * *n * *n * std::numeric_limits<double>::denorm_min();
  // The allowance of one side of a constraint of matrix k in M: against its
  // size at `bound`.
  const auto decomposition = [&](const double* M, std::int64_t count, std::int64_t k) {
    return kSdlsDecompositionRounding * *n * kEps * side_by_side_norm(M, count, k, *n) * x_norm;
  };
  const auto allowance = [&](const double* M, std::int64_t count, std::int64_t k, double bound) {
    const long double size = sdls_constraint_size(std::fabs(static_cast<long double>(bound)),
                                                  constraint_reach(M, count, k, X, *n));
    return kSdlsTolerance * size + decomposition(M, count, k);
  };
  long double value, terms;
  for (std::int64_t k = 0; k < *m; ++k) {
    inner_product(A->data.get(), *m, k, X, *n, value, terms);
    const double rhs = b->data[k];
    if (!visit(Residual{true, std::fabs(value - rhs), allowance(A->data.get(), *m, k, rhs),
                        rounding * terms + underflow, decomposition(A->data.get(), *m, k)})) {
      return false;
    }
  }
  // Each side of an inequality is judged against its own bound; an infinite
  // bound's side is never off.
  for (std::int64_t k = 0; k < *p; ++k) {
    inner_product(B->data.get(), *p, k, X, *n, value, terms);
    const double lo = l->data[k], hi = u->data[k];
    if (std::isfinite(lo) && !visit(Residual{false, lo - value, allowance(B->data.get(), *p, k, lo),
                                             rounding * terms + underflow,
                                             decomposition(B->data.get(), *p, k)})) {
      return false;
    }
    if (std::isfinite(hi) && !visit(Residual{false, value - hi, allowance(B->data.get(), *p, k, hi),
                                             rounding * terms + underflow,
                                             decomposition(B->data.get(), *p, k)})) {
      return false;
    }
  }
  return true;
}

// The constraints of an SDLS result with status 0 or a limit: each excess
// within its allowance and rounding (a NaN fails). Also no refusal of an
// answer that meets them: -1109 or -1110 with every excess within half its
// allowance less the rounding, the allowance without its decomposition part:
// that part excuses rounding in X, and where it outweighs 1e-5 of the size
// (a large X where M is small) it says nothing of whether X meets M.
inline const char* sdls_constraints(std::int32_t status, std::int32_t info, const Call& c) {
  const Call::Array* X = c.output_named("X");
  const std::int32_t* n = c.integer_named("n");
  if (!X || !n || X->count != static_cast<std::int64_t>(*n) * *n) return nullptr;
  if (status == 5 && (info == -1109 || info == -1110)) {
    const bool clearly_met = each_sdls_residual(
        c, X->data.get(), [](const Residual& r) {
          return r.excess + r.rounding <= (r.allowed - r.decomposition) / 2;
        });
    return clearly_met ? "a refusal of an answer that meets every constraint at its size" : nullptr;
  }
  if (status != 0 && status != 6) return nullptr;
  const char* fault = nullptr;
  each_sdls_residual(c, X->data.get(), [&](const Residual& r) {
    if (r.excess <= r.allowed + r.rounding) return true;
    fault =
        r.equality
            ? (status == 0 ? "status 0 with an equality off" : "a limit with an equality off")
            : (status == 0 ? "status 0 with an inequality off" : "a limit with an inequality off");
    return false;
  });
  return fault;
}

// The margin by which a target's eigenvalues must clear its floor before the
// oracle holds a model to giving it back: far beyond the rounding of a
// Cholesky proof in double ((n + 1) eps (64 ||C||_F + trace) is the library's
// own for definiteness), so that a borderline target is never judged.
constexpr long double kClearMarginFactor = 1024;

// A model given a target T that clearly meets everything asked gives T back,
// entry for entry, with status 0: SDLS (15) where C - floor I is proven
// definite with the clear margin (the floor sigma + 1e-30, sigma taken as it
// is even where it counts as 0), every equality met at C to a thousandth of
// the smaller of tol and its allowance, and every inequality inside its
// bounds by more than its allowance; the nearest correlation (16) of a C
// with a unit diagonal proven above s + (1 - s) 1e-30 the same way. Judged
// after status 0 or a limit.
inline const char* target_given_back(int which, std::int32_t status, const Call& c) {
  if (status != 0 && status != 6) return nullptr;
  const std::int32_t* n = c.integer_named("n");
  const Call::Array *C = c.input_named("C"), *X = c.output_named("X");
  const double* tol = c.scalar_named("tol");
  const double* level = c.scalar_named(which == 16 ? "s" : "sigma");
  if (!n || !C || !X || !tol || !level || !C->data || *n <= 0 || C->count != X->count ||
      X->count != static_cast<std::int64_t>(*n) * *n) {
    return nullptr;
  }
  const std::int64_t order = *n;
  const bool unit = which == 16;
  for (std::int64_t i = 0; unit && i < order; ++i) {
    if (C->data[i * order + i] != 1.0) return nullptr;
  }
  const long double floor = unit ? *level + (1 - static_cast<long double>(*level)) * double(1e-30f)
                                 : std::fmax(*level, 0.0) + sdls_floors(c).floor;
  long double trace = 0;
  for (std::int64_t i = 0; i < order; ++i) trace += std::fabs(C->data[i * order + i]);
  const long double shift = floor + kClearMarginFactor * (order + 1) * kEps *
                                        (upper_norm(C, order, true) + trace + floor);
  if (!positive_definite(order, [&](std::int64_t i, std::int64_t j) {
        return upper_entry(*C, order, i, j, false) - (i == j ? shift : 0.0L);
      })) {
    return nullptr;
  }
  std::vector<double> T(static_cast<std::size_t>(X->count));
  for (std::int64_t i = 0; i < order; ++i) {
    for (std::int64_t j = 0; j < order; ++j) {
      T[i * order + j] = static_cast<double>(upper_entry(*C, order, i, j, false));
    }
  }
  if (!unit && !each_sdls_residual(c, T.data(), [&](const Residual& r) {
        return r.equality ? r.excess + r.rounding <= std::fmin(*tol, r.allowed) / 1000
                          : r.excess + r.rounding < -r.allowed;
      })) {
    return nullptr;
  }
  if (status != 0) return "a limit for a target that already meets everything asked";
  for (std::int64_t k = 0; k < X->count; ++k) {
    if (!(X->data[k] == T[k]))
      return "a target that already meets everything asked, not given back";
  }
  return nullptr;
}

// Whether column j of the T x N row-major R holds only finite values, and
// whether they are all equal.
inline bool column_finite(const double* R, std::int64_t T, std::int64_t N, std::int64_t j) {
  for (std::int64_t k = 0; k < T; ++k) {
    if (!std::isfinite(R[k * N + j])) return false;
  }
  return true;
}
inline bool column_constant(const double* R, std::int64_t T, std::int64_t N, std::int64_t j) {
  for (std::int64_t k = 1; k < T; ++k) {
    if (!(R[k * N + j] == R[j])) return false;
  }
  return true;
}

// The sample variance the library treats as none: an asset at or below it
// counts as constant.
constexpr long double kFlatVariance = 1e-30L;

// Whether a finite column's sample variance (long double) clears kFlatVariance
// fourfold: the library's variance, within a few roundings of it, then
// counts the asset as moving.
inline bool column_moving(const double* R, std::int64_t T, std::int64_t N, std::int64_t j) {
  long double mean = 0, squares = 0;
  for (std::int64_t k = 0; k < T; ++k) mean += R[k * N + j];
  mean /= T;
  for (std::int64_t k = 0; k < T; ++k) {
    const long double d = R[k * N + j] - mean;
    squares += d * d;
  }
  return squares / (T - 1) > 4 * kFlatVariance;
}

// The covariance (12) and correlation (11) of any data, status 0 or 6. Each
// asset is non-finite (a NaN or an infinity in its column), exactly constant,
// moving (variance clearly above 1e-30) or neither. A non-finite asset's row
// and column are NaN against itself and every non-finite or moving asset
// (both models: the plain figure). For the correlation also: between finite
// assets every entry within [-1, 1] and exactly symmetric (a signed zero
// aside), 1 on the diagonal of a moving asset, 0 between a constant asset
// and another finite one; status 6 (info 5) when an asset is constant, 0
// when every finite asset moves.
inline const char* covariance_of_any_data(int which, std::int32_t status, const Call& c) {
  if (status != 0 && status != 6) return nullptr;
  const std::int32_t *T = c.integer_named("T"), *N = c.integer_named("N");
  const Call::Array *R = c.input_named("R"), *out = c.output_named("out");
  if (!T || !N || !R || !out || !R->data || *T < 2 || *N <= 0 ||
      out->count != static_cast<std::int64_t>(*N) * *N) {
    return nullptr;
  }
  const std::int64_t t = *T, n = *N;
  const double* r = R->data.get();
  const double* o = out->data.get();
  enum Kind { kNonFinite, kConstant, kMoving, kUnsure };
  std::vector<Kind> kind(static_cast<std::size_t>(n));
  bool constant = false, all_move = true;
  for (std::int64_t j = 0; j < n; ++j) {
    if (!column_finite(r, t, n, j)) {
      kind[j] = kNonFinite;
    } else if (column_constant(r, t, n, j)) {
      kind[j] = kConstant;
    } else {
      kind[j] = column_moving(r, t, n, j) ? kMoving : kUnsure;
    }
    constant = constant || kind[j] == kConstant;
    all_move = all_move && (kind[j] == kMoving || kind[j] == kNonFinite);
  }
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < n; ++j) {
      const double v = o[i * n + j];
      const Kind a = kind[i], b = kind[j];
      if (a == kNonFinite || b == kNonFinite) {
        if ((a == kNonFinite || a == kMoving) && (b == kNonFinite || b == kMoving) &&
            !std::isnan(v)) {
          return "a figure that is not NaN for an asset holding a NaN or an infinity";
        }
        continue;
      }
      if (which != 11) continue;
      if (i == j) {
        if (a == kMoving && v != 1.0) return "a correlation whose diagonal is not 1";
        continue;
      }
      if (!(std::fabs(v) <= 1.0)) return "a correlation outside [-1, 1]";
      if (!(v == o[j * n + i])) return "a correlation not symmetric";
      if ((a == kConstant || b == kConstant) && v != 0.0) {
        return "a correlation with a constant asset that is not 0";
      }
    }
  }
  if (which == 11 && constant && status != 6) return "a constant asset without status 6";
  if (which == 11 && all_move && status != 0) return "status 6 with every finite asset moving";
  return nullptr;
}

// The number of ulps within which a log return must lie of the reference.
constexpr long double kLogReturnUlps = 4;

// ln(P1 / P0) for finite positive prices, to well below an ulp of a double:
// log1p of the difference over P0 where P1 lies within [P0 / 2, 2 P0] (the
// difference is then exact, and log1p's condition below 1.5), else the
// logarithm of the quotient in long double (its condition is 1 / |ln(P1 / P0)|,
// below 1.5 there).
inline long double log_return_reference(double P1, double P0) {
  if (P1 >= P0 / 2 && P1 <= 2 * static_cast<long double>(P0)) {
    return std::log1p((static_cast<long double>(P1) - P0) / P0);
  }
  return std::log(static_cast<long double>(P1) / P0);
}

// The spacing of doubles at |v|: the gap to the next double away from 0.
inline long double ulp_at(long double v) {
  const double a = static_cast<double>(std::fabs(v));
  return static_cast<long double>(std::nextafter(a, DBL_MAX)) - a;
}

// Log returns (13) with status 0: each return of two finite prices within
// kLogReturnUlps of the reference (exactly 0 for equal prices).
inline const char* log_returns_to_the_ulp(std::int32_t status, const Call& c) {
  if (status != 0) return nullptr;
  const std::int32_t *T = c.integer_named("T"), *N = c.integer_named("N"),
                     *L = c.integer_named("L");
  const Call::Array *P = c.input_named("P"), *out = c.output_named("out");
  if (!T || !N || !L || !P || !out || !P->data || *L <= 0 || *L >= *T || *N <= 0 ||
      out->count != static_cast<std::int64_t>(*T - *L) * *N) {
    return nullptr;
  }
  const std::int64_t rows = *T - *L, n = *N;
  for (std::int64_t k = 0; k < rows; ++k) {
    for (std::int64_t j = 0; j < n; ++j) {
      const double P0 = P->data[k * n + j], P1 = P->data[(k + *L) * n + j];
      if (!std::isfinite(P0) || !std::isfinite(P1)) continue;
      const long double ref = log_return_reference(P1, P0);
      if (!(std::fabs(out->data[k * n + j] - ref) <= kLogReturnUlps * ulp_at(ref))) {
        return "a log return more than a few ulps from ln(P1 / P0)";
      }
    }
  }
  return nullptr;
}

// Whether the array holds an infinity, or a NaN.
inline bool holds(const Call::Array* a, bool (*test)(double)) {
  if (a == nullptr || !a->data) return false;
  for (std::int64_t i = 0; i < a->count; ++i) {
    if (test(a->data[i])) return true;
  }
  return false;
}

// An allocation (0, 1, 2) whose arguments the header accepts (or not known to
// be rejected), with an infinity in mu, r, s
// or A, or a NaN in any argument beside Q, is refused as not finite before
// any solve, x left at 0 (or refused for its Q: -108, and not finite for a
// NaN or an infinity there, come first); status 2 is an allocation failure.
inline const char* allocation_refuses_non_finite(std::int32_t status, std::int32_t info,
                                                 const Call& c) {
  if (c.expected_rejection > 0) return nullptr;
  const auto inf = [](double v) { return std::isinf(v); };
  const auto nan = [](double v) { return std::isnan(v); };
  bool refused = false;
  for (const char* name : {"mu", "r", "s", "A"})
    refused = refused || holds(c.input_named(name), inf);
  for (const char* name : {"mu", "r", "s", "A", "b", "lb", "ub"}) {
    refused = refused || holds(c.input_named(name), nan);
  }
  for (const char* name : {"rb", "d", "target", "rf"}) {
    const double* v = c.scalar_named(name);
    refused = refused || (v != nullptr && std::isnan(*v));
  }
  if (!refused || status == 2) return nullptr;
  if (status != 5 || (info != ZVA_INFO_NOT_FINITE && info != -108)) {
    return "an allocation of non-finite data not refused as not finite";
  }
  const Call::Array* x = c.output_named("x");
  return x != nullptr && !all_zero(*x) ? "weights not zero after non-finite data" : nullptr;
}

// ---- The answers.

// The SDLS result with status 0 or a limit (status 6): every equality and
// inequality within 1e-5, to which the library's own rounding of the inner
// product (n^2 eps of the sum of |terms|) is added; with status 0 also
// symmetric with every eigenvalue at or above sigma + 1e-30, without
// constraints the projection of C, and C itself where C already meets the
// floor and no constraint binds.
inline const char* sdls_answer(std::int32_t status, const Call& c) {
  const std::int32_t *n = c.integer_named("n"), *m = c.integer_named("m"),
                     *p = c.integer_named("p");
  const Call::Array *A = c.input_named("A"), *b = c.input_named("b"), *B = c.input_named("B"),
                    *l = c.input_named("l"), *u = c.input_named("u"), *X = c.output_named("X");
  const double* sigma = c.scalar_named("sigma");
  if (!n || !m || !p || !A || !b || !B || !l || !u || !X || !sigma || !A->data || !b->data ||
      !B->data || !l->data || !u->data || X->count != static_cast<std::int64_t>(*n) * *n) {
    return nullptr;
  }
  const double* x = X->data.get();
  if (const char* fault = sdls_constraints(status, 0, c)) {
    return fault;
  }
  if (status != 0) return nullptr;
  if (!symmetric(x, *n)) return "status 0 with a matrix that is not symmetric";
  const Call::Array* C = c.input_named("C");
  // The header: a sigma at or below 1e-15 (1e-30 with inequalities), single
  // precision, counts as 0; eigenvalues of X - sigma I below 1e-30 (single
  // precision) are raised to it; both for data of unit size (sdls_floors).
  const SdlsFloors f = sdls_floors(c);
  const double floor = static_cast<double>((*sigma > f.zero_below ? *sigma : 0.0) + f.floor);
  if (!eigenvalues_at_least(x, *n, floor)) {
    return "status 0 with an eigenvalue below sigma + 1e-30";
  }
  if (*m == 0 && *p == 0 && C != nullptr && !projection_of_target(x, *C, *n, *sigma, f)) {
    return "status 0 with no constraint and a matrix that is not the projection of C";
  }
  // A target above the floor with no equality and every inequality inactive
  // is its own answer.
  if (*m == 0 && C != nullptr && C->data && C->count == X->count &&
      target_above_floor(*C, *n, floor, false)) {
    const long double e = target_allowance(x, *n, upper_norm(C, *n, true));
    if (inequalities_inactive_at_target(*C, *B, *l, *u, *n, *p, e) &&
        !(distance_to_target(x, *C, *n, false) <= e)) {
      return "status 0 away from a target that already meets the floor and the constraints";
    }
  }
  return nullptr;
}

// The nearest correlation with status 0: |X_ii - 1| within n^1.5 tol (1 - s),
// the bound its stopping test gives (the root-mean-square of the scaled
// residuals below n tol), or within the 1e-5 of the limits where that is
// larger ("about" the bound: the rounding of a projection of large entries
// may pass it), plus 32 n eps; symmetric, every eigenvalue at or above
// s + (1 - s) 1e-30; the target itself (unit diagonal) where it already
// meets that floor. After a limit (status 6): every |X_ii - 1| within 1e-5.
inline const char* correlation_answer(std::int32_t status, const Call& c) {
  const std::int32_t* n = c.integer_named("n");
  const Call::Array* X = c.output_named("X");
  const double *tol = c.scalar_named("tol"), *s = c.scalar_named("s");
  if (!n || !X || !tol || !s || X->count != static_cast<std::int64_t>(*n) * *n) return nullptr;
  const double* x = X->data.get();
  const long double order = *n;
  const long double stop = order * std::sqrt(order) * *tol * (1 - *s);
  const long double bound =
      status == 0 ? std::fmax(stop, kSdlsTolerance) + 32 * order * kEps : kSdlsTolerance;
  for (std::int64_t i = 0; i < *n; ++i) {
    if (!(std::fabs(x[i * *n + i] - 1.0L) <= bound)) {
      return status == 0 ? "status 0 with a diagonal off by more than its bound"
                         : "a limit with a diagonal off by more than 1e-5";
    }
  }
  if (status != 0) return nullptr;
  if (!symmetric(x, *n)) return "status 0 with a matrix that is not symmetric";
  const double floor = *s + (1 - *s) * double(1e-30f);
  if (!eigenvalues_at_least(x, *n, floor)) return "status 0 with an eigenvalue below s";
  // A target (unit diagonal) above the floor is its own nearest correlation.
  // Near it X = T + Diag(y) for the multipliers y, so X may stray from T by
  // the diagonal's own miss ||diag X - 1||_2 besides the rounding.
  const Call::Array* C = c.input_named("C");
  if (C != nullptr && C->data && C->count == X->count && target_above_floor(*C, *n, floor, true)) {
    long double miss = 0;
    for (std::int64_t i = 0; i < *n; ++i) {
      const long double d = x[i * *n + i] - 1.0L;
      miss += d * d;
    }
    const long double e =
        target_allowance(x, *n, upper_norm(C, *n, false) + std::sqrt(order)) + std::sqrt(miss);
    if (!(distance_to_target(x, *C, *n, true) <= e)) {
      return "status 0 away from a target that is already a correlation matrix above s";
    }
  }
  return nullptr;
}

// What the outputs hold after a failure, where the header says (the eigen
// failure code of the semidefinite models and the simulation included, where
// the header defines one).
inline const char* failure_outputs(int which, std::int32_t info, const Call& c) {
  const std::vector<Call::Array>& out = c.outputs();
  if (out.empty()) return nullptr;
  const Call::Array& o = out.front();
  const bool not_finite = info == ZVA_INFO_NOT_FINITE;
#ifdef ZVA_INFO_EIGEN_NOT_CONVERGED
  const bool not_converged = info == ZVA_INFO_EIGEN_NOT_CONVERGED;
#else
  const bool not_converged = false;
#endif
  switch (which) {
    case 0:
    case 1:
    case 2:
      if (info == -108 && !all_zero(o)) return "weights not zero after -108";
      if (not_finite && !all_zero(o) && !some_non_finite(o)) {
        return "weights neither zero nor non-finite after a non-finite verdict";
      }
      if (info < 0 && !not_finite && some_non_finite(o)) {
        return "weights not finite after a failure other than the non-finite code";
      }
      return nullptr;
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 12:
      return not_finite && !some_non_finite(o) ? "a finite figure with a non-finite verdict"
                                               : nullptr;
    case 9:
      if (not_finite) {
        for (std::int64_t i = 0; i < o.count; ++i) {
          if (!std::isnan(o.data[i])) return "a density that is not NaN with a non-finite verdict";
        }
      }
      return nullptr;
    case 15:
    case 16:
      return (not_finite || not_converged) && !all_zero(o)
                 ? "a matrix not zero with a non-finite or unconverged verdict"
                 : nullptr;
    case 17: {
      const Call::Array* S0 = c.input_named("S0");
      if (S0 == nullptr || !S0->data) return nullptr;
      if ((info > 0 || info == -105 || not_converged) && !start_then_zeros(o, *S0)) {
        return "a path other than the start and zeros";
      }
      if (not_finite && !start_then_zeros(o, *S0) && !some_non_finite(o)) {
        return "a finite path other than the start and zeros with a non-finite verdict";
      }
      return nullptr;
    }
    default:
      return nullptr;
  }
}

// The frame's part: the first rejection in the header's order, the canary
// overwritten where the export must write, zeros after a rejection or an
// allocation failure.
inline const char* frame_outputs(int which, std::int32_t status, const Call& c) {
  const bool rejected = status >= 301 && status <= 311;
  if (c.expected_rejection > 0 && status != c.expected_rejection) {
    return rejected ? "not the first rejection in the header's order"
                    : "an argument the header rejects was not rejected";
  }
  if (c.expected_rejection == 0 && rejected) return "a rejection of arguments the header accepts";
  if (which == 10) return nullptr;
  const std::int32_t* L = c.integer_named("L");
  if ((which == 13 || which == 14) && L != nullptr && *L < 0) {
    for (const Call::Array& o : c.outputs()) {
      if (!all_canary(o)) return "an output written after a negative lag";
    }
    return nullptr;
  }
  if (!c.inputs_hold_canary()) {
    for (const Call::Array& o : c.outputs()) {
      for (std::int64_t i = 0; i < o.count; ++i) {
        if (is_canary(o.data[i])) return "an output left unwritten";
      }
    }
  }
  if (rejected || status == 2) {
    for (const Call::Array& o : c.outputs()) {
      if (!all_zero(o)) return "an output not zero after a rejection or an allocation failure";
    }
  }
  return nullptr;
}

// The code check of one call made: the status and info against the header's
// lists.
inline const char* codes(int which, std::int32_t status, std::int32_t info) {
  const Contract& c = contract(which);
  if (status == 0) return info != 0 ? "status 0 with a nonzero info" : nullptr;
  if (status == 2) {
    if (which == 10) return "status 2 from the version query";
    return info == 0 ? nullptr : "status 2 with a nonzero info";
  }
  if (status >= 301 && status <= 311) {
    if (!listed(c.rejections, status)) return "a rejection the header does not list";
    return info == 0 ? nullptr : "a rejection with a nonzero info";
  }
  if (status == 5) {
    if (info >= 0) return "status 5 without a negative info";
    return c.any_failure || listed(c.failures, info) ? nullptr
                                                     : "a failure code the header does not list";
  }
  if (status == 6) {
    if (info <= 0) return "status 6 without a positive info";
    return c.any_warning || listed(c.warnings, info) ? nullptr
                                                     : "a warning code the header does not list";
  }
  return "a status the header does not list";
}

}  // namespace detail

// The rules on the answers of several exports: the covariance and
// correlation of any data, log returns to the ulp, SDLS refusals of answers
// that meet every constraint, targets given back, allocation data refused.
inline const char* judge_further_rules(int which, std::int32_t status, std::int32_t info,
                                       const Call& call) {
  if (which == 11 || which == 12) return detail::covariance_of_any_data(which, status, call);
  if (which == 13) return detail::log_returns_to_the_ulp(status, call);
  if (which == 15 && status == 5) return detail::sdls_constraints(status, info, call);
  if (which == 15 || which == 16) return detail::target_given_back(which, status, call);
  if (which <= 2) return detail::allocation_refuses_non_finite(status, info, call);
  return nullptr;
}

// The check of one call made against the header's codes and what its outputs
// hold apart from the answer itself: an unchanged input, a listed status and
// info, the first rejection, the canary overwritten, zeros or the named
// figures after a rejection or failure, and finite outputs of a success.
inline const char* judge_contract(int which, std::int32_t status, std::int32_t info,
                                  const Call& call) {
  if (!call.inputs_unchanged()) return "an input changed";
  if (const char* fault = detail::codes(which, status, info)) return fault;
  if (const char* fault = detail::frame_outputs(which, status, call)) return fault;
  if (status == 5 || status == 6) return detail::failure_outputs(which, info, call);
  if (status == 0 && (contract(which).finite_always || call.inputs_finite()) &&
      !call.outputs_finite()) {
    return kNonFiniteSuccess;
  }
  return nullptr;
}

// The check of the answer, where a cheap one exists: allocation weights, an
// SDLS result or a nearest correlation with status 0 or after a limit; and
// the further rules above.
inline const char* judge_answer(int which, std::int32_t status, std::int32_t info,
                                const Call& call) {
  const bool answer = status == 0 || status == 6;
  const char* fault = nullptr;
  if (answer && which <= 2) fault = detail::allocation_answer(which, call);
  if (answer && which == 15) fault = detail::sdls_answer(status, call);
  if (answer && which == 16) fault = detail::correlation_answer(status, call);
  if (fault != nullptr) return fault;
  return judge_further_rules(which, status, info, call);
}

// Both checks of one call made.
inline const char* judge(int which, std::int32_t status, std::int32_t info, const Call& call) {
  if (const char* fault = judge_contract(which, status, info, call)) return fault;
  return judge_answer(which, status, info, call);
}

}  // namespace zva_fuzz
