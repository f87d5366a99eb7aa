#include "toolkit/reductions.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "toolkit/blas_lapack.h"
#include "toolkit/dense.h"
#include "toolkit/extent.h"
#include "toolkit/scaling.h"

namespace zva::toolkit {

namespace {

// Divisors at or below this magnitude are skipped: 1e-30 in single precision.
constexpr double kDivisorFloor = static_cast<double>(1e-30f);
// The double threshold of `vector_ratio_sum`'s flag.
constexpr double kRatioFlagFloor = 1e-30;

// Sum of term(k) over k = 0..count-1, in order, from 0.0.
template <class Term>
double sum_of(std::int64_t count, Term term) {
  double s = 0.0;
  for (std::int64_t k = 0; k < count; ++k) s += term(k);
  return s;
}

double row_sum(int m, int n, const double* A, int i) {
  return sum_of(n, [=](std::int64_t j) { return A[at(m, i, static_cast<int>(j) + 1)]; });
}

double column_sum(int m, const double* A, int j) {
  return sum_of(m, [=](std::int64_t i) { return A[at(m, static_cast<int>(i) + 1, j)]; });
}

// Largest of the `count` values part(1..count) that beats 0.0 strictly.
template <class Part>
double largest_part(int count, Part part) {
  double best = 0.0;
  for (int k = 1; k <= count; ++k) {
    const double v = part(k);
    if (v > best) best = v;
  }
  return best;
}

}  // namespace

void vector_sum(int n, const double* x, double& s) {
  s = sum_of(n, [=](std::int64_t i) { return x[i]; });
}

void matrix_sum(int m, int n, const double* A, double& s) {
  s = sum_of(entry_count(m, n), [=](std::int64_t k) { return A[k]; });
}

// Four columns are summed side by side, in four named sums that stay in
// registers: four independent chains of additions instead of one, each still
// from 0.0 in row order, so the results are those of `column_sum` column by
// column.
void column_sums(int m, int n, const double* A, double* s) {
  const std::int64_t ld = m;
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const double* const a = A + j * ld;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (std::int64_t i = 0; i < ld; ++i) {
      s0 += a[i];
      s1 += a[ld + i];
      s2 += a[2 * ld + i];
      s3 += a[3 * ld + i];
    }
    s[j] = s0;
    s[j + 1] = s1;
    s[j + 2] = s2;
    s[j + 3] = s3;
  }
  for (; j < n; ++j) s[j] = column_sum(m, A, j + 1);
}

void row_sums(int m, int n, const double* A, double* s) {
  for (int i = 1; i <= m; ++i) s[i - 1] = row_sum(m, n, A, i);
}

void vector_segment_sum(int n, const double* x, int start, int count, double& s, int& info) {
  if (!segment_fits(n, start, count)) {
    info = -2;
    return;
  }
  info = 0;
  s = sum_of(count, [=](std::int64_t i) { return x[start - 1 + i]; });
}

void matrix_mean(int m, int n, const double* A, double& mean) {
  const std::int64_t count = entry_count(m, n);
  double s = 0.0;
  matrix_sum(m, n, A, s);
  mean = s / static_cast<double>(count);
}

void column_mean(int m, int n, const double* A, int k, double& mean) {
  if (k < 1 || k > n) return;
  mean = column_sum(m, A, k) / static_cast<double>(m > 0 ? m : 0);
}

void row_mean(int m, int n, const double* A, int k, double& mean) {
  if (k < 1 || k > m) return;
  mean = row_sum(m, n, A, k) / static_cast<double>(n > 0 ? n : 0);
}

void row_means(int m, int n, const double* A, double* mean) {
  for (int i = 1; i <= m; ++i) row_mean(m, n, A, i, mean[i - 1]);
}

void partial_sum_ratio(int n, const double* x, int r, double& ratio, int& info) {
  info = 0;
  // A partial count outside 0..n would read past x.
  if (r < 0 || r > n) {
    info = -1;
    return;
  }
  double total = 0.0;
  vector_sum(n, x, total);
  if (std::fabs(total) < kDivisorFloor) {
    info = -1;
    return;
  }
  double part = 0.0;
  vector_sum(r, x, part);
  ratio = part / total;
}

