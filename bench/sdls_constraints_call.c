/* One ZVAmodelingSDLS call with constraints, through the public interface, for
 * paired timings and instruction counts of two builds (not built by CMake):
 *
 *   cc -O2 -std=c99 -Iinclude bench/sdls_constraints_call.c -o /tmp/sdls_call \
 *      -Lbuild -lzva-mirabo-c-4.1
 *   LD_LIBRARY_PATH=<build>:<blas> /tmp/sdls_call n p
 *
 * The problem of sdls_bench's BM_SDLS: the broken correlation matrix of order
 * n (minimal standard generator, seed 20261214), the n unit-diagonal
 * equalities and -0.1 <= X_{k,k+1} <= 0.1 on the first p superdiagonal
 * entries, tol 1e-8, sigma 0. Prints the status and info. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "zva_mirabo.h"

int main(int argc, char** argv) {
  const int32_t n = argc > 1 ? atoi(argv[1]) : 100, m = n, p = argc > 2 ? atoi(argv[2]) : 10;
  const size_t nn = (size_t)n * n;
  double* C = calloc(nn, sizeof *C);
  double* A = calloc(nn * m, sizeof *A);
  double* B = calloc(nn * (p > 0 ? p : 1), sizeof *B);
  double* b = malloc(sizeof *b * m);
  double* l = malloc(sizeof *l * (p > 0 ? p : 1));
  double* u = malloc(sizeof *u * (p > 0 ? p : 1));
  double* X = malloc(sizeof *X * nn);
  int64_t state = 20261214;
  for (int i = 0; i < n; ++i) {
    C[(size_t)i * n + i] = 1.0;
    for (int j = i + 1; j < n; ++j) {
      state = (16807 * state) % 2147483647;
      const double v = 2.0 * (double)state / 2147483647.0 - 1.0;
      C[(size_t)i * n + j] = v;
      C[(size_t)j * n + i] = v;
    }
  }
  for (int k = 0; k < m; ++k) {
    A[(size_t)k * (m * n) + k * n + k] = 1.0;
    b[k] = 1.0;
  }
  for (int k = 0; k < p; ++k) {
    B[(size_t)k * (p * n) + k * n + k + 1] = 1.0;
    l[k] = -0.1;
    u[k] = 0.1;
  }
  const double tol = 1e-8, sigma = 0.0;
  int32_t info = 0;
  const int32_t status = ZVAmodelingSDLS(&n, C, &m, A, b, &p, B, l, u, &tol, &sigma, X, &info);
  printf("status %d info %d\n", (int)status, (int)info);
  free(C), free(A), free(B), free(b), free(l), free(u), free(X);
  return 0;
}
