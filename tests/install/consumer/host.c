/* A C host of an installed copy: the version query and one covariance. */
#include <stdio.h>
#include <zva_mirabo.h>

int main(void) {
  int32_t cells[6];
  const int32_t T = 3, N = 2;
  const double R[6] = {0.0, 0.0, 1.0, 2.0, 2.0, 4.0}; /* rows (0, 0), (1, 2), (2, 4) */
  double cov[4];
  int32_t info = -1;
  if (ZVAmiraboTest(&cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5]) != 0 ||
      cells[0] != 10 || cells[1] != 4 || cells[2] != 1) {
    return 1;
  }
  if (ZVAmodelingCov(&T, &N, R, cov, &info) != ZVA_STATUS_OK || info != 0) return 2;
  if (cov[0] != 1.0 || cov[1] != 2.0 || cov[2] != 2.0 || cov[3] != 4.0) return 3;
  printf("zva-mirabo-c-%d.%d ok\n", cells[1], cells[2]);
  return 0;
}
