// Standard normal distribution: distribution function and quantile. The machine
// constants that set the distribution function's tolerances live in
// toolkit/machine.h.
#pragma once

#include "toolkit/machine.h"

namespace zva::toolkit {

// cum := Phi(x) and ccum := 1 - Phi(x), by Cody's rational Chebyshev
// approximation; values below the smallest normal double become 0.
void normal_cdf(double x, double& cum, double& ccum);

// The x with Phi(x) = p, where q = 1 - p as the caller formed it. Newton's
// method from `normal_quantile_start` on the smaller of p and q.
double normal_quantile(double p, double q);

// Odeh-Evans rational start value for the quantile of the lower tail p.
double normal_quantile_start(double p);

// a[0] + a[1] x + ... + a[n-1] x^(n-1) by Horner's rule; n < 2 gives a[n-1].
double polynomial_eval(const double* a, int n, double x);

}  // namespace zva::toolkit
