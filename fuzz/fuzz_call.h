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
// few entries overridden by decoded values.
//
// Judging: the status is one the header lists for the export, info agrees with
// it (0 on success, a rejection and an allocation failure; one of the export's
// failure codes with 5, of its warning codes with 6), a success comes with
// finite outputs (from finite data where the header lets non-finite data
// through), and no input changed. The fuzz target also checks that nothing
// was printed.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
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
// pseudo-random fill, from kFactorFrom on a factor product (square matrices;
// a pseudo-random fill for other arrays).
inline constexpr std::uint8_t kFillFrom = 20;
inline constexpr std::uint8_t kFactorFrom = 26;
inline constexpr std::uint8_t kElementwise = 1;
inline constexpr std::uint8_t kPseudoRandom = kFillFrom * 8 + 1;
inline constexpr std::uint8_t kFactor = kFactorFrom * 8 + 1;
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
        factor_product(in, v, order);
      } else {
        pseudo_random(in, v, a.count);
      }
      override_entries(in, v, a.count, order);
    }
    a.before.assign(v, v + (v != nullptr ? a.count : 0));
    return v;
  }

  // An output array of max(count, 0) doubles holding a canary.
  double* output(const char* name, std::int64_t count) {
    Array& a = add(outputs_, name, count, true);
    for (std::int64_t i = 0; i < a.count; ++i) a.data[i] = -7777.0;
    return a.data.get();
  }

  // A scalar input, kept at a stable address.
  const double* scalar(double v) { return &scalars_.emplace_back(v); }
  const std::int32_t* integer(std::int32_t v) { return &integers_.emplace_back(v); }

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

  const std::vector<Array>& inputs() const { return inputs_; }
  const std::vector<Array>& outputs() const { return outputs_; }
  const std::deque<double>& scalars() const { return scalars_; }
  const std::deque<std::int32_t>& integers() const { return integers_; }

 private:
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
#define ZVA_FUZZ_SOLVER_FAILURES -1101, -1102, -1103, -1107, -1108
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

