// Information code shared by the models that this build does not carry yet.
#pragma once

namespace zva::analytics {

// Written by a model that is not available in this build; the export maps it
// to status 5 like any other failure, so no caller mistakes it for a result.
inline constexpr int kModelNotAvailable = -9999;

}  // namespace zva::analytics
