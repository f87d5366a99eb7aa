// The fuzz target's decoder: turns a string of bytes into the arguments of
// one call of one of the 18 exports, owned by a Call so that the oracle
// (oracle.h) can tell whether an input changed and what the outputs hold.
//
// Dimensions are mostly small (0 and negative included), now and then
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
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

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

  // A byte for the oracle's own choices (a scale, a row to add): the next
  // byte after the call's arguments, or, once the input is used up, one from
  // a hash of the whole input, so that every input draws something.
  std::uint8_t draw() {
    if (pos_ < size_) return data_[pos_++];
    if (hash_ == 0) {
      hash_ = 0xcbf29ce484222325ULL;  // FNV-1a
      for (std::size_t i = 0; i < size_; ++i) hash_ = (hash_ ^ data_[i]) * 0x100000001b3ULL;
      hash_ |= 1;
    }
    hash_ ^= hash_ >> 29;
    hash_ *= 0xbf58476d1ce4e5b9ULL;
    hash_ ^= hash_ >> 32;
    return static_cast<std::uint8_t>(hash_ >> 56);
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
  std::uint64_t hash_ = 0;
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
    for (std::int64_t i = 0; i < a.count; ++i)
      std::memcpy(&a.data[i], &kCanaryBits, sizeof(double));
    return a.data.get();
  }

  // An input array holding `values` (not null, also when empty), or a null
  // one of `count` values for `present` false.
  const double* input_values(const char* name, const std::vector<double>& values,
                             bool present = true) {
    Array& a = add(inputs_, name, static_cast<std::int64_t>(values.size()), present);
    if (present) {
      std::copy(values.begin(), values.end(), a.data.get());
      a.before = values;
    }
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

  // The arguments as the export receives them, by name: an input array (null
  // for a null argument), an output array, a scalar, an integer; null when
  // the call has none of that name.
  const double* input_argument(const char* name) const {
    const Array* a = named(inputs_, name);
    return a != nullptr ? a->data.get() : nullptr;
  }
  double* output_argument(const char* name) const {
    const Array* a = named(outputs_, name);
    return a != nullptr ? a->data.get() : nullptr;
  }
  const double* scalar_argument(const char* name) const {
    for (std::size_t i = 0; i < scalar_names_.size(); ++i) {
      if (std::strcmp(scalar_names_[i], name) == 0) return &scalars_[i];
    }
    return nullptr;
  }
  const std::int32_t* integer_argument(const char* name) const {
    for (std::size_t i = 0; i < integer_names_.size(); ++i) {
      if (std::strcmp(integer_names_[i], name) == 0) return &integers_[i];
    }
    return nullptr;
  }

  // Fills this empty call with the arguments of `base` as the export received
  // them, each passed through `edit(name, value)` first (an integer, a scalar,
  // or an input array's values as a std::vector<double>, which may change its
  // length), with fresh outputs of the sizes `base` has and its expected
  // rejection; sealed.
  template <class Edit>
  void fill_from(const Call& base, Edit edit) {
    for (std::size_t i = 0; i < base.integer_names_.size(); ++i) {
      std::int32_t v = base.integer_values_[i];
      edit(base.integer_names_[i], v);
      integer(base.integer_names_[i], v);
    }
    for (const Array& a : base.inputs_) {
      std::vector<double> values = a.data ? a.before : std::vector<double>(a.count);
      edit(a.name, values);
      input_values(a.name, values, a.data != nullptr);
    }
    for (std::size_t i = 0; i < base.scalar_names_.size(); ++i) {
      double v = base.scalar_values_[i];
      edit(base.scalar_names_[i], v);
      scalar(base.scalar_names_[i], v);
    }
    for (const Array& a : base.outputs_) output(a.name, a.count);
    expected_rejection = base.expected_rejection;
    seal();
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

}  // namespace zva_fuzz
