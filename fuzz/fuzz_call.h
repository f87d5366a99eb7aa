// Turns a string of bytes into one call of one of the 18 exports through the
// public header, and judges the call against the contract the header states.
// Shared by the fuzz target and the regression test that replays what the
// fuzzer found.
//
// Decoding: dimensions are mostly small (0 and negative included), now and then
// up to a few hundred; each array is null or allocated to exactly the length its
// dimensions give (so that the address sanitizer sees any access beyond it; an
// output never larger than a valid call needs, however negative a dimension).
// An array's values are decoded one by one (NaN, +-inf, +-1e308, denormals,
// -0.0, ordinary numbers and raw doubles), or generated from a few bytes: a
// pseudo-random fill around a centre, or for a square matrix a random factor
// model F F' + D (a valid covariance, so that the solvers run), each with a
// few entries overridden by decoded values; or, for a square matrix, a sparse
// correlation matrix (the identity with a few correlated pairs, some slightly
// invalid) or a matrix of tiny norm (largest entry 1e-40..1e-20).
//
// Judging: the status is one the header lists for the export, info agrees with
// it (0 on success, a rejection and an allocation failure; one of the export's
// failure codes with 5, of its warning codes with 6), and no input changed. A
// rejection is the first the header's order gives for the arguments, and valid
// arguments are not rejected. Every output the export must write (all but the
// returns' output after a negative lag, which it must leave alone) no longer
// holds the canary; after a rejection or an allocation failure, and after the
// failures the header says leave them so, the outputs are zero (or hold the
// non-finite figure the header names). A success comes with finite outputs
// (from finite data where the header lets non-finite data through) and, where
// a cheap check exists, with an answer that keeps the header's promises:
// allocation weights meet the caller's rows and bounds to 1e-8 of their size
// (maximum-Sharpe weights are never negative and sum to 1); an SDLS result
// meets its constraints to 1e-5 and its eigenvalue floor; a nearest
// correlation has its unit diagonal within the bound tol gives and its
// eigenvalues at or above s; each model gives back a target that already
// meets the floor where no constraint binds. The path simulation has no such
// check: its draws come from a stream seeded by the clock, so its factor
// shows only in the statistics of a long path. The fuzz target also checks
// that nothing was printed.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "zva_mirabo.h"

namespace zva_fuzz {

inline constexpr int kExportCount = 18;

inline constexpr const char* kExportNames[kExportCount] = {
    "ZVAallocIT",
    "ZVAallocMV",
    "ZVAallocSharpeRatio",
    "ZVAanalysisExanteModifiedVaR",
    "ZVAanalysisExanteNormalVaR",
    "ZVAanalysisExanteReturn",
    "ZVAanalysisExanteVolatility",
    "ZVAanalysisExpostReturn",
    "ZVAanalysisExpostVolatility",
    "ZVAanalysisGaussianKernel",
    "ZVAmiraboTest",
    "ZVAmodelingCorr",
    "ZVAmodelingCov",
    "ZVAmodelingLogReturns",
    "ZVAmodelingReturns",
    "ZVAmodelingSDLS",
    "ZVAmodelingSDLScorr",
    "ZVAsimulGeometricBrownianX",
};

// Byte values of the layout, shared by the decoder and the encoder.
namespace layout {
// A dimension or count byte at or above this is followed by two bytes of a
// large size.
inline constexpr std::uint8_t kLarge = 250;
// Value bytes: below kOrdinary one of the special values, below kRaw an
// ordinary number (b - kZero) / 8, from kRaw on eight raw bytes follow.
inline constexpr std::uint8_t kOrdinary = 88;
inline constexpr std::uint8_t kZero = 136;
inline constexpr std::uint8_t kRaw = 184;
// An array's head byte h: null when h % 8 == 0; else h / 8 chooses how its
// values are made: below kFillFrom one by one, below kFactorFrom a
// pseudo-random fill, from kFactorFrom on a factor product, kSparse a sparse
// correlation matrix and kTiny a matrix of tiny norm (the last three for
// square matrices; a pseudo-random fill for other arrays).
inline constexpr std::uint8_t kFillFrom = 20;
inline constexpr std::uint8_t kFactorFrom = 26;
inline constexpr std::uint8_t kSparseMode = 30;
inline constexpr std::uint8_t kTinyMode = 31;
inline constexpr std::uint8_t kElementwise = 1;
inline constexpr std::uint8_t kPseudoRandom = kFillFrom * 8 + 1;
inline constexpr std::uint8_t kFactor = kFactorFrom * 8 + 1;
inline constexpr std::uint8_t kSparse = kSparseMode * 8 + 1;
inline constexpr std::uint8_t kTiny = kTinyMode * 8 + 1;
}  // namespace layout

inline constexpr double kSpecial[] = {
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    1e308,
    -1e308,
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min(),
    -0.0,
    0.0,
    1.0,
    -1.0,
    0.5,
    0.04,
    1e-8,
    0.99999999,
    0.95,
    1e-300,
    1e15,
    100.0,
};
inline constexpr unsigned kSpecialCount = sizeof kSpecial / sizeof kSpecial[0];

// Reads the input front to back; an exhausted input reads as zero bytes.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }

  // A dimension from -2 to 9, or, after the byte kLarge and above (one in 43),
  // from 10 to `limit`.
  std::int32_t dim(std::int32_t limit) { return sized(12, limit); }

  // A number of observations or points from -2 to 45 (enough to span more than
  // one block of the blocked loops), or, as for a dimension, from 46 to
  // `limit`.
  std::int32_t count(std::int32_t limit) { return sized(48, limit); }

