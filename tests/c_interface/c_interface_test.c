/* Calls the shared library from C through the public header. */
#include <math.h>
#include <stdio.h>

#include "zva_mirabo.h"

static int failures = 0;

static void expect(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  int32_t cells[6] = {0, 0, 0, 0, 0, 0};
  int32_t status = ZVAmiraboTest(&cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5]);
  expect(status == 0, "version query returns 0");
  expect(cells[0] == 10 && cells[1] == 4 && cells[2] == 1 && cells[3] == -1, "version cells");

  {
    /* Three observations of two prices, row-major; simple returns over lag 1. */
    const double prices[6] = {1, 10, 2, 20, 4, 10};
    const int32_t T = 3, N = 2, L = 1;
    double out[4] = {9, 9, 9, 9};
    int32_t info = 7;
    status = ZVAmodelingReturns(&T, &N, prices, &L, out, &info);
    expect(status == ZVA_STATUS_OK && info == 0, "returns status");
    /* Worked example, each out entry being price over the price one row earlier, minus 1: (2/1 -
       1, 20/10 - 1) = (1, 1) and (4/2 - 1, 10/20 - 1) = (1, -0.5), stored row-major as (T - L) x
       N. */
    expect(out[0] == 1 && out[1] == 1 && out[2] == 1 && out[3] == -0.5, "returns values");
  }
  {
    const int32_t T = 3, N = 2, L = 1;
    /* Left uninitialised, so zeros found here must have been written by the export on its
       rejection path. */
    double out[4];
    int32_t info = 0;
    status = ZVAmodelingLogReturns(&T, &N, NULL, &L, out, &info);
    /* Prices is the third argument, and the expected rejection code is the bad-argument base plus
       3. */
    expect(status == ZVA_STATUS_BAD_ARGUMENT + 3, "null prices rejected with 303");
    expect(out[0] == 0 && out[3] == 0, "output zeroed on rejection");
  }
  if (failures == 0) printf("c interface: all checks passed\n");
  /* Any failed check gives exit code 1. */
  return failures == 0 ? 0 : 1;
}
