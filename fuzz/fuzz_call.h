// Turns a string of bytes into one call of one of the 18 exports through the
// public header: small dimensions (0 and negative included), each array null
// or allocated to exactly the length its dimensions give (so that the address
// sanitizer sees any access beyond it; an output never larger than a valid
// call needs, however negative a dimension), and values drawn from NaN, +-inf,
// +-1e308, denormals, -0.0 and ordinary numbers. Shared by the fuzz target and
// the regression test that replays what the fuzzer found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "zva_mirabo.h"

namespace zva_fuzz {

inline constexpr int kExportCount = 18;

// Reads the input front to back; an exhausted input reads as zero bytes.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  // A dimension from -2 to 9.
  std::int32_t dim() { return static_cast<std::int32_t>(byte() % 12) - 2; }

  // A number of observations or points from -2 to 45: enough to span more
  // than one block of the blocked loops.
  std::int32_t count() { return static_cast<std::int32_t>(byte() % 48) - 2; }

  // Any small integer, -128..127 (the simulation's untested horizon).
  std::int32_t small_int() { return static_cast<std::int8_t>(byte()); }

  // One of the awkward values, an ordinary number in [-8, 8) in steps of
  // 1/8, or eight raw bytes taken as a double.
  double value() {
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    static constexpr double kSpecial[] = {
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        kInf,
        -kInf,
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
    constexpr unsigned kSpecialCount = sizeof kSpecial / sizeof kSpecial[0];
    const std::uint8_t b = byte();
    if (b < 4 * kSpecialCount) return kSpecial[b % kSpecialCount];
    if (b < 248) return (static_cast<double>(b) - 168.0) / 8.0;
    std::uint8_t raw[8];
    for (std::uint8_t& r : raw) r = byte();
    double v;
    std::memcpy(&v, raw, sizeof v);
    return v;
  }

  // An array pointer is null for one byte value in eight.
  bool present() { return byte() % 8 != 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// An array of exactly max(count, 0) doubles; a non-null pointer even when
// empty, or null when `present` is false.
class Array {
 public:
  Array(std::int64_t count, bool present)
      : count_(count > 0 ? count : 0), data_(present ? new double[count_] : nullptr) {}
  double* get() const { return data_.get(); }
  std::int64_t count() const { return count_; }

 private:
  std::int64_t count_;
  std::unique_ptr<double[]> data_;
};

inline std::int64_t product(std::int64_t a, std::int64_t b) { return a < 0 || b < 0 ? 0 : a * b; }

// Rows of the returns output that a caller sizes: T - L for a lag that is not
// negative (the extent the frame may zero); for a negative lag, which no valid
// call has, the T - 1 rows of the longest valid output, never T - L: a write
// along a negative dimension then lands beyond the array.
inline std::int64_t lag_rows(std::int64_t T, std::int64_t L) { return L >= 0 ? T - L : T - 1; }

// An input array of `count` values, or null.
inline Array input(Bytes& in, std::int64_t count) {
  Array a(count, in.present());
  for (std::int64_t i = 0; a.get() != nullptr && i < a.count(); ++i) a.get()[i] = in.value();
  return a;
}

// An output array of `count` doubles holding a canary.
inline Array output(std::int64_t count) {
  Array a(count, true);
  for (std::int64_t i = 0; i < a.count(); ++i) a.get()[i] = -7777.0;
  return a;
}

// What one call returned: the export's index (0..17 in the order of the
// header), its status and its info.
struct Outcome {
  int which;
  std::int32_t status;
  std::int32_t info;
};

// The statuses an export may return; a rejection leaves info at 0.
inline bool valid_outcome(const Outcome& o) {
  if (o.status >= 301 && o.status <= 311) return o.info == 0;
  return o.status == 0 || o.status == 2 || o.status == 5 || o.status == 6;
}

// Decodes one call from the bytes and makes it.
inline Outcome call_export(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const int which = in.byte() % kExportCount;
  std::int32_t info = -12345;
  std::int32_t status = 0;
  switch (which) {
    case 0: {  // ZVAallocIT
      const std::int32_t n = in.dim(), meq = in.dim(), mineq = in.dim();
      const std::int64_t m = static_cast<std::int64_t>(meq < 0 ? 0 : meq) + (mineq < 0 ? 0 : mineq);
      const Array Q = input(in, product(n, n)), r = input(in, n), s = input(in, n);
      const Array A = input(in, product(n, m)), b = input(in, m);
      const Array lb = input(in, n), ub = input(in, n);
      const double rb = in.value(), d = in.value();
      const Array x = output(n);
      status = ZVAallocIT(&n, Q.get(), r.get(), s.get(), &rb, &meq, &mineq, A.get(), b.get(),
                          lb.get(), ub.get(), &d, x.get(), &info);
      break;
    }
    case 1:    // ZVAallocMV
    case 2: {  // ZVAallocSharpeRatio
      const std::int32_t n = in.dim(), meq = in.dim(), mineq = in.dim();
      const std::int64_t m = static_cast<std::int64_t>(meq < 0 ? 0 : meq) + (mineq < 0 ? 0 : mineq);
      const Array Q = input(in, product(n, n)), mu = input(in, n);
      const Array A = input(in, product(n, m)), b = input(in, m);
      const Array lb = input(in, n), ub = input(in, n);
      const double level = in.value();
      const Array x = output(n);
      status = (which == 1 ? ZVAallocMV : ZVAallocSharpeRatio)(&n, Q.get(), mu.get(), &meq, &mineq,
                                                               A.get(), b.get(), lb.get(), ub.get(),
                                                               &level, x.get(), &info);
      break;
    }
    case 3: {  // ZVAanalysisExanteModifiedVaR
      const std::int32_t T = in.count(), N = in.dim();
      const Array w = input(in, N), R = input(in, product(T, N)), Sigma = input(in, product(N, N));
      const double c = in.value();
      double out = -7777.0;
      status = ZVAanalysisExanteModifiedVaR(&T, &N, w.get(), R.get(), Sigma.get(), &c, &out, &info);
      break;
    }
    case 4: {  // ZVAanalysisExanteNormalVaR
      const std::int32_t N = in.dim();
      const Array Sigma = input(in, product(N, N)), mu = input(in, N), w = input(in, N);
      const double c = in.value();
      double out = -7777.0;
      status = ZVAanalysisExanteNormalVaR(&N, Sigma.get(), mu.get(), w.get(), &c, &out, &info);
      break;
    }
    case 5: {  // ZVAanalysisExanteReturn
      const std::int32_t N = in.dim();
      const Array mu = input(in, N), w = input(in, N);
      double out = -7777.0;
      status = ZVAanalysisExanteReturn(&N, mu.get(), w.get(), &out, &info);
      break;
    }
    case 6: {  // ZVAanalysisExanteVolatility
      const std::int32_t N = in.dim();
      const Array Sigma = input(in, product(N, N)), w = input(in, N);
      double out = -7777.0;
      status = ZVAanalysisExanteVolatility(&N, Sigma.get(), w.get(), &out, &info);
      break;
    }
    case 7:    // ZVAanalysisExpostReturn
    case 8: {  // ZVAanalysisExpostVolatility
      const std::int32_t n = in.count();
      const Array x = input(in, n);
      double out = -7777.0;
      status = (which == 7 ? ZVAanalysisExpostReturn : ZVAanalysisExpostVolatility)(&n, x.get(),
                                                                                    &out, &info);
      break;
    }
    case 9: {  // ZVAanalysisGaussianKernel
      const std::int32_t n = in.count(), m = in.count();
      const Array X = input(in, n), grid = input(in, m);
      const Array out = output(m);
      status = ZVAanalysisGaussianKernel(&n, &m, X.get(), grid.get(), out.get(), &info);
      break;
    }
    case 10: {  // ZVAmiraboTest
      std::int32_t cells[6];
      info = 0;
      status = ZVAmiraboTest(&cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5]);
      break;
    }
    case 11:    // ZVAmodelingCorr
    case 12: {  // ZVAmodelingCov
      const std::int32_t T = in.count(), N = in.dim();
      const Array R = input(in, product(T, N));
      const Array out = output(product(N, N));
      status = (which == 11 ? ZVAmodelingCorr : ZVAmodelingCov)(&T, &N, R.get(), out.get(), &info);
      break;
    }
    case 13:    // ZVAmodelingLogReturns
    case 14: {  // ZVAmodelingReturns
      const std::int32_t T = in.count(), N = in.dim(), L = in.dim();
      const Array P = input(in, product(T, N));
      const Array out = output(product(lag_rows(T, L), N));
      status = (which == 13 ? ZVAmodelingLogReturns : ZVAmodelingReturns)(&T, &N, P.get(), &L,
                                                                          out.get(), &info);
      break;
    }
    case 15: {  // ZVAmodelingSDLS
      const std::int32_t n = in.dim(), m = in.dim(), p = in.dim();
      const Array C = input(in, product(n, n));
      const Array A = input(in, product(n, product(m, n))), b = input(in, m);
      const Array B = input(in, product(n, product(p, n)));
      const Array l = input(in, p), u = input(in, p);
      const double tol = in.value(), sigma = in.value();
      const Array X = output(product(n, n));
      status = ZVAmodelingSDLS(&n, C.get(), &m, A.get(), b.get(), &p, B.get(), l.get(), u.get(),
                               &tol, &sigma, X.get(), &info);
      break;
    }
    case 16: {  // ZVAmodelingSDLScorr
      const std::int32_t n = in.dim();
      const Array C = input(in, product(n, n));
      const double tol = in.value(), s = in.value();
      const Array X = output(product(n, n));
      status = ZVAmodelingSDLScorr(&n, C.get(), &tol, &s, X.get(), &info);
      break;
    }
    default: {  // 17: ZVAsimulGeometricBrownianX
      const std::int32_t N = in.dim(), H = in.small_int(), M = in.count();
      const Array S0 = input(in, N), mu = input(in, N), Sigma = input(in, product(N, N));
      const Array out = output(product(M, N));
      status =
          ZVAsimulGeometricBrownianX(&N, &H, &M, S0.get(), mu.get(), Sigma.get(), out.get(), &info);
      break;
    }
  }
  return {which, status, info};
}

}  // namespace zva_fuzz