void vector_norm_l2(int n, const double* x, double& norm) {
  norm = n > 0 ? blas::dnrm2(n, x, 1) : 0.0;
}

void vector_norm_l1(int n, const double* x, double& s) {
  s = sum_of(n, [=](std::int64_t i) { return std::fabs(x[i]); });
}

void vector_sum_squares(int n, const double* x, double& s) {
  s = sum_of(n, [=](std::int64_t i) { return x[i] * x[i]; });
}

void vector_norm_inf(int n, const double* x, double& xmax) {
  if (n <= 0) {
    xmax = 0.0;
    return;
  }
  double running = std::fabs(x[0]);
  for (int i = 1; i < n; ++i) {
    const double v = std::fabs(x[i]);
    if (v > running) running = v;
  }
  xmax = running;
}

void vector_sum_norm(int n, const double* x, const double* y, double& norm) {
  norm = std::sqrt(sum_of(n, [=](std::int64_t i) {
    const double t = x[i] + y[i];
    return t * t;
  }));
}

void vector_distance_l1(int n, const double* x, const double* y, double& d) {
  d = sum_of(n, [=](std::int64_t i) { return std::fabs(x[i] - y[i]); });
}

void vector_distance_l2(int n, const double* x, const double* y, double& d) {
  d = std::sqrt(sum_of(n, [=](std::int64_t i) {
    const double t = x[i] - y[i];
    return t * t;
  }));
}

void matrix_norm_frobenius(int m, int n, const double* A, double& norm) {
  norm = std::sqrt(sum_of(entry_count(m, n), [=](std::int64_t k) { return A[k] * A[k]; }));
}

void matrix_distance(int m, int n, const double* A, const double* B, double& d) {
  d = std::sqrt(sum_of(entry_count(m, n), [=](std::int64_t k) {
    const double t = A[k] - B[k];
    return t * t;
  }));
}

void matrix_norm_one(int m, int n, const double* A, double& norm) {
  norm = largest_part(n, [=](int j) {
    return sum_of(m, [=](std::int64_t i) { return std::fabs(A[at(m, 1, j) + i]); });
  });
}

void matrix_norm_inf(int m, int n, const double* A, double& norm) {
  norm = largest_part(m, [=](int i) {
    return sum_of(n,
                  [=](std::int64_t j) { return std::fabs(A[at(m, i, static_cast<int>(j) + 1)]); });
  });
}

void matrix_inner_product(int m, int n, const double* A, const double* B, double& s) {
  s = sum_of(entry_count(m, n), [=](std::int64_t k) { return A[k] * B[k]; });
}

void symmetric_inner_product(int n, const double* A, const double* B, double& s) {
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j < i; ++j) sum += (A[at(n, i, j)] * 2.0) * B[at(n, i, j)];
    sum += A[at(n, i, i)] * B[at(n, i, i)];
  }
  s = sum;
}

void gram_loop(int m, int n, const double* X, double* C) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      C[at(n, i, j)] =
          sum_of(m, [=](std::int64_t k) { return X[at(m, 1, i) + k] * X[at(m, 1, j) + k]; });
    }
  }
}

void outer_product_loop(int n, const double* x, double* C) {
  for (int i = 1; i <= n; ++i) {
    for (int j = i; j <= n; ++j) C[at(n, i, j)] = x[j - 1] * x[i - 1];
    for (int j = i + 1; j <= n; ++j) C[at(n, j, i)] = C[at(n, i, j)];
  }
}

void matrix_subtract(int m, int n, const double* A, const double* B, double* C) {
  const std::int64_t count = entry_count(m, n);
  for (std::int64_t k = 0; k < count; ++k) C[k] = A[k] - B[k];
}

void matrix_add_in_place(int m, int n, const double* A, double* B) { matrix_add(m, n, A, B, B); }

