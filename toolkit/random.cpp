/*
 * Random variates drawn from the platform's uniform generator. Normal draws come from box_muller
 * and uniform draws are mapped onto centre ± halfwidth; bit 0 of a flag reseeds before each draw.
 * Vector and matrix fillers call these one entry at a time, in row, column or packed order.
 * seed_fresh_stream hashes the local time and a call counter into two seeds, and start_stream runs
 * whichever seeder set_stream_seeder last installed.
 */
#include "toolkit/random.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "toolkit/dense.h"
#include "toolkit/packed.h"
#include "toolkit/platform_random.h"

namespace zva::toolkit {

namespace {

// A first uniform below this is drawn again (the generator never gives one).
constexpr double kSmallestFirstUniform = 1e-15;
// The angle factor of the transform, short of 2*pi by design.
constexpr double kTwoPiShort = 6.283185307;

// Only bit 0 is read, so kReseed (-1) and any odd value reseed, while kNoReseed and any even value
// do not.
bool reseed_requested(int flag) { return (flag & 1) != 0; }

// rho * cos(angle) of the Box-Muller pair: rho in single precision, the
// cosine in double.
double box_muller(int flag) {
  if (reseed_requested(flag)) reseed();
  float u1 = uniform_random_single();
  while (static_cast<double>(u1) < kSmallestFirstUniform) u1 = uniform_random_single();
  const float u2 = uniform_random_single();
  const float log_u1 = std::log(u1);
  // rho is sqrt(-2 ln u1), taken in single precision; for example, u1 = 0.5 gives a log near
  // -0.693 and rho near 1.177.
  const float rho = std::sqrt(-(log_u1 + log_u1));
  const double c = std::cos(kTwoPiShort * static_cast<double>(u2));
  // Only the cosine half of the pair is returned, so each call uses at least two uniforms and
  // yields one variate.
  return static_cast<double>(rho) * c;
}

// The finaliser of SplitMix64: a bijection of 64-bit words that spreads every
// input bit over the whole output.
std::uint64_t mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Largest seeds of the two generators (their moduli less one).
constexpr std::uint64_t kLargestSeed1 = 2147483562;
constexpr std::uint64_t kLargestSeed2 = 2147483398;

// A(i, j) := draw() for the m-by-n column-major A, row by row.
template <class Draw>
void fill_by_rows(int m, int n, double* A, Draw draw) {
  for (int i = 1; i <= m; ++i) {
    // The inner loop runs over columns, so the draw sequence lands across each row; the by_column
    // fillers give the same entries a different draw order.
    for (int j = 1; j <= n; ++j) A[at(m, i, j)] = draw();
  }
}

// x[i] := draw() for i = 0..n-1, then x scaled so that it sums to s (the sum
// taken in index order).
template <class Draw>
void fill_to_sum(int n, double s, double* x, Draw draw) {
  if (n < 1) return;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    x[i] = draw();
    sum += x[i];
  }
  // The factor is taken once from the total of the draws; for example, draws 1 and 3 with s = 2
  // become 0.5 and 1.5.
  vector_scale(n, x, s / sum);
}

}  // namespace

double normal_draw(double mu, double sd, int flag) { return box_muller(flag) * sd + mu; }

double standard_normal_draw(int flag) { return box_muller(flag); }

double uniform_draw(double centre, double halfwidth, int flag) {
  if (reseed_requested(flag)) reseed();
  const double u = uniform_random_double();
  // u = 0.75 with centre 1 and halfwidth 2 gives 1 + 0.5 * 2 = 2.
  return ((u - 0.5) * 2.0) * halfwidth + centre;
}

void normal_draw_vector(int n, double mu, double sd, double* x, int flag) {
  for (int i = 0; i < n; ++i) x[i] = normal_draw(mu, sd, flag);
}

void reseed() { reseed_from_clock(); }

void reseed_from_clock() {
  constexpr int kMaxWords = 2;
  std::array<int, kMaxWords> seed{};
  // The seed size is divided by 32 to count words, and anything beyond 1 or 2 words returns early,
  // which also keeps the two-word array from being overrun.
  const int words = random_seed_size() / 32;
  if (words < 1 || words > kMaxWords) return;
  random_seed_get(seed.data());
  std::array<int, 8> now{};
  local_date_time(now.data());
  // The difference is taken as unsigned 32-bit; millisecond 500 gives d = 0, which zeroes every
  // seed word, and 499 gives 2^32 - 1.
  const std::uint32_t d = static_cast<std::uint32_t>(now[kMillisecond] - 500);
  for (std::size_t i = 0; i < static_cast<std::size_t>(words); ++i) {
    seed[i] = static_cast<int>(static_cast<std::uint32_t>(seed[i]) * d);
  }
  random_seed_put(seed.data());
}

