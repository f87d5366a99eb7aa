// Exact scaling by powers of two: a matrix or vector multiplied by 2^k keeps
// every bit of its mantissas (away from the subnormal range and overflow), so
// a solver can work on data of a convenient magnitude and its results be
// scaled back without rounding.
#pragma once

#include <cstdint>

namespace zva::toolkit {

// The shift k for which |largest| * 2^k lies in [2^(top - 1), 2^top): top = 1
// gives [1, 2), top = 0 gives [0.5, 1). largest must be finite and nonzero.
int power_of_two_shift(double largest, int top);

// x := x * 2^k elementwise, for count entries.
void scale_by_power_of_two(std::int64_t count, int k, double* x);

}  // namespace zva::toolkit
