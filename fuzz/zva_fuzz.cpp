// libFuzzer target: every input is one call of one of the 18 exports. A crash,
// a sanitizer report, a hang past -timeout or a broken status contract fails.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_call.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!zva_fuzz::valid_outcome(zva_fuzz::call_export(data, size))) __builtin_trap();
  return 0;
}
