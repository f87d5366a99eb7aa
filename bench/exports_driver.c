/* Calls one export `reps` times on generated data and prints the median time
 * of a call; for instruction counts run it under valgrind --tool=callgrind
 * (once with reps 0, to subtract the set-up). Built by hand against the shared
 * library of the build to measure (see bench/README.md):
 *
 *   gcc -O2 -Iinclude bench/exports_driver.c -o /tmp/exports_driver \
 *       -Lbuild -l:libzva-mirabo-c-4.1.so -lm
 *   OPENBLAS_NUM_THREADS=1 LD_LIBRARY_PATH=build /tmp/exports_driver MODE A B REPS [SEED]
 *
 * MODE A B: expost n 0 (ZVAanalysisExpostVolatility of n normal returns);
 * exante N 0 (ZVAanalysisExanteVolatility of N weights over a covariance
 * A A' / N of normal A);
 * cov T N, corr T N (ZVAmodelingCov and ZVAmodelingCorr of T x N returns);
 * logret T N (ZVAmodelingLogReturns of T x N prices, lag 1); loop T 1 (a plain
 * C loop of log1p of the exact difference over T prices: the yardstick);
 * loopframe T 1 (that loop after zeroing the output and testing every price,
 * the two passes of the export's frame). */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zva_mirabo.h"

enum { kMaxTimes = 1 << 20 };
static double times[kMaxTimes];
static int timed = 0;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

#define TIMED(stmt)                                      \
  do {                                                   \
    const double t0_ = now();                            \
    stmt;                                                \
    if (timed < kMaxTimes) times[timed++] = now() - t0_; \
  } while (0)

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

/* xorshift64 and Box-Muller: the same data for every build. */
static uint64_t state = 88172645463325252ull;
static double uniform(void) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return (double)(state >> 11) * 0x1.0p-53;
}
static double normal(void) {
  const double u = uniform() + 1e-300, v = uniform();
  return sqrt(-2.0 * log(u)) * cos(6.283185307179586 * v);
}

/* T x N prices, row-major, each column a walk from 100 with 1% moves. */
static double* prices(int T, int N) {
  double* P = malloc(sizeof(double) * (size_t)T * (size_t)N);
  for (int j = 0; j < N; ++j) {
    double p = 100.0;
    for (int t = 0; t < T; ++t) {
      p *= exp(0.01 * normal());
      P[(size_t)t * (size_t)N + (size_t)j] = p;
    }
  }
  return P;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s MODE A B REPS [SEED]\n", argv[0]);
    return 2;
  }
  const char* mode = argv[1];
  const int a = atoi(argv[2]), b = atoi(argv[3]), reps = atoi(argv[4]);
  if (argc > 5) state += strtoull(argv[5], 0, 10);
  int32_t info = 0, status = 0;
  double check = 0.0;
  if (!strcmp(mode, "expost")) {
    const int32_t n = a;
    double* x = malloc(sizeof(double) * (size_t)n);
    double out;
    for (int i = 0; i < n; ++i) x[i] = 0.01 * normal();
    for (int r = 0; r < reps; ++r) {
      TIMED(status |= ZVAanalysisExpostVolatility(&n, x, &out, &info));
      check += out;
    }
  } else if (!strcmp(mode, "exante")) {
    const int32_t N = a;
    double* A = malloc(sizeof(double) * (size_t)N * (size_t)N);
    double* Sigma = malloc(sizeof(double) * (size_t)N * (size_t)N);
    double* w = malloc(sizeof(double) * (size_t)N);
    double out;
    for (size_t i = 0; i < (size_t)N * (size_t)N; ++i) A[i] = 0.01 * normal();
    for (int i = 0; i < N; ++i) {
      w[i] = 1.0 / N + 0.01 * normal();
      for (int j = 0; j < N; ++j) {
        double s = 0.0;
        for (int k = 0; k < N; ++k) s += A[i * N + k] * A[j * N + k];
        Sigma[i * N + j] = s / N;
      }
    }
    for (int r = 0; r < reps; ++r) {
      TIMED(status |= ZVAanalysisExanteVolatility(&N, Sigma, w, &out, &info));
      check += out;
    }
  } else if (!strcmp(mode, "cov") || !strcmp(mode, "corr")) {
    const int32_t T = a, N = b;
    const int cov = !strcmp(mode, "cov");
    double* R = malloc(sizeof(double) * (size_t)T * (size_t)N);
    double* out = malloc(sizeof(double) * (size_t)N * (size_t)N);
    for (size_t i = 0; i < (size_t)T * (size_t)N; ++i) R[i] = 0.01 * normal();
    for (int r = 0; r < reps; ++r) {
      TIMED(status |= cov ? ZVAmodelingCov(&T, &N, R, out, &info)
                          : ZVAmodelingCorr(&T, &N, R, out, &info));
      check += out[N > 1 ? 1 : 0];
    }
  } else if (!strcmp(mode, "logret")) {
    const int32_t T = a, N = b, L = 1;
    double* P = prices(T, N);
    double* out = malloc(sizeof(double) * (size_t)(T - 1) * (size_t)N);
    for (int r = 0; r < reps; ++r) {
      TIMED(status |= ZVAmodelingLogReturns(&T, &N, P, &L, out, &info));
      check += out[(T - 1) / 2];
    }
  } else if (!strcmp(mode, "loop") || !strcmp(mode, "loopframe")) {
    const int T = a;
    const int frame = !strcmp(mode, "loopframe");
    double* P = prices(T, 1);
    double* out = malloc(sizeof(double) * (size_t)(T - 1));
    for (int r = 0; r < reps; ++r) {
      TIMED({
        int bad = 0;
        if (frame) {
          memset(out, 0, sizeof(double) * (size_t)(T - 1));
          for (int t = 0; t < T; ++t) bad |= P[t] <= 0.0;
        }
        if (!bad) {
          for (int t = 0; t + 1 < T; ++t) out[t] = log1p((P[t + 1] - P[t]) / P[t]);
        }
      });
      check += out[(T - 1) / 2];
    }
  } else {
    fprintf(stderr, "unknown mode %s\n", mode);
    return 2;
  }
  qsort(times, (size_t)timed, sizeof(double), by_value);
  printf("%s status %d info %d check %.17g median %.4g s per call\n", mode, status, info, check,
         timed ? times[timed / 2] : 0.0);
  return 0;
}
