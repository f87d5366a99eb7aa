// Finite symmetric 3 x 3 matrices whose entries span most of the double range,
// on which the reference DSYEVR alone loops for ever. Written row by row;
// symmetric, so the same in column-major order.
#pragma once

#include <array>

namespace zva::test_support {

struct WideRangeMatrix {
  const char* name;
  std::array<double, 9> A;
};

inline constexpr std::array<WideRangeMatrix, 3> kLoopingMatrices = {{
    {"1e306 beside 1e-8",
     {1, 1e-08, 0.90000000000000002, 1e-08, -1e+306, 1e+155, 0.90000000000000002, 1e+155,
      -20000}},
    {"3e282 beside 7e-263",
     {-5.8131003850921315e-25, 2.9471084638329259e+127, -7.2810266154319258e-263,
      2.9471084638329259e+127, -3.2397593905275466e+282, -0.6749102257540962,
      -7.2810266154319258e-263, -0.6749102257540962, -0.16748188117867424}},
    {"1e129 beside 5e-288",
     {-1.3461458637271855e-227, 2.6344756333995502e-55, 4.9708352707361499e-288,
      2.6344756333995502e-55, -1.4043613176007494e+129, -4.9243075347521359e-208,
      4.9708352707361499e-288, -4.9243075347521359e-208, -0.14706080367186147}},
}};

}  // namespace zva::test_support
