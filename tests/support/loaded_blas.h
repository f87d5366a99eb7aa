// Which BLAS and LAPACK the process has loaded. Some tests hold results to
// recorded bits that follow the reference BLAS's summation order (DDOT in index
// order, DSYRK summing as DGEMM does); they pin those bits only when that
// library is the one loaded, and check by tolerance on any other.
#pragma once

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "toolkit/blas_lapack.h"

namespace zva::test_support {

enum class BlasKind { kReference, kOpenBlas, kOther };

struct LoadedLibrary {
  BlasKind kind = BlasKind::kOther;
  std::string file;  // the file that provides the routine, links resolved
};

// The file that provides the routine at `address`, links resolved; empty when
// the loader cannot tell.
inline std::string providing_file(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

// True when a symbol that only an optimised BLAS defines is loaded.
inline bool optimised_blas_symbol_loaded() {
  for (const char* name : {"openblas_get_config", "MKL_Get_Version", "bli_info_get_version_str",
                           "ATL_buildinfo", "FLA_Init"}) {
    if (dlsym(RTLD_DEFAULT, name) != nullptr) return true;
  }
  return false;
}

// The library that provides DGEMM and DDOT. Reference only when both come from
// Debian's reference libblas (its own "blas" folder) and no optimised BLAS is
// in the process; an unknown library counts as other, never as the reference.
inline LoadedLibrary loaded_blas() {
  LoadedLibrary lib;
  lib.file = providing_file(reinterpret_cast<const void*>(&dgemm_));
  if (dlsym(RTLD_DEFAULT, "openblas_get_config") != nullptr) {
    lib.kind = BlasKind::kOpenBlas;
  } else if (!optimised_blas_symbol_loaded() &&
             providing_file(reinterpret_cast<const void*>(&ddot_)) == lib.file &&
             lib.file.find("/blas/libblas.so") != std::string::npos) {
    lib.kind = BlasKind::kReference;
  }
  return lib;
}

// The file that provides LAPACK's DSYEVR.
inline std::string loaded_lapack_file() {
  return providing_file(reinterpret_cast<const void*>(&dsyevr_));
}

inline bool reference_blas_loaded() { return loaded_blas().kind == BlasKind::kReference; }

}  // namespace zva::test_support
