// Workspace lengths of the solver, the verdict and the positive-definiteness
// test, as the allocation models' layouts take them (64 bits, saturating).
#pragma once

#include <algorithm>
#include <cstdint>

#include "analytics/allocation/verdict.h"
#include "solvers/qp/front_end.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

// The lengths of a size query taking int dimensions, for 64-bit dimensions:
// saturated when a dimension does not fit.
template <class Query>
void int_query_lengths(Query query, std::int64_t n, std::int64_t meq, std::int64_t mineq,
                       std::int64_t& int_length, std::int64_t& real_length) {
  if (std::max({n, meq, mineq}) > INT32_MAX) {
    int_length = real_length = toolkit::kSizeSaturated;
    return;
  }
  query(static_cast<int>(n), static_cast<int>(meq), static_cast<int>(mineq), int_length,
        real_length);
}

// What qp_solve needs for a problem of n variables, meq equalities and mineq
// inequalities, as 64-bit lengths.
inline void qp_lengths(std::int64_t n, std::int64_t meq, std::int64_t mineq,
                       std::int64_t& int_length, std::int64_t& real_length) {
  int_query_lengths(qp::qp_solve_workspace_size, n, meq, mineq, int_length, real_length);
}

// What qp_verdict needs for the same problem.
inline void verdict_lengths(std::int64_t n, std::int64_t meq, std::int64_t mineq,
                            std::int64_t& int_length, std::int64_t& real_length) {
  int_query_lengths(qp_verdict_workspace_size, n, meq, mineq, int_length, real_length);
}

// Real work of the positive-definiteness test, 2n^2 + 7n, saturating.
inline std::int64_t pd_work_length(std::int64_t n) {
  return toolkit::size_sum(toolkit::size_product(2, toolkit::square(n)),
                           toolkit::size_product(7, n));
}

}  // namespace zva::analytics