  // Any small integer, -128..127 (the simulation's untested horizon).
  std::int32_t small_int() { return static_cast<std::int8_t>(byte()); }

  // One of the special values (34%), an ordinary number in [-6, 6) in steps
  // of 1/8 (38%), or eight raw bytes taken as a double (28%).
  double value() {
    const std::uint8_t b = byte();
    if (b < layout::kOrdinary) return kSpecial[b % kSpecialCount];
    if (b < layout::kRaw) return (static_cast<double>(b) - layout::kZero) / 8.0;
    std::uint8_t raw[8];
    for (std::uint8_t& r : raw) r = byte();
    double v;
    std::memcpy(&v, raw, sizeof v);
    return v;
  }

 private:
  std::int32_t sized(std::int32_t small, std::int32_t limit) {
    const std::uint8_t b = byte();
    if (b < layout::kLarge || limit < small - 2) return static_cast<std::int32_t>(b % small) - 2;
    return small - 2 + static_cast<std::int32_t>(u16() % (limit - small + 3));
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Uniform numbers in [-1, 1) from a 16-bit seed (splitmix64).
class Stream {
 public:
  explicit Stream(std::uint16_t seed) : state_(seed) {}
  double next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1p-52 - 1.0;
  }

 private:
  std::uint64_t state_;
};

// The canary written into every output before the call: a signalling NaN.
// Arithmetic never yields one (it quietens a signalling NaN), so an output that
// holds these bits after the call was not written, or was copied from an input
// holding them.
inline constexpr std::uint64_t kCanaryBits = 0x7ff4a5c0ffee7777ULL;

inline bool is_canary(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits == kCanaryBits;
}

inline std::int64_t product(std::int64_t a, std::int64_t b) { return a < 0 || b < 0 ? 0 : a * b; }

// Rows of the returns output that a caller sizes: T - L for a lag that is not
// negative (the extent the frame may zero); for a negative lag, which no valid
// call has, the T - 1 rows of the longest valid output, never T - L: a write
// along a negative dimension then lands beyond the array.
inline std::int64_t lag_rows(std::int64_t T, std::int64_t L) { return L >= 0 ? T - L : T - 1; }

// Every argument of one call, owned here so that the judge can tell whether an
// input changed and what the outputs hold.
class Call {
 public:
  struct Array {
    const char* name;
    std::unique_ptr<double[]> data;  // null for a null argument
    std::int64_t count;
    std::vector<double> before;  // the input as the export received it
  };

  // An input array of max(count, 0) values (a non-null pointer even when
  // empty), or null. `order` > 0 names a square matrix of that order, which
  // may be made as a factor product.
  const double* input(Bytes& in, const char* name, std::int64_t count, std::int64_t order = 0) {
    const std::uint8_t head = in.byte();
    Array& a = add(inputs_, name, count, head % 8 != 0);
    double* v = a.data.get();
    if (v != nullptr) {
      const int mode = head / 8;
      if (mode < layout::kFillFrom) {
        for (std::int64_t i = 0; i < a.count; ++i) v[i] = in.value();
      } else if (mode >= layout::kFactorFrom && order > 0 && order * order == a.count) {
        if (mode == layout::kSparseMode) {
          sparse_correlation(in, v, order);
        } else if (mode == layout::kTinyMode) {
          tiny_norm(in, v, order);
        } else {
          factor_product(in, v, order);
        }
      } else {
        pseudo_random(in, v, a.count);
      }
      override_entries(in, v, a.count, order);
    }
    a.before.assign(v, v + (v != nullptr ? a.count : 0));
    return v;
  }

  // An output array of max(count, 0) doubles holding the canary.
  double* output(const char* name, std::int64_t count) {
    Array& a = add(outputs_, name, count, true);
    for (std::int64_t i = 0; i < a.count; ++i) std::memcpy(&a.data[i], &kCanaryBits, sizeof(double));
    return a.data.get();
  }

  // A named scalar input, kept at a stable address.
  const double* scalar(const char* name, double v) {
    scalar_names_.push_back(name);
    return &scalars_.emplace_back(v);
  }
  const std::int32_t* integer(const char* name, std::int32_t v) {
    integer_names_.push_back(name);
    return &integers_.emplace_back(v);
  }

  // The array, scalar or integer of that name as the export received it; null
  // when the call has none.
  const Array* input_named(const char* name) const { return named(inputs_, name); }
  const Array* output_named(const char* name) const { return named(outputs_, name); }
  const double* scalar_named(const char* name) const {
    for (std::size_t i = 0; i < scalar_names_.size() && i < scalar_values_.size(); ++i) {
      if (std::strcmp(scalar_names_[i], name) == 0) return &scalar_values_[i];
    }
    return nullptr;
  }
  const std::int32_t* integer_named(const char* name) const {
    for (std::size_t i = 0; i < integer_names_.size() && i < integer_values_.size(); ++i) {
      if (std::strcmp(integer_names_[i], name) == 0) return &integer_values_[i];
    }
    return nullptr;
  }

  // The status the header's argument tests give for this call (0 when every
  // argument passes), set by the decoder; -1 when not known.
  std::int32_t expected_rejection = -1;

