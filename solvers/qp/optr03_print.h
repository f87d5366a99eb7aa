// Messages of the active-set QP solver OPTR03, gated by its print level:
// nothing below 7; at 7 the end-of-solve messages; at 8 their details; at 9 a
// trace per pass; at 10 the point in every trace and final report.
#pragma once

namespace zva::qp {

// Message code of the per-pass trace.
inline constexpr int kTraceMessage = 2;
// Codes of the argument complaints about the bounds and the status vector.
inline constexpr int kBoundsCrossedMessage = -24;
inline constexpr int kBadStatusMessage = -34;

// x, W, L: the solver's point, work vector and active list (L is restored after
// printing). status: IRE, or its soft part for the trace. real_cell: the
// Kuhn-Tucker length for code 0. q = n; r = the constraint dropped in the pass
// (0 none); s = nact; p2 = ai+aj for the trace, cG for code 0, the variable for
// code -24; p3 = the curvature kind (1, 0, -1) for the trace, obj_index for codes
// 0 and -3; p4 = icicla; a = the constraint added in the pass (0 none); b = ae;
// c = neq_kept; code: IND, or kTraceMessage; iterations: the pass count.
void optr03_print(const double* x, const double* W, const int* status, int* L, double real_cell,
                  int q, int r, int s, int p2, int p3, int p4, int a, int b, int c, int code,
                  int print_level, int output_unit, int iterations);

}  // namespace zva::qp
