// Placeholders for modeling models not yet in this build.
#include "analytics/api/model_status.h"
#include "analytics/modeling/covariance.h"

namespace zva::analytics {

void covariance_workspace_size(int, int, std::int64_t& iw, std::int64_t& rw) { iw = rw = 0; }
void correlation_workspace_size(int, int, std::int64_t& iw, std::int64_t& rw) { iw = rw = 0; }
void covariance_matrix(int, int, const double*, double*, double*, int& info) {
  info = kModelNotAvailable;
}
void correlation_matrix(int, int, const double*, double*, double*, int& info) {
  info = kModelNotAvailable;
}

}  // namespace zva::analytics