  // Whether every input array and scalar is as the export received it, bit
  // for bit.
  bool inputs_unchanged() const {
    for (const Array& a : inputs_) {
      if (!a.before.empty() &&
          std::memcmp(a.data.get(), a.before.data(), a.before.size() * sizeof(double)) != 0) {
        return false;
      }
    }
    for (std::size_t i = 0; i < scalars_.size(); ++i) {
      if (std::memcmp(&scalars_[i], &scalar_values_[i], sizeof(double)) != 0) return false;
    }
    for (std::size_t i = 0; i < integers_.size(); ++i) {
      if (integers_[i] != integer_values_[i]) return false;
    }
    return true;
  }

  // Freezes the scalars' values; called just before the export.
  void seal() {
    scalar_values_.assign(scalars_.begin(), scalars_.end());
    integer_values_.assign(integers_.begin(), integers_.end());
  }

  bool inputs_finite() const {
    for (const Array& a : inputs_) {
      for (double v : a.before) {
        if (!std::isfinite(v)) return false;
      }
    }
    for (double v : scalar_values_) {
      if (!std::isfinite(v)) return false;
    }
    return true;
  }

  bool outputs_finite() const {
    for (const Array& a : outputs_) {
      for (std::int64_t i = 0; i < a.count; ++i) {
        if (!std::isfinite(a.data[i])) return false;
      }
    }
    return true;
  }

  // Whether an input array or scalar holds the canary's bits.
  bool inputs_hold_canary() const {
    for (const Array& a : inputs_) {
      for (double v : a.before) {
        if (is_canary(v)) return true;
      }
    }
    for (double v : scalar_values_) {
      if (is_canary(v)) return true;
    }
    return false;
  }

  const std::vector<Array>& inputs() const { return inputs_; }
  const std::vector<Array>& outputs() const { return outputs_; }
  const std::deque<double>& scalars() const { return scalars_; }
  const std::deque<std::int32_t>& integers() const { return integers_; }

 private:
  static const Array* named(const std::vector<Array>& from, const char* name) {
    for (const Array& a : from) {
      if (std::strcmp(a.name, name) == 0) return &a;
    }
    return nullptr;
  }

  static Array& add(std::vector<Array>& to, const char* name, std::int64_t count, bool present) {
    const std::int64_t n = count > 0 ? count : 0;
    return to.emplace_back(Array{name, present ? std::make_unique<double[]>(n) : nullptr, n, {}});
  }

  // centre + spread * u for u uniform in [-1, 1).
  static void pseudo_random(Bytes& in, double* v, std::int64_t count) {
    Stream s(in.u16());
    const double centre = in.value(), spread = in.value();
    for (std::int64_t i = 0; i < count; ++i) v[i] = centre + spread * s.next();
  }

  // A factor model F F' + D: F of `order` rows and 1 to 4 columns of
  // scale * u, and for three rank bytes in four a diagonal D of
  // (scale (1 + |u|) / 2)^2, which makes it definite; without D its rank is
  // that of F. (So it is G G' for the factor G = [F, D^1/2].) Both triangles
  // come from the same sums, so the matrix is exactly symmetric; the cost is
  // order^2 times the columns, not order^3.
  static void factor_product(Bytes& in, double* v, std::int64_t order) {
    const std::uint8_t r = in.byte();
    const std::int64_t k = 1 + r % 4;
    Stream s(in.u16());
    const double scale = in.value();
    std::vector<double> F(static_cast<std::size_t>(order * k));
    for (double& f : F) f = scale * s.next();
    for (std::int64_t i = 0; i < order; ++i) {
      for (std::int64_t j = 0; j <= i; ++j) {
        double sum = 0.0;
        for (std::int64_t l = 0; l < k; ++l) sum += F[i * k + l] * F[j * k + l];
        v[i * order + j] = sum;
        v[j * order + i] = sum;
      }
    }
    if (r >= 192) return;
    for (std::int64_t i = 0; i < order; ++i) {
      const double d = scale * (1 + std::fabs(s.next())) / 2;
      v[i * order + i] += d * d;
    }
  }

