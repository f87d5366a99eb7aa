// Placeholder for the path simulation, not yet in this build.
#include "analytics/api/model_status.h"
#include "analytics/simulation/gbm.h"

namespace zva::analytics {

void gbm_workspace_size(int, std::int64_t& iw, std::int64_t& rw) { iw = rw = 0; }
void gbm_simulation(int, int, int, const double*, const double*, const double*, int*, double*,
                    double*, int& info) {
  info = kModelNotAvailable;
}

}  // namespace zva::analytics