void seed_fresh_stream() {
  // The atomic counter gives each concurrent call its own value; relaxed order is enough because
  // only distinctness is used.
  static std::atomic<std::uint64_t> calls{0};
  const std::uint64_t call = calls.fetch_add(1, std::memory_order_relaxed);
  std::array<int, 8> now{};
  local_date_time(now.data());
  std::uint64_t h = 0x243F6A8885A308D3ULL;
  // Each time field is mixed into the running hash in turn, so a change in any field changes h.
  for (int field : now) h = mix64(h ^ static_cast<std::uint32_t>(field));
  h = mix64(h ^ call);
  // The second word comes from h plus a constant, mixed again, so the two seeds are not equal
  // copies.
  const std::uint64_t h2 = mix64(h + 0x9E3779B97F4A7C15ULL);
  // Seeds inside [1, m - 1]: the put keeps them as they are.
  const std::array<int, 2> seed{static_cast<int>(h % kLargestSeed1 + 1),
                                static_cast<int>(h2 % kLargestSeed2 + 1)};
  // Each seed is a remainder plus 1, so it falls in [1, largest + 1]; h = 0 gives 1.
  random_seed_put(seed.data());
}

namespace {

// The seeder is atomic so that set_stream_seeder and start_stream may run on different threads.
std::atomic<StreamSeeder> current_seeder{seed_fresh_stream};

}  // namespace

StreamSeeder set_stream_seeder(StreamSeeder seeder) {
  // Null is swapped for the default, so start_stream never calls a null pointer, and the old
  // seeder is returned for restoring.
  return current_seeder.exchange(seeder != nullptr ? seeder : seed_fresh_stream);
}

void start_stream() { current_seeder.load()(); }

void normal_matrix_by_column(int n, const double* mu, int m, const double* sd, double* A) {
  for (int i = 1; i <= n; ++i) {
    // n counts columns and m counts rows; column i is filled top to bottom from mu[i-1] and
    // sd[i-1], reseeding before each draw.
    for (int j = 1; j <= m; ++j) A[at(m, j, i)] = normal_draw(mu[i - 1], sd[i - 1], kReseed);
  }
}

void uniform_matrix_by_column(int n, const double* centre, int m, const double* halfwidth,
                              double* A) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) {
      A[at(m, j, i)] = uniform_draw(centre[i - 1], halfwidth[i - 1], kReseed);
    }
  }
}

void uniform_vector(int n, double centre, double halfwidth, double* x, int flag) {
  for (int i = 0; i < n; ++i) x[i] = uniform_draw(centre, halfwidth, flag);
}

void perturb_vector(int n, const double* x, double sd, double* y) {
  // Every perturbation routine passes kReseed, so each draw reseeds whatever flag other calls
  // used.
  for (int i = 0; i < n; ++i) y[i] = sd * standard_normal_draw(kReseed) + x[i];
}

void perturb_matrix(int m, int n, const double* X, double sd, double* Y) {
  for (int i = 1; i <= m; ++i) {
    for (int j = 1; j <= n; ++j) {
      Y[at(m, i, j)] = sd * standard_normal_draw(kReseed) + X[at(m, i, j)];
    }
  }
}

void perturb_matrix_by_column(int m, int n, const double* X, const double* s, double* Y) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) {
      Y[at(m, j, i)] = standard_normal_draw(kReseed) * s[i - 1] + X[at(m, j, i)];
    }
  }
}

void perturb_packed(int n, const double* X, double sd, double* Y) {
  const std::int64_t len = packed_length(n);
  for (std::int64_t k = 0; k < len; ++k) Y[k] = sd * standard_normal_draw(kReseed) + X[k];
}

void normal_vector_to_sum(int n, double mu, double sd, double s, double* x, int flag) {
  // The lambda captures by value and forwards flag, so reseeding applies per draw exactly as in
  // normal_draw.
  fill_to_sum(n, s, x, [=] { return normal_draw(mu, sd, flag); });
}

void uniform_vector_to_sum(int n, double centre, double halfwidth, double s, double* x, int flag) {
  fill_to_sum(n, s, x, [=] { return uniform_draw(centre, halfwidth, flag); });
}

void normal_matrix(int m, int n, double mu, double sd, double* A, int flag) {
  fill_by_rows(m, n, A, [=] { return normal_draw(mu, sd, flag); });
}

void normal_packed(int n, double mu, double sd, double* x, int flag) {
  const std::int64_t len = packed_length(n);
  for (std::int64_t k = 0; k < len; ++k) x[k] = normal_draw(mu, sd, flag);
}

void uniform_matrix(int m, int n, double centre, double halfwidth, double* A, int flag) {
  fill_by_rows(m, n, A, [=] { return uniform_draw(centre, halfwidth, flag); });
}

void uniform_packed(int n, double centre, double halfwidth, double* x, int flag) {
  const std::int64_t len = packed_length(n);
  for (std::int64_t k = 0; k < len; ++k) x[k] = uniform_draw(centre, halfwidth, flag);
}

}  // namespace zva::toolkit
