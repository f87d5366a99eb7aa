/*
 * Finds the power-of-two shift that brings a magnitude into a chosen binade, and applies such a
 * shift with ldexp.
 */
#include "toolkit/scaling.h"

#include <cmath>

namespace zva::toolkit {

int power_of_two_shift(double largest, int top) {
  int exponent = 0;
  std::frexp(largest, &exponent);  // |largest| in [2^(exponent - 1), 2^exponent)
  // Example: largest 3 gives exponent 2, so top 0 returns -2, and 3 * 2^-2 = 0.75 lies in [0.5,
  // 1).
  return top - exponent;
}

void scale_by_power_of_two(std::int64_t count, int k, double* x) {
  for (std::int64_t i = 0; i < count; ++i) x[i] = std::ldexp(x[i], k);
}

}  // namespace zva::toolkit
