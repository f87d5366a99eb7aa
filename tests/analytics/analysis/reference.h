// Independent reference computations for the analysis tests: straightforward
// formulas in long double, not the library's summation orders or layouts.
#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace zva::analytics::testing_reference {

// Upper quantiles of the standard normal distribution (published values).
inline constexpr long double kZ95 = 1.6448536269514722L;
inline constexpr long double kZ99 = 2.326347874040841L;

// T x N returns, skewed and heavy-tailed, kept both column-major (as the core
// takes them) and row-major (as the exports take them).
struct Returns {
  int T;
  int N;
  std::vector<double> col;
  std::vector<double> row;
};

inline Returns make_skewed_returns(int T, int N, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::exponential_distribution<double> jump(1.0);
  Returns r{T, N, std::vector<double>(T * N), std::vector<double>(T * N)};
  for (int t = 0; t < T; ++t) {
    const double common = normal(gen);
    const double crash = jump(gen);
    for (int j = 0; j < N; ++j) {
      const double v = 0.002 * (j + 1) + 0.01 * (0.6 * common + normal(gen)) -
                       0.008 * (j % 3 + 1) * (crash - 1.0);
      r.col[t + j * T] = v;
      r.row[t * N + j] = v;
    }
  }
  return r;
}

// Portfolio series r_t = sum_j w_j R(t, j) from the column-major returns.
inline std::vector<long double> portfolio_series(const Returns& r, const std::vector<double>& w) {
  std::vector<long double> p(r.T, 0.0L);
  for (int t = 0; t < r.T; ++t) {
    for (int j = 0; j < r.N; ++j) p[t] += static_cast<long double>(w[j]) * r.col[t + j * r.T];
  }
  return p;
}

// (1/T) sum (r_t - mean)^k.
inline long double central_moment(const std::vector<long double>& p, int k) {
  long double mean = 0.0L;
  for (long double v : p) mean += v;
  mean /= p.size();
  long double s = 0.0L;
  for (long double v : p) s += std::pow(v - mean, k);
  return s / p.size();
}

inline long double quadratic(const std::vector<double>& Q, const std::vector<double>& w) {
  const std::size_t n = w.size();
  long double s = 0.0L;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) s += static_cast<long double>(w[i]) * Q[i + j * n] * w[j];
  }
  return s;
}

// The factors of the model: the small-sample A and B of the excess kurtosis,
// the Cornish-Fisher 1/6, 1/24 and 1/36, and the sample variance's 1/(T - 1).
struct Factors {
  long double A, B, c6, c24, c36, f;
};

// A = T(T^2 - 2T + 3) / ((T-1)(T-2)(T-3)), B = 3(T-1)(2T-3) / (T(T-2)(T-3)),
// and the rest exact.
inline Factors exact_factors(long double T) {
  return {T * (T * T - 2 * T + 3) / ((T - 1) * (T - 2) * (T - 3)),
          3 * (T - 1) * (2 * T - 3) / (T * (T - 2) * (T - 3)),
          1.0L / 6,
          1.0L / 24,
          1.0L / 36,
          1 / (T - 1)};
}

// num / den (both positive) rounded once to single precision, to nearest with
// ties to even, in integer arithmetic: the quotient is scaled to 24 bits, and
// the remainder decides the last one.
inline long double round_to_single(unsigned long long num, unsigned long long den) {
  int e = 0;                            // the value is q 2^e
  unsigned long long n = num, d = den;  // both below 2^24: no shift below overflows
  while (n < (d << 23)) {
    n <<= 1;
    --e;
  }
  while (n >= (d << 24)) {
    d <<= 1;
    ++e;
  }
  unsigned long long q = n / d;
  const unsigned long long r2 = 2 * (n % d);
  if (r2 > d || (r2 == d && q % 2 == 1)) ++q;  // 2^24 after a carry is still exact
  return std::ldexp(static_cast<long double>(q), e);
}

// The factors as the model takes them, in single precision. The model forms A
// and B in float from integer terms; for 4 <= T <= 255 every term, product and
// sum stays an integer below 2^24 (T^3 < 2^24), so that only the final
// division rounds: each factor is the exact ratio of its definition rounded
// once, as are 1/6, 1/24, 1/36 and 1/(T - 1). Outside that range the
// intermediate products round too: NaN factors, so that a test using them fails.
inline Factors single_factors(int T) {
  if (T < 4 || T > 255) {
    const long double nan = std::nanl("");
    return {nan, nan, nan, nan, nan, nan};
  }
  const unsigned long long t = static_cast<unsigned long long>(T);
  return {round_to_single(t * (t * t - 2 * t + 3), (t - 1) * (t - 2) * (t - 3)),
          round_to_single(3 * (t - 1) * (2 * t - 3), t * (t - 2) * (t - 3)),
          round_to_single(1, 6),
          round_to_single(1, 24),
          round_to_single(1, 36),
          round_to_single(1, t - 1)};
}

