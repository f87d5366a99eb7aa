/*
 * Writes the complaint each factor routine makes about an inconsistent argument list.
 */
#include "solvers/qp/qp_internal.h"

#include "toolkit/output_channel.h"

namespace zva::qp::detail {

void report_bad_call(int unit, const char* routine) {
  zva::toolkit::write_formatted(unit, "INCORRECT LIST OF CALLING IN %s.", routine);
}

}  // namespace zva::qp::detail
