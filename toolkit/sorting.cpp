#include "toolkit/sorting.h"

#include <cmath>
#include <cstdint>

#include "toolkit/extent.h"

namespace zva::toolkit {

namespace {

// Insertion sort of x(1..n) into y, with the source positions in p when p is
// given. The scan for the place of v stops at the first placed entry that v
// does not strictly pass (ascending: v > y(j); descending: v < y(j)), so an
// equal entry and a NaN both go in front of what stopped them.
void insertion_sort(int n, const double* x, double* y, int* p, bool descending) {
  if (n <= 0) return;
  y[0] = x[0];
  if (p != nullptr) p[0] = 1;
  for (int i = 2; i <= n; ++i) {
    const double v = x[i - 1];
    int j = 1;
    while (j < i && (descending ? v < y[j - 1] : v > y[j - 1])) ++j;
    for (int k = i; k > j; --k) {
      y[k - 1] = y[k - 2];
      if (p != nullptr) p[k - 1] = p[k - 2];
    }
    y[j - 1] = v;
    if (p != nullptr) p[j - 1] = i;
  }
}

// Extremes of `count` entries `stride` apart; count >= 1. An entry replaces
// the running value only on a strict comparison, so ties keep the earlier
// entry and a NaN never replaces (and stays when it comes first).
struct Extremes {
  double min, max;
  std::int64_t imin, imax;  // 1-based
};

Extremes scan_extremes(std::int64_t count, const double* a, std::int64_t stride) {
  Extremes e{a[0], a[0], 1, 1};
  for (std::int64_t k = 1; k < count; ++k) {
    const double v = a[k * stride];
    if (e.min > v) {
      e.min = v;
      e.imin = k + 1;
    }
    if (v > e.max) {
      e.max = v;
      e.imax = k + 1;
    }
  }
  return e;
}

// Lists the positions j = 1..n where `holds(x(j))`.
template <class Condition>
void find_where(int n, const double* x, int& count, int* idx, Condition holds) {
  count = 0;
  for (int j = 1; j <= n; ++j) {
    if (holds(x[j - 1])) idx[count++] = j;
  }
}

}  // namespace

void sort_ascending(int n, const double* x, double* y) { insertion_sort(n, x, y, nullptr, false); }

void sort_descending(int n, const double* x, double* y) { insertion_sort(n, x, y, nullptr, true); }

void sort_ascending_indexed(int n, const double* x, double* y, int* p) {
  insertion_sort(n, x, y, p, false);
}

void sort_descending_indexed(int n, const double* x, double* y, int* p) {
  insertion_sort(n, x, y, p, true);
}

void rank_mirror(int n, const double* x, double* y, double* z) {
  sort_ascending(n, x, y);
  for (int i = 1; i <= n; ++i) {
    int r = 1;
    for (int j = 1; j <= n; ++j) {
      if (x[i - 1] > x[j - 1]) ++r;
    }
    z[i - 1] = y[n - r];
  }
}

void vector_max(int n, const double* x, double& xmax) {
  if (n <= 0) return;
  xmax = scan_extremes(n, x, 1).max;
}

void vector_min_max(int n, const double* x, double& xmin, double& xmax) {
  if (n <= 0) return;
  const Extremes e = scan_extremes(n, x, 1);
  xmin = e.min;
  xmax = e.max;
}

void matrix_min(int m, int n, const double* A, double& amin) {
  const std::int64_t count = entry_count(m, n);
  if (count == 0) return;
  amin = scan_extremes(count, A, 1).min;
}

void matrix_max(int m, int n, const double* A, double& amax) {
  const std::int64_t count = entry_count(m, n);
  if (count == 0) return;
  amax = scan_extremes(count, A, 1).max;
}

void matrix_min_max(int m, int n, const double* A, double& amin, double& amax) {
  const std::int64_t count = entry_count(m, n);
  if (count == 0) return;
  const Extremes e = scan_extremes(count, A, 1);
  amin = e.min;
  amax = e.max;
}

void diagonal_min(int n, const double* A, double& dmin) {
  if (n <= 0) return;
  dmin = scan_extremes(n, A, std::int64_t{n} + 1).min;
}

void diagonal_max(int n, const double* A, double& dmax) {
  if (n <= 0) return;
  dmax = scan_extremes(n, A, std::int64_t{n} + 1).max;
}

void diagonal_min_max(int n, const double* A, double& dmin, double& dmax) {
  if (n <= 0) return;
  const Extremes e = scan_extremes(n, A, std::int64_t{n} + 1);
  dmin = e.min;
  dmax = e.max;
}

void vector_argmin(int n, const double* x, double& xmin, int& imin) {
  if (n <= 0) return;
  const Extremes e = scan_extremes(n, x, 1);
  xmin = e.min;
  imin = static_cast<int>(e.imin);
}

void vector_argmax(int n, const double* x, double& xmax, int& imax) {
  if (n <= 0) return;
  const Extremes e = scan_extremes(n, x, 1);
  xmax = e.max;
  imax = static_cast<int>(e.imax);
}

void find_near(int n, const double* x, double a, double tol, int& count, int* idx) {
  find_where(n, x, count, idx, [a, tol](double v) { return std::fabs(v - a) < tol; });
}

void find_greater(int n, const double* x, double t, int& count, int* idx) {
  find_where(n, x, count, idx, [t](double v) { return v > t; });
}

void find_less(int n, const double* x, double t, int& count, int* idx) {
  find_where(n, x, count, idx, [t](double v) { return v < t; });
}

}  // namespace zva::toolkit
