// Placeholders for the allocation models, not yet in this build.
#include "analytics/allocation/allocation.h"
#include "analytics/model_status.h"

namespace zva::analytics {

// The sizes are zero, so a caller can pass empty workspaces for these models.
void alloc_it_workspace_size(int, int, int, std::int64_t& iw, std::int64_t& rw) { iw = rw = 0; }
void alloc_mv_workspace_size(int, int, int, std::int64_t& iw, std::int64_t& rw) { iw = rw = 0; }
void alloc_sharpe_ratio_workspace_size(int, int, int, std::int64_t& iw, std::int64_t& rw) {
  iw = rw = 0;
}
// The solves set only info to kModelNotAvailable and write no output array, so callers must test
// info before reading any results.
void alloc_it_solve(int, const double*, const double*, const double*, double, int, int,
                    const double*, const double*, const double*, const double*, double, int*,
                    double*, double*, int& info) {
  info = kModelNotAvailable;
}
void alloc_mv_solve(int, const double*, const double*, int, int, const double*, const double*,
                    const double*, const double*, double, int*, double*, double*, int& info) {
  info = kModelNotAvailable;
}
void alloc_sharpe_ratio_solve(int, const double*, const double*, int, int, const double*,
                              const double*, const double*, const double*, double, int*, double*,
                              double*, int& info) {
  info = kModelNotAvailable;
}

}  // namespace zva::analytics
