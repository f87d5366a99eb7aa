// Prints which BLAS and LAPACK this program loads, as the test programs load
// them: "reference", "openblas" or "other", then the files. Lets a run of the
// suite confirm that the library path gave it the BLAS it claims.
#include <cstdio>

#include "tests/support/loaded_blas.h"

int main() {
  using zva::test_support::BlasKind;
  const auto blas = zva::test_support::loaded_blas();
  const char* kind = blas.kind == BlasKind::kReference ? "reference"
                     : blas.kind == BlasKind::kOpenBlas ? "openblas"
                                                        : "other";
  std::printf("%s blas=%s lapack=%s\n", kind, blas.file.c_str(),
              zva::test_support::loaded_lapack_file().c_str());
  return 0;
}