  // A correlation matrix of the sparse kind a user assembles: the identity
  // with a few correlated pairs (a matching, 1 to 8 pairs) of size 10^-12u
  // for u uniform in [0, 1), one in 16 exactly 0 and one in 32 exactly +-1,
  // and up to `order` weaker entries (1e-12..1e-2, one in 8 exactly 0) that
  // may chain the pairs. The weak entries are scaled down until the
  // eigenvalues provably stay at or above half the smallest 1 - |pair| (Weyl:
  // the weak part moves them by at most its largest row sum), and dropped
  // beside a pair of +-1. For the flag bit 0x80 of the first byte one pair
  // is made slightly invalid, |pair| = 1 + 10^-(3 + 13u) (an eigenvalue
  // that far below 0).
  static void sparse_correlation(Bytes& in, double* v, std::int64_t order) {
    const std::uint8_t flags = in.byte();
    Stream s(in.u16());
    const auto unit = [&s] { return (s.next() + 1) / 2; };  // [0, 1)
    const auto index = [&](std::int64_t below) {
      return std::min(below - 1, static_cast<std::int64_t>(unit() * static_cast<double>(below)));
    };
    const auto sign = [&s] { return s.next() < 0 ? -1.0 : 1.0; };
    for (std::int64_t i = 0; i < order * order; ++i) v[i] = 0.0;
    for (std::int64_t i = 0; i < order; ++i) v[i * order + i] = 1.0;
    std::vector<std::int64_t> perm(static_cast<std::size_t>(order));
    for (std::int64_t i = 0; i < order; ++i) perm[i] = i;
    for (std::int64_t i = order - 1; i > 0; --i) std::swap(perm[i], perm[index(i + 1)]);
    // slack[i]: 1 - |pair| of row i (1 when unpaired); locked beside +-1.
    std::vector<double> slack(static_cast<std::size_t>(order), 1.0);
    std::vector<bool> locked(static_cast<std::size_t>(order), false);
    const std::int64_t pairs = std::min<std::int64_t>(1 + flags % 8, order / 2);
    for (std::int64_t k = 0; k < pairs; ++k) {
      const std::int64_t i = perm[2 * k], j = perm[2 * k + 1];
      const double u = unit();
      double r = sign() * std::pow(10.0, -12.0 * unit());
      if (u < 1.0 / 16) r = 0.0;
      if (u > 31.0 / 32) r = sign();
      if (k == 0 && (flags & 0x80) != 0) r = sign() * (1 + std::pow(10.0, -3.0 - 13.0 * unit()));
      v[i * order + j] = v[j * order + i] = r;
      slack[i] = slack[j] = 1 - std::fabs(r);
      locked[i] = locked[j] = !(slack[i] > 0);
    }
    std::vector<double> rows(static_cast<std::size_t>(order), 0.0);
    std::vector<std::int64_t> weak;
    const std::int64_t count = index(order + 1);
    for (std::int64_t k = 0; k < count; ++k) {
      const std::int64_t i = index(order), j = index(order);
      const double size = unit() < 1.0 / 8 ? 0.0 : std::pow(10.0, -12.0 + 10.0 * unit());
      if (i == j || locked[i] || locked[j] || v[i * order + j] != 0.0) continue;
      v[i * order + j] = v[j * order + i] = sign() * size;
      rows[i] += size;
      rows[j] += size;
      weak.push_back(i * order + j);
    }
    double least = 1.0, widest = 0.0;
    for (std::int64_t i = 0; i < order; ++i) {
      if (!locked[i]) least = std::min(least, slack[i]);
      widest = std::max(widest, rows[i]);
    }
    if (widest > least / 2) {
      const double shrink = least / 2 / widest;
      for (std::int64_t at : weak) {
        v[at] *= shrink;
        v[(at % order) * order + at / order] = v[at];
      }
    }
  }

  // A symmetric matrix of tiny norm: the largest entry 10^-(20 + 20u), the
  // others that times 2^-k (k up to 60) and a factor in [1/2, 1), a third of
  // them zero. For the flag bit 0x80 the diagonal dominates (positive
  // definite, though at that size the floor of 1e-30 may still lift it).
  static void tiny_norm(Bytes& in, double* v, std::int64_t order) {
    const std::uint8_t flags = in.byte();
    Stream s(in.u16());
    const auto unit = [&s] { return (s.next() + 1) / 2; };
    const double top = std::pow(10.0, -20.0 - 20.0 * unit());
    for (std::int64_t i = 0; i < order; ++i) {
      for (std::int64_t j = i; j < order; ++j) {
        double x = 0.0;
        if (unit() >= 1.0 / 3) {
          const int k = static_cast<int>(unit() * 61);
          x = (s.next() < 0 ? -1.0 : 1.0) * std::ldexp(top, -k) * (1 + unit()) / 2;
        }
        v[i * order + j] = v[j * order + i] = x;
      }
    }
    const std::int64_t at = static_cast<std::int64_t>(flags) % (order * order);
    v[at] = v[(at % order) * order + at / order] = s.next() < 0 ? -top : top;
    if ((flags & 0x80) != 0) {
      for (std::int64_t i = 0; i < order; ++i) v[i * order + i] = top * static_cast<double>(order);
    }
  }

  // Up to three entries set to decoded values; in a square matrix an index
  // with its top bit set sets the mirrored entry too.
  static void override_entries(Bytes& in, double* v, std::int64_t count, std::int64_t order) {
    const int overrides = in.byte() % 4;
    for (int n = count > 0 ? overrides : 0; n > 0; --n) {
      const std::uint16_t at = in.u16();
      const std::int64_t i = (at & 0x7fff) % count;
      const double x = in.value();
      v[i] = x;
      if ((at & 0x8000) != 0 && order > 0 && order * order == count) {
        v[(i % order) * order + i / order] = x;
      }
    }
  }

