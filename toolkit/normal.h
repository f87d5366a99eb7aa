// Standard normal distribution: distribution function, quantile, and the IEEE
// machine constants that set the distribution function's tolerances.
#pragma once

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

// i <= 1: relative precision 2^-52; i = 2: smallest normal 2^-1022;
// i >= 3: largest finite double.
double real_machine_constant(int i);

// Entry i (1..10) of the integer machine-constant table; i is not tested.
int int_machine_constant(int i);

}  // namespace zva::toolkit
