// Placeholders for analysis models not yet in this build.
#include "analytics/analysis/modified_var.h"
#include "analytics/analysis/portfolio.h"
#include "analytics/api/model_status.h"

namespace zva::analytics {

// Each stub below writes only info, as kModelNotAvailable, and leaves its result argument as the
// caller set it, so a caller must test info before reading the figure.
void portfolio_return(int, const double*, const double*, double&, int& info) {
  info = kModelNotAvailable;
}
void portfolio_volatility(int, const double*, const double*, double&, int& info) {
  info = kModelNotAvailable;
}
void normal_var(int, const double*, const double*, const double*, double, double&, int& info) {
  info = kModelNotAvailable;
}
void expost_return(int, const double*, double&, int& info) { info = kModelNotAvailable; }
void expost_volatility(int, const double*, double&, int& info) { info = kModelNotAvailable; }
void gaussian_kernel_density(int, int, const double*, const double*, double*, int& info) {
  info = kModelNotAvailable;
}
// Both lengths come back 0, so a caller sizing from this query allocates no workspace; the
// modified_var stub below never reads rw.
void modified_var_workspace_size(int, int, std::int64_t& iw, std::int64_t& rw) { iw = rw = 0; }
// Neither out nor rw is touched here, so out keeps whatever the caller held.
void modified_var(int, int, const double*, const double*, const double*, double, double*, double&,
                  int& info) {
  info = kModelNotAvailable;
}

}  // namespace zva::analytics