  std::vector<Array> inputs_, outputs_;
  std::deque<double> scalars_;
  std::deque<std::int32_t> integers_;
  std::vector<const char*> scalar_names_, integer_names_;
  std::vector<double> scalar_values_;
  std::vector<std::int32_t> integer_values_;
};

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
  if (std::memcmp(out.data.get(), S0.before.data(), S0.before.size() * sizeof(double)) != 0) return false;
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
// size, is allowed on top. A bound of b = +inf on a'x <= b (-inf on >=) binds
// nothing; an infinite b is missed otherwise. A row with a non-finite
// coefficient is not judged.
inline bool row_missed(const double* a, std::int64_t stride, std::int64_t n, const double* x,
                       double b, Sense sense) {
  long double value = 0, terms = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const double ai = a[i * stride];
    if (!std::isfinite(ai)) return false;
    const long double term = static_cast<long double>(ai) * x[i];
    value += term;
    terms += std::fabs(term);
  }
  if (std::isnan(b)) return true;
  if (std::isinf(b)) {
    if (sense == Sense::kAtMost) return b < 0;
    if (sense == Sense::kAtLeast) return b > 0;
    return true;
  }
  const long double size = std::fmax(std::fmax(1.0L, std::fabs(static_cast<long double>(b))), terms);
  const long double excess = value - b;
  const long double allowed = (kRowTolerance + 2 * (n + 1) * kEps) * size;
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
  const std::int64_t m = static_cast<std::int64_t>(*meq) + *mineq;
  for (std::int64_t k = 0; k < m; ++k) {
    const Sense sense = k < *meq ? Sense::kEqual : Sense::kAtMost;
    if (row_missed(A->data.get() + k, m, *n, w, b->data[k], sense)) {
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
    if (r && r->data && rb && d && row_missed(r->data.get(), 1, *n, w, *rb + *d, Sense::kAtLeast)) {
      return "weights short of the required return";
    }
  } else if (which == 1) {
    const Call::Array* mu = c.input_named("mu");
    const double* target = c.scalar_named("target");
    if (mu && mu->data && target && row_missed(mu->data.get(), 1, *n, w, *target, Sense::kAtLeast)) {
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
// (i >= j read) is positive definite: a Cholesky factorisation in long
// double, whose own backward error (n times 5.4e-20 of the matrix) lies far
// below the allowances of its callers.
template <class Entry>
bool positive_definite(std::int64_t n, Entry entry) {
  std::vector<long double> L(static_cast<std::size_t>(n * n));
  for (std::int64_t j = 0; j < n; ++j) {
    for (std::int64_t i = j; i < n; ++i) {
      long double v = entry(i, j);
      for (std::int64_t k = 0; k < j; ++k) v -= L[i * n + k] * L[j * n + k];
      if (i == j) {
        if (!(v > 0)) return false;
        L[j * n + j] = std::sqrt(v);
      } else {
        L[i * n + j] = v / L[j * n + j];
      }
    }
  }
  return true;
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

// The models build their result as X = V D V' (then shifted and scaled by
// the floor's change of variable), D the eigenvalues raised to the floor and
// V eigenvectors checked orthogonal to a few n eps before use. The
// eigenvalues of the exact V D V' are at least floor (1 - ||V'V - I||_2),
// and forming it rounds by at most gamma_n trace(D) <= n eps sqrt(n) ||X||_F,
// so X's eigenvalues lie at or above floor - c n eps max(||X||_F, floor) with
// c = 32: the orthogonality the library's check of a decomposition accepts
// (10 n eps on its probes, scaled as LAPACK's tests scale it, which a
// low-rank loss can pass at a few times that) and the rebuild's sqrt(n),
// below 4 for the orders the target draws. It follows the result's size, not the target's: a target of
// any size leaves D at or above the floor.
constexpr long double kResultRounding = 32;

inline long double floor_allowance(const double* X, std::int64_t n, double floor) {
  return kResultRounding * n * kEps * std::fmax(frobenius(X, n), std::fabs(floor));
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
// t n eps ||T||_1 <= t n eps sqrt(n) ||T||_F and whose V'V is within
// t n eps of I (both scaled as LAPACK's tests scale them, t = 10 on its
// probes), so V W V' - T = (V W - T V) V' + T (I - V V') is within
// t (sqrt(n) + 1) n eps ||T||_F; raising an eigenvalue computed a rounding
// below the floor moves X by no more, and the rebuild V D V' rounds as
// floor_allowance says. Together: c n eps (||T||_F + ||X||_F) with c = 128,
// above 2 t (sqrt(n) + 1) + sqrt(n) for every order up to 16 (twice t for
// what the probes may miss).
constexpr long double kTargetRounding = 128;

inline long double target_allowance(const double* X, std::int64_t n, long double target_norm) {
  return kTargetRounding * n * kEps * (target_norm + frobenius(X, n)) + DBL_MIN;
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

// With no constraint, X must be the projection onto {X : X - sigma I
// semidefinite} of C (the symmetric matrix of its upper triangle), which the
// conditions X - C semidefinite and <X - sigma I, X - C> = 0 characterise.
// Each holds to an allowance e: the projection's, plus sqrt(n) times 1e-30
// for the floor the model raises tiny eigenvalues to, and sqrt(n) sigma when
// sigma is at or below 1e-15 (a floor it takes for 0): raising n eigenvalues
// by f moves X by sqrt(n) f. A perturbation of norm e makes of a zero product
// at most e (||X - sigma I||_F + ||X - C||_F) + e^2.
inline bool projection_of_target(const double* X, const Call::Array& C, std::int64_t n,
                                 double sigma) {
  if (!C.data || C.count != n * n) return true;
  const auto target = [&](std::int64_t i, std::int64_t j) -> long double {
    return C.data[i <= j ? i * n + j : j * n + i];
  };
  const auto x = [&](std::int64_t i, std::int64_t j) {
    return (static_cast<long double>(X[i * n + j]) + X[j * n + i]) / 2;
  };
  const long double floors = std::sqrt(static_cast<long double>(n)) *
                            (1e-30L + (sigma <= 1e-15 ? sigma : 0.0));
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

// The SDLS result with status 0 or a limit (status 6): every equality and
// inequality within 1e-5, to which the library's own rounding of the inner
// product (n^2 eps of the sum of |terms|) is added; with status 0 also
// symmetric with every eigenvalue at or above sigma + 1e-30, without
// constraints the projection of C, and C itself where C already meets the
// floor and no constraint binds.
inline const char* sdls_answer(std::int32_t status, const Call& c) {
  const std::int32_t *n = c.integer_named("n"), *m = c.integer_named("m"), *p = c.integer_named("p");
  const Call::Array *A = c.input_named("A"), *b = c.input_named("b"), *B = c.input_named("B"),
                    *l = c.input_named("l"), *u = c.input_named("u"), *X = c.output_named("X");
  const double* sigma = c.scalar_named("sigma");
  if (!n || !m || !p || !A || !b || !B || !l || !u || !X || !sigma || !A->data || !b->data ||
      !B->data || !l->data || !u->data || X->count != static_cast<std::int64_t>(*n) * *n) {
    return nullptr;
  }
  const double* x = X->data.get();
  const long double rounding = 2.0L * *n * *n * kEps;
  long double value, terms;
  for (std::int64_t k = 0; k < *m; ++k) {
    inner_product(A->data.get(), *m, k, x, *n, value, terms);
    if (!(std::fabs(value - b->data[k]) <= kSdlsTolerance + rounding * terms)) {
      return status == 0 ? "status 0 with an equality off by more than 1e-5"
                         : "a limit with an equality off by more than 1e-5";
    }
  }
  for (std::int64_t k = 0; k < *p; ++k) {
    inner_product(B->data.get(), *p, k, x, *n, value, terms);
    const long double allowed = kSdlsTolerance + rounding * terms;
    if (!(l->data[k] - value <= allowed && value - u->data[k] <= allowed)) {
      return status == 0 ? "status 0 with an inequality off by more than 1e-5"
                         : "a limit with an inequality off by more than 1e-5";
    }
  }
  if (status != 0) return nullptr;
  if (!symmetric(x, *n)) return "status 0 with a matrix that is not symmetric";
  const Call::Array* C = c.input_named("C");
  // The header: a sigma at or below 1e-15 (1e-30 with inequalities), single
  // precision, counts as 0.
  // Eigenvalues of X - sigma I below 1e-30 (single precision) are raised to it.
  const double zero_below = *p > 0 ? double(1e-30f) : double(1e-15f);
  const double floor = (*sigma > zero_below ? *sigma : 0.0) + double(1e-30f);
  if (!eigenvalues_at_least(x, *n, floor)) {
    return "status 0 with an eigenvalue below sigma + 1e-30";
  }
  if (*m == 0 && *p == 0 && C != nullptr && !projection_of_target(x, *C, *n, *sigma)) {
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
    const long double e = target_allowance(x, *n, upper_norm(C, *n, false) + std::sqrt(order)) +
                          std::sqrt(miss);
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
      return not_finite && !some_non_finite(o) ? "a finite figure with a non-finite verdict" : nullptr;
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
// SDLS result or a nearest correlation with status 0 or after a limit.
inline const char* judge_answer(int which, std::int32_t status, const Call& call) {
  if ((status == 0 || status == 6) && which <= 2) return detail::allocation_answer(which, call);
  if ((status == 0 || status == 6) && which == 15) return detail::sdls_answer(status, call);
  if ((status == 0 || status == 6) && which == 16) return detail::correlation_answer(status, call);
  return nullptr;
}

// Both checks of one call made.
inline const char* judge(int which, std::int32_t status, std::int32_t info, const Call& call) {
  if (const char* fault = judge_contract(which, status, info, call)) return fault;
  return judge_answer(which, status, call);
}

// Size limits of the large dimensions: a few hundred for the length of a
// series (one dimension of a data matrix), less for the order of a matrix or
// the other dimension of a data matrix, and less again where a call costs an
// iteration of cubes. The modified value-at-risk, whose cost grows as T N^4,
// keeps N below 10.
inline constexpr std::int32_t kLargeData = 300;
inline constexpr std::int32_t kLargeMatrix = 60;
inline constexpr std::int32_t kLargeProgram = 20;
inline constexpr std::int32_t kLargeIterated = 12;
inline constexpr std::int32_t kLargeObservations = 100;
inline constexpr std::int32_t kSmallOnly = 9;

// One of the header's argument tests: its code when `failed`.
struct ArgumentTest {
  bool failed;
  std::int32_t code;
};

// The code of the first failed test in the header's order, or 0.
inline std::int32_t first_rejection(std::initializer_list<ArgumentTest> tests) {
  for (const ArgumentTest& t : tests) {
    if (t.failed) return t.code;
  }
  return 0;
}

// Whether lo[k] > hi[k] for some k < count (a NaN passes).
inline bool some_above(const double* lo, const double* hi, std::int64_t count) {
  for (std::int64_t k = 0; k < count; ++k) {
    if (lo[k] > hi[k]) return true;
  }
  return false;
}

// Decodes one call from the bytes into `c`, makes it and judges it.
inline Outcome call_export(const std::uint8_t* data, std::size_t size, Call& c) {
  Bytes in(data, size);
  const int which = in.byte() % kExportCount;
  std::int32_t info = -12345;
  std::int32_t status = 0;
  switch (which) {
    case 0: {  // ZVAallocIT
      const std::int32_t *n = c.integer("n", in.dim(kLargeProgram)),
                         *meq = c.integer("meq", in.dim(kSmallOnly)),
                         *mineq = c.integer("mineq", in.dim(kLargeProgram));
      const std::int64_t m = static_cast<std::int64_t>(*meq < 0 ? 0 : *meq) + (*mineq < 0 ? 0 : *mineq);
      const double* Q = c.input(in, "Q", product(*n, *n), *n);
      const double* r = c.input(in, "r", *n);
      const double* s = c.input(in, "s", *n);
      const double* A = c.input(in, "A", product(*n, m));
      const double* b = c.input(in, "b", m);
      const double* lb = c.input(in, "lb", *n);
      const double* ub = c.input(in, "ub", *n);
      const double *rb = c.scalar("rb", in.value()), *d = c.scalar("d", in.value());
      double* x = c.output("x", *n);
      c.expected_rejection = first_rejection({{*mineq < 0, 307}, {*meq < 0, 306}, {*n < 2, 301},
                                              {!ub, 311}, {!lb, 310}, {!b, 309}, {!A, 308},
                                              {!s, 304}, {!r, 303}, {!Q, 302}});
      if (c.expected_rejection == 0 && some_above(lb, ub, *n)) c.expected_rejection = 310;
      c.seal();
      status = ZVAallocIT(n, Q, r, s, rb, meq, mineq, A, b, lb, ub, d, x, &info);
      break;
    }
    case 1:    // ZVAallocMV
    case 2: {  // ZVAallocSharpeRatio
      const std::int32_t *n = c.integer("n", in.dim(kLargeProgram)),
                         *meq = c.integer("meq", in.dim(kSmallOnly)),
                         *mineq = c.integer("mineq", in.dim(kLargeProgram));
      const std::int64_t m = static_cast<std::int64_t>(*meq < 0 ? 0 : *meq) + (*mineq < 0 ? 0 : *mineq);
      const double* Q = c.input(in, "Q", product(*n, *n), *n);
      const double* mu = c.input(in, "mu", *n);
      const double* A = c.input(in, "A", product(*n, m));
      const double* b = c.input(in, "b", m);
      const double* lb = c.input(in, "lb", *n);
      const double* ub = c.input(in, "ub", *n);
      const double* level = c.scalar(which == 1 ? "target" : "rf", in.value());
      double* x = c.output("x", *n);
      c.expected_rejection = first_rejection({{*mineq < 0, 305}, {*meq < 0, 304}, {*n < 2, 301},
                                              {!ub, 309}, {!lb, 308}, {!b, 307}, {!A, 306},
                                              {!mu, 303}, {!Q, 302}});
      if (c.expected_rejection == 0 && some_above(lb, ub, *n)) c.expected_rejection = 308;
      c.seal();
      status = (which == 1 ? ZVAallocMV : ZVAallocSharpeRatio)(n, Q, mu, meq, mineq, A, b, lb, ub,
                                                               level, x, &info);
      break;
    }
    case 3: {  // ZVAanalysisExanteModifiedVaR
      const std::int32_t *T = c.integer("T", in.count(kLargeObservations)),
                         *N = c.integer("N", in.dim(kSmallOnly));
      const double* w = c.input(in, "w", *N);
      const double* R = c.input(in, "R", product(*T, *N));
      const double* Sigma = c.input(in, "Sigma", product(*N, *N), *N);
      const double* conf = c.scalar("c", in.value());
      double* out = c.output("out", 1);
      c.expected_rejection = first_rejection({{*conf <= 0 || *conf >= 1, 306}, {*N <= 0, 302},
                                              {*T < 4, 301}, {!Sigma, 305}, {!R, 304}, {!w, 303}});
      c.seal();
      status = ZVAanalysisExanteModifiedVaR(T, N, w, R, Sigma, conf, out, &info);
      break;
    }
    case 4: {  // ZVAanalysisExanteNormalVaR
      const std::int32_t* N = c.integer("N", in.dim(kLargeMatrix));
      const double* Sigma = c.input(in, "Sigma", product(*N, *N), *N);
      const double* mu = c.input(in, "mu", *N);
      const double* w = c.input(in, "w", *N);
      const double* conf = c.scalar("c", in.value());
      double* out = c.output("out", 1);
      c.expected_rejection = first_rejection({{*conf <= 0 || *conf >= 1, 305}, {*N <= 0, 301},
                                              {!w, 304}, {!mu, 303}, {!Sigma, 302}});
      c.seal();
      status = ZVAanalysisExanteNormalVaR(N, Sigma, mu, w, conf, out, &info);
      break;
    }
    case 5: {  // ZVAanalysisExanteReturn
      const std::int32_t* N = c.integer("N", in.dim(kLargeData));
      const double* mu = c.input(in, "mu", *N);
      const double* w = c.input(in, "w", *N);
      double* out = c.output("out", 1);
      c.expected_rejection = first_rejection({{*N <= 0, 301}, {!w, 303}, {!mu, 302}});
      c.seal();
      status = ZVAanalysisExanteReturn(N, mu, w, out, &info);
      break;
    }
    case 6: {  // ZVAanalysisExanteVolatility
      const std::int32_t* N = c.integer("N", in.dim(kLargeMatrix));
      const double* Sigma = c.input(in, "Sigma", product(*N, *N), *N);
      const double* w = c.input(in, "w", *N);
      double* out = c.output("out", 1);
      c.expected_rejection = first_rejection({{*N <= 0, 301}, {!w, 303}, {!Sigma, 302}});
      c.seal();
      status = ZVAanalysisExanteVolatility(N, Sigma, w, out, &info);
      break;
    }
    case 7:    // ZVAanalysisExpostReturn
    case 8: {  // ZVAanalysisExpostVolatility
      const std::int32_t* n = c.integer("n", in.count(kLargeData));
      const double* x = c.input(in, "x", *n);
      double* out = c.output("out", 1);
      c.expected_rejection = first_rejection({{*n < (which == 7 ? 1 : 2), 301}, {!x, 302}});
      c.seal();
      status = (which == 7 ? ZVAanalysisExpostReturn : ZVAanalysisExpostVolatility)(n, x, out, &info);
      break;
    }
    case 9: {  // ZVAanalysisGaussianKernel
      const std::int32_t *n = c.integer("n", in.count(kLargeData)),
                         *m = c.integer("m", in.count(kLargeData));
      const double* X = c.input(in, "X", *n);
      const double* grid = c.input(in, "grid", *m);
      double* out = c.output("out", *m);
      c.expected_rejection =
          first_rejection({{*m <= 0, 302}, {*n < 2, 301}, {!grid, 304}, {!X, 303}});
      if (c.expected_rejection == 0 && some_above(grid, grid + 1, *m - 1)) c.expected_rejection = 304;
      c.seal();
      status = ZVAanalysisGaussianKernel(n, m, X, grid, out, &info);
      break;
    }
    case 10: {  // ZVAmiraboTest
      std::int32_t cells[6] = {-1, -1, -1, -1, -1, -1};
      info = 0;
      c.expected_rejection = 0;
      c.seal();
      status = ZVAmiraboTest(&cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5]);
      const std::int32_t kCells[6] = {10, 4, 1, -1, 0, 0};
      if (std::memcmp(cells, kCells, sizeof cells) != 0) return {which, status, info, "version cells"};
      break;
    }
    case 11:    // ZVAmodelingCorr
    case 12: {  // ZVAmodelingCov
      const std::int32_t *T = c.integer("T", in.count(kLargeData)),
                         *N = c.integer("N", in.dim(kLargeMatrix));
      const double* R = c.input(in, "R", product(*T, *N));
      double* out = c.output("out", product(*N, *N));
      c.expected_rejection = first_rejection({{*N <= 0, 302}, {*T < 2, 301}, {!R, 303}});
      c.seal();
      status = (which == 11 ? ZVAmodelingCorr : ZVAmodelingCov)(T, N, R, out, &info);
      break;
    }
    case 13:    // ZVAmodelingLogReturns
    case 14: {  // ZVAmodelingReturns
      const std::int32_t *T = c.integer("T", in.count(kLargeData)),
                         *N = c.integer("N", in.dim(kLargeMatrix)),
                         *L = c.integer("L", in.dim(kLargeData));
      const double* P = c.input(in, "P", product(*T, *N));
      double* out = c.output("out", product(lag_rows(*T, *L), *N));
      c.expected_rejection =
          first_rejection({{*L <= 0 || *L >= *T, 304}, {*N <= 0, 302}, {*T < 2, 301}, {!P, 303}});
      if (c.expected_rejection == 0) {
        const std::int64_t count = product(*T, *N);
        for (std::int64_t k = 0; k < count; ++k) {
          if (P[k] <= 0) c.expected_rejection = 303;
        }
      }
      c.seal();
      status = (which == 13 ? ZVAmodelingLogReturns : ZVAmodelingReturns)(T, N, P, L, out, &info);
      break;
    }
    case 15: {  // ZVAmodelingSDLS
      const std::int32_t *n = c.integer("n", in.dim(kLargeIterated)),
                         *m = c.integer("m", in.dim(kSmallOnly)),
                         *p = c.integer("p", in.dim(kSmallOnly));
      const double* C = c.input(in, "C", product(*n, *n), *n);
      const double* A = c.input(in, "A", product(*n, product(*m, *n)));
      const double* b = c.input(in, "b", *m);
      const double* B = c.input(in, "B", product(*n, product(*p, *n)));
      const double* l = c.input(in, "l", *p);
      const double* u = c.input(in, "u", *p);
      const double *tol = c.scalar("tol", in.value()), *sigma = c.scalar("sigma", in.value());
      double* X = c.output("X", product(*n, *n));
      c.expected_rejection = first_rejection({{*sigma < 0, 311}, {*tol <= 0, 310}, {*p < 0, 306},
                                              {*m < 0, 303}, {*n <= 0, 301}, {!u, 309}, {!l, 308},
                                              {!B, 307}, {!b, 305}, {!A, 304}, {!C, 302}});
      if (c.expected_rejection == 0 && some_above(l, u, *p)) c.expected_rejection = 308;
      c.seal();
      status = ZVAmodelingSDLS(n, C, m, A, b, p, B, l, u, tol, sigma, X, &info);
      break;
    }
    case 16: {  // ZVAmodelingSDLScorr
      const std::int32_t* n = c.integer("n", in.dim(kLargeIterated));
      const double* C = c.input(in, "C", product(*n, *n), *n);
      const double *tol = c.scalar("tol", in.value()), *s = c.scalar("s", in.value());
      double* X = c.output("X", product(*n, *n));
      c.expected_rejection = first_rejection(
          {{*s < 0 || *s >= 1, 304}, {*tol <= 0, 303}, {*n <= 0, 301}, {!C, 302}});
      c.seal();
      status = ZVAmodelingSDLScorr(n, C, tol, s, X, &info);
      break;
    }
    default: {  // 17: ZVAsimulGeometricBrownianX
      const std::int32_t *N = c.integer("N", in.dim(kLargeProgram)),
                         *H = c.integer("H", in.small_int()),
                         *M = c.integer("M", in.count(kLargeData));
      const double* S0 = c.input(in, "S0", *N);
      const double* mu = c.input(in, "mu", *N);
      const double* Sigma = c.input(in, "Sigma", product(*N, *N), *N);
      double* out = c.output("out", product(*M, *N));
      c.expected_rejection = first_rejection(
          {{!Sigma, 306}, {!mu, 305}, {!S0, 304}, {*N < 1, 301}, {*M < 0, 303}});
      c.seal();
      status = ZVAsimulGeometricBrownianX(N, H, M, S0, mu, Sigma, out, &info);
      break;
    }
  }
  return {which, status, info, judge(which, status, info, c)};
}

inline Outcome call_export(const std::uint8_t* data, std::size_t size) {
  Call c;
  return call_export(data, size, c);
}

}  // namespace zva_fuzz
