/*
 * Returns floating-point machine parameters, either queried at run time through LAPACK's dlamch or
 * computed from a fixed integer table that real_machine_constant reads by 1-based index.
 */
#include "toolkit/machine.h"

#include <cmath>

#include "toolkit/blas_lapack.h"

namespace zva::toolkit {

namespace {

// Entries 1..10 at [0..9].
constexpr int kIntConstants[10] = {2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};

}  // namespace

double machine_precision() { return zva::lapack::dlamch('P'); }
double relative_precision() { return zva::lapack::dlamch('E'); }
double overflow_threshold() { return zva::lapack::dlamch('O'); }
double underflow_threshold() { return zva::lapack::dlamch('U'); }
double machine_base() { return zva::lapack::dlamch('B'); }

// Codes 1 to 5 select underflow, overflow, relative precision, precision and the decimal logarithm
// of the base; any other code gives 0.
double machine_constant(int code) {
  switch (code) {
    case 1:
      return underflow_threshold();
    case 2:
      return overflow_threshold();
    case 3:
      return relative_precision();
    case 4:
      return machine_precision();
    case 5:
      return std::log10(machine_base());
    default:
      return 0.0;
  }
}

int int_machine_constant(int i) { return kIntConstants[i - 1]; }

double real_machine_constant(int i) {
  const double b = int_machine_constant(4);
  const int m = int_machine_constant(8);
  const int emin = int_machine_constant(9);
  const int emax = int_machine_constant(10);
  if (i <= 1) return std::pow(b, 1 - m);
  if (i == 2) {
    const double w = std::pow(b, emin + 2);
    return ((w * (1.0 / b)) * (1.0 / b)) * (1.0 / b);
  }
  // With the table's 2 and 53, w = (2^53 - 1) / 2^53 < 1; multiplying it by 2^1022 and then twice
  // by b yields (1 - 2^-53) * 2^1024 without forming 2^1024 itself.
  double z = std::pow(b, m - 1);
  const double w = ((z - 1.0) * b + (b - 1.0)) / (z * b);
  z = std::pow(b, emax - 2);
  return ((w * z) * b) * b;
}

}  // namespace zva::toolkit
