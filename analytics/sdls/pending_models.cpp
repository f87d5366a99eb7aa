// Placeholders for the semidefinite least-squares models, not yet in this build.
#include "analytics/model_status.h"
#include "analytics/sdls/sdls.h"

namespace zva::analytics {

void sdls_workspace_size(int, int, int, std::int64_t& iw, std::int64_t& rw) { iw = rw = 0; }
void sdls_solve(int, const double*, int, const double*, const double*, int, const double*,
                const double*, const double*, double, double, int*, double*, double*, int& info) {
  info = kModelNotAvailable;
}
void sdls_corr_workspace_size(int, std::int64_t& iw, std::int64_t& rw) { iw = rw = 0; }
void sdls_corr_solve(int, const double*, double, double, int*, double*, double*, int& info) {
  info = kModelNotAvailable;
}

}  // namespace zva::analytics