void matrix_add_scalar(int m, int n, const double* A, double x, double* C) {
  const std::int64_t count = entry_count(m, n);
  for (std::int64_t k = 0; k < count; ++k) C[k] = A[k] + x;
}

void vector_multiply(int n, const double* x, const double* y, double* z) {
  for (int i = 0; i < n; ++i) z[i] = x[i] * y[i];
}

void vector_combination(int n, const double* x, double alpha, const double* y, double beta,
                        double* z) {
  for (int i = 0; i < n; ++i) z[i] = x[i] * alpha + y[i] * beta;
}

void vector_divide(int n, const double* x, const double* y, double* z, int& info) {
  info = 0;
  for (int i = 0; i < n; ++i) {
    if (std::fabs(y[i]) > kDivisorFloor) {
      z[i] = x[i] / y[i];
    } else {
      info = -1;
    }
  }
}

void matrix_divide_by_vector(int m, int n, const double* A, const double* y, int mode, double* B,
                             int& info) {
  if (mode != 1 && mode != 2) {
    info = -2;
    return;
  }
  info = 0;
  auto divide = [&](int i, int j, double divisor) {
    if (std::fabs(divisor) > kDivisorFloor) {
      B[at(m, i, j)] = A[at(m, i, j)] / divisor;
    } else {
      info = -1;
    }
  };
  if (mode == 1) {
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= m; ++i) divide(i, j, y[i - 1]);
    }
  } else {
    for (int i = 1; i <= m; ++i) {
      for (int j = 1; j <= n; ++j) divide(i, j, y[j - 1]);
    }
  }
}

void vector_ratio_sum(int n, const double* x, const double* y, double& s, int& flag) {
  flag = 0;
  for (int i = 0; i < n; ++i) {
    if (std::fabs(y[i]) > kRatioFlagFloor) {
      flag = 1;
      break;
    }
  }
  s = sum_of(n, [=](std::int64_t i) { return x[i] / y[i]; });
}

namespace {

// The lowest power scale_exponent returns: 2^1000 is still finite.
constexpr int kLowestScaleExponent = -1000;

double power_of_two(int e) { return std::ldexp(1.0, e); }

}  // namespace

double Scaled::value() const { return std::ldexp(mantissa, exponent); }

namespace {

// The power e that takes `largest` into [0.5, 1) when divided by 2^e, down to
// -1074 for a subnormal one (0 for 0 or a value not finite).
int exponent_below_one(double largest) {
  if (largest == 0.0 || !std::isfinite(largest)) return 0;
  return -power_of_two_shift(largest, 0);
}

// Above this power 2^t is taken as two factors: one alone would overflow.
constexpr int kOneFactorPower = 1000;

// x 2^t for -1074 <= t <= 2 * kOneFactorPower, exact wherever the result is
// a normal number (an upward scaling is exact until it overflows, so the
// first factor overflows only where the whole would), whatever t; so that a
// scaling by the exponent of a subnormal largest entry takes x where it takes
// the same data times any 2^m.
struct PowerOfTwo {
  explicit PowerOfTwo(int t)
      : first(power_of_two(t > kOneFactorPower ? kOneFactorPower : t)),
        second(power_of_two(t > kOneFactorPower ? t - kOneFactorPower : 0)) {}
  template <class Real>
  Real times(Real x) const {
    return (x * static_cast<Real>(first)) * static_cast<Real>(second);
  }
  double first, second;
};

}  // namespace

int scale_exponent(std::int64_t n, const double* x, std::int64_t inc) {
  double largest = 0.0;
  for (std::int64_t k = 0; k < n; ++k) largest = std::fmax(largest, std::fabs(x[k * inc]));
  const int e = exponent_below_one(largest);
  return e < kLowestScaleExponent ? kLowestScaleExponent : e;
}