// The contract check of one call made.
inline const char* judge(int which, std::int32_t status, std::int32_t info, const Call& call) {
  if (!call.inputs_unchanged()) return "an input changed";
  const Contract& c = contract(which);
  if (status == 0) {
    if (info != 0) return "status 0 with a nonzero info";
    if ((c.finite_always || call.inputs_finite()) && !call.outputs_finite()) {
      return kNonFiniteSuccess;
    }
    return nullptr;
  }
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

// Decodes one call from the bytes into `c`, makes it and judges it.
inline Outcome call_export(const std::uint8_t* data, std::size_t size, Call& c) {
  Bytes in(data, size);
  const int which = in.byte() % kExportCount;
  std::int32_t info = -12345;
  std::int32_t status = 0;
  switch (which) {
    case 0: {  // ZVAallocIT
      const std::int32_t *n = c.integer(in.dim(kLargeProgram)), *meq = c.integer(in.dim(kSmallOnly)),
                         *mineq = c.integer(in.dim(kLargeProgram));
      const std::int64_t m = static_cast<std::int64_t>(*meq < 0 ? 0 : *meq) + (*mineq < 0 ? 0 : *mineq);
      const double* Q = c.input(in, "Q", product(*n, *n), *n);
      const double* r = c.input(in, "r", *n);
      const double* s = c.input(in, "s", *n);
      const double* A = c.input(in, "A", product(*n, m));
      const double* b = c.input(in, "b", m);
      const double* lb = c.input(in, "lb", *n);
      const double* ub = c.input(in, "ub", *n);
      const double *rb = c.scalar(in.value()), *d = c.scalar(in.value());
      double* x = c.output("x", *n);
      c.seal();
      status = ZVAallocIT(n, Q, r, s, rb, meq, mineq, A, b, lb, ub, d, x, &info);
      break;
    }
    case 1:    // ZVAallocMV
    case 2: {  // ZVAallocSharpeRatio
      const std::int32_t *n = c.integer(in.dim(kLargeProgram)), *meq = c.integer(in.dim(kSmallOnly)),
                         *mineq = c.integer(in.dim(kLargeProgram));
      const std::int64_t m = static_cast<std::int64_t>(*meq < 0 ? 0 : *meq) + (*mineq < 0 ? 0 : *mineq);
      const double* Q = c.input(in, "Q", product(*n, *n), *n);
      const double* mu = c.input(in, "mu", *n);
      const double* A = c.input(in, "A", product(*n, m));
      const double* b = c.input(in, "b", m);
      const double* lb = c.input(in, "lb", *n);
      const double* ub = c.input(in, "ub", *n);
      const double* level = c.scalar(in.value());
      double* x = c.output("x", *n);
      c.seal();
      status = (which == 1 ? ZVAallocMV : ZVAallocSharpeRatio)(n, Q, mu, meq, mineq, A, b, lb, ub,
                                                               level, x, &info);
      break;
    }
    case 3: {  // ZVAanalysisExanteModifiedVaR
      const std::int32_t *T = c.integer(in.count(kLargeObservations)), *N = c.integer(in.dim(kSmallOnly));
      const double* w = c.input(in, "w", *N);
      const double* R = c.input(in, "R", product(*T, *N));
      const double* Sigma = c.input(in, "Sigma", product(*N, *N), *N);
      const double* conf = c.scalar(in.value());
      double* out = c.output("out", 1);
      c.seal();
      status = ZVAanalysisExanteModifiedVaR(T, N, w, R, Sigma, conf, out, &info);
      break;
    }
    case 4: {  // ZVAanalysisExanteNormalVaR
      const std::int32_t* N = c.integer(in.dim(kLargeMatrix));
      const double* Sigma = c.input(in, "Sigma", product(*N, *N), *N);
      const double* mu = c.input(in, "mu", *N);
      const double* w = c.input(in, "w", *N);
      const double* conf = c.scalar(in.value());
      double* out = c.output("out", 1);
      c.seal();
      status = ZVAanalysisExanteNormalVaR(N, Sigma, mu, w, conf, out, &info);
      break;
    }
    case 5: {  // ZVAanalysisExanteReturn
      const std::int32_t* N = c.integer(in.dim(kLargeData));
      const double* mu = c.input(in, "mu", *N);
      const double* w = c.input(in, "w", *N);
      double* out = c.output("out", 1);
      c.seal();
      status = ZVAanalysisExanteReturn(N, mu, w, out, &info);
      break;
    }
    case 6: {  // ZVAanalysisExanteVolatility
      const std::int32_t* N = c.integer(in.dim(kLargeMatrix));
      const double* Sigma = c.input(in, "Sigma", product(*N, *N), *N);
      const double* w = c.input(in, "w", *N);
      double* out = c.output("out", 1);
      c.seal();
      status = ZVAanalysisExanteVolatility(N, Sigma, w, out, &info);
      break;
    }
    case 7:    // ZVAanalysisExpostReturn
    case 8: {  // ZVAanalysisExpostVolatility
      const std::int32_t* n = c.integer(in.count(kLargeData));
      const double* x = c.input(in, "x", *n);
      double* out = c.output("out", 1);
      c.seal();
      status = (which == 7 ? ZVAanalysisExpostReturn : ZVAanalysisExpostVolatility)(n, x, out, &info);
      break;
    }
    case 9: {  // ZVAanalysisGaussianKernel
      const std::int32_t *n = c.integer(in.count(kLargeData)), *m = c.integer(in.count(kLargeData));
      const double* X = c.input(in, "X", *n);
      const double* grid = c.input(in, "grid", *m);
      double* out = c.output("out", *m);
      c.seal();
      status = ZVAanalysisGaussianKernel(n, m, X, grid, out, &info);
      break;
    }
    case 10: {  // ZVAmiraboTest
      std::int32_t cells[6] = {-1, -1, -1, -1, -1, -1};
      info = 0;
      c.seal();
      status = ZVAmiraboTest(&cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5]);
      const std::int32_t kCells[6] = {10, 4, 1, -1, 0, 0};
      if (std::memcmp(cells, kCells, sizeof cells) != 0) return {which, status, info, "version cells"};
      break;
    }
    case 11:    // ZVAmodelingCorr
    case 12: {  // ZVAmodelingCov
      const std::int32_t *T = c.integer(in.count(kLargeData)), *N = c.integer(in.dim(kLargeMatrix));
      const double* R = c.input(in, "R", product(*T, *N));
      double* out = c.output("out", product(*N, *N));
      c.seal();
      status = (which == 11 ? ZVAmodelingCorr : ZVAmodelingCov)(T, N, R, out, &info);
      break;
    }
    case 13:    // ZVAmodelingLogReturns
    case 14: {  // ZVAmodelingReturns
      const std::int32_t *T = c.integer(in.count(kLargeData)), *N = c.integer(in.dim(kLargeMatrix)),
                         *L = c.integer(in.dim(kLargeData));
      const double* P = c.input(in, "P", product(*T, *N));
      double* out = c.output("out", product(lag_rows(*T, *L), *N));
      c.seal();
      status = (which == 13 ? ZVAmodelingLogReturns : ZVAmodelingReturns)(T, N, P, L, out, &info);
      break;
    }
    case 15: {  // ZVAmodelingSDLS
      const std::int32_t *n = c.integer(in.dim(kLargeIterated)), *m = c.integer(in.dim(kSmallOnly)),
                         *p = c.integer(in.dim(kSmallOnly));
      const double* C = c.input(in, "C", product(*n, *n), *n);
      const double* A = c.input(in, "A", product(*n, product(*m, *n)));
      const double* b = c.input(in, "b", *m);
      const double* B = c.input(in, "B", product(*n, product(*p, *n)));
      const double* l = c.input(in, "l", *p);
      const double* u = c.input(in, "u", *p);
      const double *tol = c.scalar(in.value()), *sigma = c.scalar(in.value());
      double* X = c.output("X", product(*n, *n));
      c.seal();
      status = ZVAmodelingSDLS(n, C, m, A, b, p, B, l, u, tol, sigma, X, &info);
      break;
    }
    case 16: {  // ZVAmodelingSDLScorr
      const std::int32_t* n = c.integer(in.dim(kLargeIterated));
      const double* C = c.input(in, "C", product(*n, *n), *n);
      const double *tol = c.scalar(in.value()), *s = c.scalar(in.value());
      double* X = c.output("X", product(*n, *n));
      c.seal();
      status = ZVAmodelingSDLScorr(n, C, tol, s, X, &info);
      break;
    }
    default: {  // 17: ZVAsimulGeometricBrownianX
      const std::int32_t *N = c.integer(in.dim(kLargeProgram)), *H = c.integer(in.small_int()),
                         *M = c.integer(in.count(kLargeData));
      const double* S0 = c.input(in, "S0", *N);
      const double* mu = c.input(in, "mu", *N);
      const double* Sigma = c.input(in, "Sigma", product(*N, *N), *N);
      double* out = c.output("out", product(*M, *N));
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
