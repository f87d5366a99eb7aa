#include "solvers/qp/qp_internal.h"

#include "toolkit/blas_lapack.h"
#include "toolkit/output_channel.h"

namespace zva::qp::detail {

void lower_symmetric_times(const double* H, int ldH, int n, const double* z, double* w) {
  for (int i = 1; i <= n; ++i) {
    double r = zva::blas::ddot(i, addr(H, ldH, i, 1), ldH, z, 1);
    if (i < n) r = r + zva::blas::ddot(n - i, addr(H, ldH, i + 1, i), 1, &at(z, i + 1), 1);
    at(w, i) = r;
  }
}

void report_bad_call(int unit, const char* routine) {
  zva::toolkit::write_formatted(unit, "INCORRECT LIST OF CALLING IN %s.", routine);
}

}  // namespace zva::qp::detail
