// IEEE double machine constants, in one place: the LAPACK values the solvers'
// tolerances derive from, the QP helpers' lookup by code, and the table-based
// constants of the normal distribution.
#pragma once

namespace zva::toolkit {

// DLAMCH("P"): relative precision times the base, 2^-52.
double machine_precision();
// DLAMCH("E"): relative precision, 2^-53.
double relative_precision();
// DLAMCH("O"): the largest finite double.
double overflow_threshold();
// DLAMCH("U"): the smallest normal double.
double underflow_threshold();
// DLAMCH("B"): the base, 2.
double machine_base();

// By code: 1 underflow threshold, 2 overflow threshold, 3 relative precision,
// 4 precision times base, 5 log10 of the base; any other code 0.0.
double machine_constant(int code);

// From the integer table: i <= 1 relative precision 2^-52; i = 2 smallest
// normal 2^-1022; i >= 3 largest finite double.
double real_machine_constant(int i);

// Entry i (1..10) of the integer machine-constant table: integer base and
// digits, largest integer, floating-point base, then mantissa digits and
// exponent range of single and of double precision; i is not tested.
int int_machine_constant(int i);

}  // namespace zva::toolkit