namespace {

// Below this size a sum of products taken in double may carry the rounding of
// subnormal products beyond an ulp's worth (n^2 errors of 2^-1075 against
// 2^-969): the dot and the quadratic form are then taken in long double.
constexpr double kFormFloor = 0x1p-969;

static_assert(LDBL_MAX_EXP >= 4 * DBL_MAX_EXP && LDBL_MIN_EXP <= 4 * DBL_MIN_EXP,
              "long double must hold every product of three doubles");

// The largest and the smallest nonzero magnitude of x[0..n-1] (a NaN is
// skipped; smallest is DBL_MAX when no entry is nonzero).
struct Magnitudes {
  double largest = 0.0;
  double smallest = DBL_MAX;
};

Magnitudes magnitudes(int n, const double* x) {
  Magnitudes m;
  for (int i = 0; i < n; ++i) {
    const double v = std::fabs(x[i]);
    m.largest = v > m.largest ? v : m.largest;
    m.smallest = v != 0.0 && v < m.smallest ? v : m.smallest;
  }
  return m;
}

// True when no nonzero entry times s leaves the normal range.
bool keeps_every_entry(Magnitudes m, PowerOfTwo s) {
  return s.times(m.smallest) >= DBL_MIN && s.times(m.largest) <= DBL_MAX;
}

// Entries of x taken at a time into a scaled copy on the stack.
constexpr int kDotBlock = 256;

}  // namespace

bool dot_in_x_units(int n, const double* x, const double* y, Scaled& d) {
  const Magnitudes mx = magnitudes(n, x);
  const int ex = exponent_below_one(mx.largest);
  const PowerOfTwo s(-ex);
  d = {0.0, ex};
  if (!keeps_every_entry(mx, s)) return false;
  double sum = 0.0;
  for (int i0 = 0; i0 < n; i0 += kDotBlock) {
    const int count = n - i0 < kDotBlock ? n - i0 : kDotBlock;
    double scaled[kDotBlock];
    for (int i = 0; i < count; ++i) scaled[i] = s.times(x[i0 + i]);
    double part;
    vector_dot(count, scaled, y + i0, part);
    sum = i0 == 0 ? part : sum + part;
  }
  d.mantissa = sum;
  return std::isfinite(sum) && std::fabs(sum) >= kFormFloor;
}

Scaled scaled_dot(int n, const double* x, const double* y) {
  const Magnitudes mx = magnitudes(n, x), my = magnitudes(n, y);
  const int ex = exponent_below_one(mx.largest);
  const int ey = exponent_below_one(my.largest);
  const PowerOfTwo sx(-ex), sy(-ey);
  if (keeps_every_entry(mx, sx) && keeps_every_entry(my, sy)) {
    const double s = sum_of(n, [=](std::int64_t i) { return sx.times(x[i]) * sy.times(y[i]); });
    if (std::fabs(s) >= kFormFloor) return {s, ex + ey};
  }
  // Entries far apart in size, or products that cancel down to what the
  // double sum cannot resolve: in long double, which holds every product.
  long double sum = 0.0L;
  for (int i = 0; i < n; ++i) {
    sum += sx.times(static_cast<long double>(x[i])) * sy.times(static_cast<long double>(y[i]));
  }
  if (sum == 0.0L) return {0.0, 0};
  int e = 0;
  const long double m = std::frexp(sum, &e);
  return {static_cast<double>(m), ex + ey + e};
}

