/* A first call: the covariance of five days of returns, then the least-variance
 * fully invested long-only portfolio that earns at least 5%. */
#include <stdio.h>
#include "zva_mirabo.h"

int main(void) {
  /* Daily returns of three assets, one row per day (row-major). */
  const double R[5 * 3] = {0.010, 0.004, -0.002, -0.006, 0.001, 0.003, 0.012, -0.003,
                           0.001, 0.002, 0.006, -0.004, -0.004, 0.002, 0.005};
  const int32_t T = 5, n = 3;
  double Q[3 * 3];
  int32_t info;
  int32_t status = ZVAmodelingCov(&T, &n, R, Q, &info);
  if (status != ZVA_STATUS_OK) {
    printf("ZVAmodelingCov: status %d, info %d\n", (int)status, (int)info);
    return 1;
  }

  /* A holds one constraint per column: here one equality, sum x = 1. */
  const double mu[3] = {0.08, 0.05, 0.03};
  const int32_t meq = 1, mineq = 0;
  const double A[3 * 1] = {1.0, 1.0, 1.0};
  const double b[1] = {1.0};
  const double lb[3] = {0.0, 0.0, 0.0}, ub[3] = {1.0, 1.0, 1.0};
  const double target = 0.05;
  double x[3];
  status = ZVAallocMV(&n, Q, mu, &meq, &mineq, A, b, lb, ub, &target, x, &info);
  if (status != ZVA_STATUS_OK) {
    printf("ZVAallocMV: status %d, info %d\n", (int)status, (int)info);
    return 1;
  }
  printf("weights %.4f %.4f %.4f\n", x[0], x[1], x[2]);  /* 0.2230 0.4426 0.3344 */
  return 0;
}
