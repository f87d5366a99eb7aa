// A Cholesky factorisation in long double, for judging definiteness apart from
// the library: the test suite's fuzz oracle and the by-hand decomposition hunt
// share it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zva::test_support {

// Whether the symmetric matrix of order n whose entries entry(i, j) gives
// (i >= j read) is positive definite: every pivot of its Cholesky
// factorisation in long double is positive. Its own backward error, n times
// 5.4e-20 of the matrix, lies far below the allowances of its callers. The
// factor L (row-major, lower triangle, zeros above) goes to `factor` when
// given.
template <class Entry>
bool long_double_cholesky(std::int64_t n, Entry entry, std::vector<long double>* factor = nullptr) {
  std::vector<long double> own;
  std::vector<long double>& L = factor != nullptr ? *factor : own;
  L.assign(static_cast<std::size_t>(n * n), 0.0L);
  for (std::int64_t j = 0; j < n; ++j) {
    for (std::int64_t i = j; i < n; ++i) {
      long double v = entry(i, j);
      for (std::int64_t k = 0; k < j; ++k) v -= L[i * n + k] * L[j * n + k];
      if (i == j) {
        if (!(v > 0)) return false;
        L[j * n + j] = std::sqrt(v);
      } else {
        L[i * n + j] = v / L[j * n + j];
      }
    }
  }
  return true;
}

}  // namespace zva::test_support