namespace {

// Rows of Q taken at a time by the form: their partial sums stay on the stack.
constexpr int kFormRows = 256;

// w'Qw with w taken times 2^-k, in Real: double, or long double, whose range
// holds every product. The sums are those of quadratic_form, each
// t_i = sum_j Q(i, j) w_j from 0.0 in the order of j, then sum_i w_i t_i in
// the order of i, so the bits are its bits on w 2^-k; the rows are taken a
// block at a time so that Q is read down its columns.
template <class Real>
Real form_with_w_scaled(int n, const double* Q, const double* w, int k) {
  const PowerOfTwo s(-k);
  Real sum = 0.0;
  for (int i0 = 0; i0 < n; i0 += kFormRows) {
    const int rows = n - i0 < kFormRows ? n - i0 : kFormRows;
    Real t[kFormRows];
    for (int r = 0; r < rows; ++r) t[r] = 0.0;
    for (int j = 0; j < n; ++j) {
      const Real wj = s.times(static_cast<Real>(w[j]));
      const double* const column = Q + static_cast<std::int64_t>(j) * n + i0;
      if (rows == kFormRows) {  // a count the compiler knows: a vector loop
        for (int r = 0; r < kFormRows; ++r) t[r] += static_cast<Real>(column[r]) * wj;
      } else {
        for (int r = 0; r < rows; ++r) t[r] += static_cast<Real>(column[r]) * wj;
      }
    }
    for (int r = 0; r < rows; ++r) sum += s.times(static_cast<Real>(w[i0 + r])) * t[r];
  }
  return sum;
}

// The double form of w 2^-k when it is trustworthy: no nonzero entry of w
// turned subnormal by the scaling, and a finite sum not below kFormFloor.
bool double_form(int n, const double* Q, const double* w, Magnitudes mw, int k, double& sum) {
  const PowerOfTwo s(-k);
  if (!keeps_every_entry(mw, s)) return false;
  if (n <= kFormRows) {
    // One block: w scaled once into a copy, then the plain loops, whose row
    // sums stay in a register.
    double scaled[kFormRows];
    for (int i = 0; i < n; ++i) scaled[i] = s.times(w[i]);
    quadratic_form(n, Q, scaled, sum);
  } else {
    sum = form_with_w_scaled<double>(n, Q, w, k);
  }
  return std::isfinite(sum) && std::fabs(sum) >= kFormFloor;
}

// sum 2^exponent with the mantissa in [0.5, 1) (a power of two changes no bit).
Scaled normalized(double sum, int exponent) {
  int e = 0;
  const double m = std::frexp(sum, &e);
  return {m, exponent + e};
}

}  // namespace

bool quadratic_form_in_w_units(int n, const double* Q, const double* w, Scaled& q) {
  const Magnitudes mw = magnitudes(n, w);
  const int ew = exponent_below_one(mw.largest);
  double sum = 0.0;
  const bool trusted = double_form(n, Q, w, mw, ew, sum);
  q = trusted ? normalized(sum, 2 * ew) : Scaled{sum, 2 * ew};
  return trusted;
}

Scaled scaled_quadratic_form(int n, const double* Q, const double* w) {
  Scaled q;
  if (quadratic_form_in_w_units(n, Q, w, q)) return q;
  return scaled_quadratic_form_beyond(n, Q, w, q);
}

Scaled scaled_quadratic_form_beyond(int n, const double* Q, const double* w, Scaled q) {
  // Every choice below depends on w only through w 2^-ew, so w 2^m gives the
  // same figure times 2^2m, bit for bit.
  const int ew = q.exponent / 2;  // not normalized: the exponent of w's units
  // A small Q: w scaled up so that the form is of order one, tried once.
  if (std::isfinite(q.mantissa) && q.mantissa != 0.0) {
    const int k = ew + std::ilogb(q.mantissa) / 2;
    double sum = 0.0;
    if (k < ew && double_form(n, Q, w, magnitudes(n, w), k, sum)) return normalized(sum, 2 * k);
  }
  const long double wide = form_with_w_scaled<long double>(n, Q, w, ew);
  if (wide == 0.0L) return {0.0, 0};
  int e = 0;
  const long double m = std::frexp(wide, &e);
  return {static_cast<double>(m), e + 2 * ew};
}

Scaled scaled_sqrt(Scaled v) {
  // An even exponent halves exactly.
  const bool odd = v.exponent % 2 != 0;
  const double m = odd ? v.mantissa * 2.0 : v.mantissa;
  const int e = odd ? v.exponent - 1 : v.exponent;
  return {std::sqrt(m), e / 2};
}

bool all_finite(std::int64_t n, const double* x) {
  for (std::int64_t k = 0; k < n; ++k) {
    if (!std::isfinite(x[k])) return false;
  }
  return true;
}

}  // namespace zva::toolkit
