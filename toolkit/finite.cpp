/*
 * Scans the chosen triangle, or all of a column-major matrix, column by column and stops at the
 * first NaN or infinity with kNotFinite. Row bounds are clamped to m, so when m < n each trailing
 * column is scanned in all its rows for the upper triangle and not at all for the lower.
 */
#include "toolkit/finite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zva::toolkit {

void finite_check(char uplo, int m, int n, const double* A, int& info) {
  info = 0;
  if (m < 1 || n < 1) return;
  const bool upper = uplo == 'U' || uplo == 'u';
  const bool lower = uplo == 'L' || uplo == 'l';
  for (std::int64_t j = 0; j < n; ++j) {
    // Rows first..last (0-based) of column j that belong to the part.
    const std::int64_t first = lower ? std::min<std::int64_t>(j, m) : 0;
    const std::int64_t last = upper ? std::min<std::int64_t>(j + 1, m) : m;
    const double* column = A + j * m;
    for (std::int64_t i = first; i < last; ++i) {
      if (!std::isfinite(column[i])) {
        info = kNotFinite;
        return;
      }
    }
  }
}

}  // namespace zva::toolkit