inline long double excess_kurtosis(long double mu4, long double v, const Factors& k) {
  return k.A * mu4 / (v * v) - k.B - 3;
}

inline long double excess_kurtosis(long double T, long double mu4, long double v) {
  return excess_kurtosis(mu4, v, exact_factors(T));
}

// Cornish-Fisher value-at-risk: the mean plus the sample deviation times the
// expanded quantile at the lower tail, z the upper normal quantile. The
// portfolio's moves q_t = r_t - r_1 = sum_j w_j (R(t, j) - R(1, j)) are formed
// from the differences of the returns (so that returns far from 0 keep the
// figure of their moves), their central moments about their mean in long
// double; the mean of the portfolio is r_1 plus that of the moves. The exact
// factors unless others are given.
inline long double modified_var(const Returns& r, const std::vector<double>& w,
                                const std::vector<double>& Sigma, long double z, const Factors& k) {
  std::vector<long double> q(r.T, 0.0L);
  long double first = 0.0L;
  for (int j = 0; j < r.N; ++j) first += static_cast<long double>(w[j]) * r.col[j * r.T];
  for (int t = 0; t < r.T; ++t) {
    for (int j = 0; j < r.N; ++j) {
      const long double move = static_cast<long double>(r.col[t + j * r.T]) - r.col[j * r.T];
      q[t] += static_cast<long double>(w[j]) * move;
    }
  }
  long double mean_move = 0.0L;
  for (long double v : q) mean_move += v;
  mean_move /= r.T;
  const long double sample_var = central_moment(q, 2) * r.T * k.f;
  const long double v = quadratic(Sigma, w);
  const long double S = central_moment(q, 3) / std::pow(v, 1.5L);
  const long double K = excess_kurtosis(central_moment(q, 4), v, k);
  const long double zl = -z;  // lower-tail quantile
  const long double quantile = zl + (zl * zl - 1) * S * k.c6 + (zl * zl * zl - 3 * zl) * K * k.c24 -
                               (2 * zl * zl * zl - 5 * zl) * S * S * k.c36;
  return (first + mean_move) + std::sqrt(sample_var) * quantile;
}

inline long double modified_var(const Returns& r, const std::vector<double>& w,
                                const std::vector<double>& Sigma, long double z) {
  return modified_var(r, w, Sigma, z, exact_factors(r.T));
}

// Kernel density by hand: K = 1/sqrt(2 pi) with pi in single precision,
// h = 1.059 (single) * sd / n^0.2 (single-precision power), and
// f(g) = sum_j K exp(-((g - X_j)/h)^2 / 2) / (n h).
inline long double kernel_bandwidth(const std::vector<double>& X) {
  const long double n = X.size();
  long double mean = 0.0L;
  for (double x : X) mean += x;
  mean /= n;
  long double ss = 0.0L;
  for (double x : X) ss += (x - mean) * (x - mean);
  const long double sd = std::sqrt(ss / (n - 1));
  return 1.059000015258789L * sd / std::pow(static_cast<float>(X.size()), 0.2f);
}

inline std::vector<double> kernel_density(const std::vector<double>& X,
                                          const std::vector<double>& g) {
  const long double n = X.size();
  const long double h = kernel_bandwidth(X);
  const long double K = 1.0L / std::sqrt(2.0L * static_cast<long double>(3.14159265358979f));
  std::vector<double> f;
  for (double gi : g) {
    long double s = 0.0L;
    for (double x : X) {
      const long double u = (gi - x) / h;
      s += K * std::exp(-u * u / 2.0L);
    }
    f.push_back(static_cast<double>(s / (n * h)));
  }
  return f;
}

// |d ln f / d ln h| at each grid point: the relative change of the density per
// relative change of the bandwidth, sum_j phi_j (u_j^2 - 1) / sum_j phi_j. Far
// out in the tails it grows as u^2, so that the last bits of h, which rounding
// sets, move the density by that many ulps.
inline std::vector<double> kernel_density_condition(const std::vector<double>& X,
                                                    const std::vector<double>& g) {
  const long double h = kernel_bandwidth(X);
  std::vector<double> c;
  for (double gi : g) {
    long double s = 0.0L, t = 0.0L;
    for (double x : X) {
      const long double u = (gi - x) / h;
      const long double phi = std::exp(-u * u / 2.0L);
      s += phi;
      t += phi * (u * u - 1.0L);
    }
    c.push_back(static_cast<double>(std::fabs(t / s)));
  }
  return c;
}

}  // namespace zva::analytics::testing_reference
