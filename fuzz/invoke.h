// Makes one call of an export from the arguments a Call holds by name, so that
// the oracle can repeat a call with changed arguments (units.h) as the
// dispatcher makes the first one (dispatcher.h).
#pragma once

#include <cstdint>

#include "fuzz/decoder.h"
#include "zva_mirabo.h"

namespace zva_fuzz::invoke {

// ZVAallocIT
inline std::int32_t allocation_it(const Call& c, std::int32_t& info) {
  // Each argument is looked up by its name in the Call and passed in the order ZVAallocIT takes
  // it, with info last by address. The oracle can therefore change one named argument and repeat
  // the call without knowing the export's position-based signature.
  return ZVAallocIT(c.integer_argument("n"), c.input_argument("Q"), c.input_argument("r"),
                    c.input_argument("s"), c.scalar_argument("rb"), c.integer_argument("meq"),
                    c.integer_argument("mineq"), c.input_argument("A"), c.input_argument("b"),
                    c.input_argument("lb"), c.input_argument("ub"), c.scalar_argument("d"),
                    c.output_argument("x"), &info);
}

// ZVAallocMV (which 1) and ZVAallocSharpeRatio (2)
inline std::int32_t allocation_mv_or_sharpe(int which, const Call& c, std::int32_t& info) {
  // The two exports take the same parameter list, so the conditional picks a function pointer and
  // makes one call. Only the scalar's name differs: "target" for the mean-variance model (which
  // 1), "rf" for the Sharpe ratio. Any `which` other than 1 takes the Sharpe branch.
  return (which == 1 ? ZVAallocMV : ZVAallocSharpeRatio)(
      c.integer_argument("n"), c.input_argument("Q"), c.input_argument("mu"),
      c.integer_argument("meq"), c.integer_argument("mineq"), c.input_argument("A"),
      c.input_argument("b"), c.input_argument("lb"), c.input_argument("ub"),
      c.scalar_argument(which == 1 ? "target" : "rf"), c.output_argument("x"), &info);
}

// ZVAanalysisExanteModifiedVaR
inline std::int32_t modified_var(const Call& c, std::int32_t& info) {
  // The modified VaR reads the T x N returns R besides the weights and Sigma; the normal VaR below
  // takes no returns, only N, Sigma and mu.
  return ZVAanalysisExanteModifiedVaR(c.integer_argument("T"), c.integer_argument("N"),
                                      c.input_argument("w"), c.input_argument("R"),
                                      c.input_argument("Sigma"), c.scalar_argument("c"),
                                      c.output_argument("out"), &info);
}

// ZVAanalysisExanteNormalVaR
inline std::int32_t normal_var(const Call& c, std::int32_t& info) {
  return ZVAanalysisExanteNormalVaR(c.integer_argument("N"), c.input_argument("Sigma"),
                                    c.input_argument("mu"), c.input_argument("w"),
                                    c.scalar_argument("c"), c.output_argument("out"), &info);
}

// ZVAanalysisExanteReturn
inline std::int32_t exante_return(const Call& c, std::int32_t& info) {
  // The ex-ante return and volatility differ only in their second input: mu for the return, Sigma
  // for the volatility.
  return ZVAanalysisExanteReturn(c.integer_argument("N"), c.input_argument("mu"),
                                 c.input_argument("w"), c.output_argument("out"), &info);
}

// ZVAanalysisExanteVolatility
inline std::int32_t exante_volatility(const Call& c, std::int32_t& info) {
  return ZVAanalysisExanteVolatility(c.integer_argument("N"), c.input_argument("Sigma"),
                                     c.input_argument("w"), c.output_argument("out"), &info);
}

// ZVAmodelingSDLS
inline std::int32_t sdls(const Call& c, std::int32_t& info) {
  // The SDLS export takes two constraint blocks: m equalities with A and b, and p inequalities
  // with B, l and u. Its single-precision tolerance tol and floor sigma come before the output X.
  return ZVAmodelingSDLS(c.integer_argument("n"), c.input_argument("C"), c.integer_argument("m"),
                         c.input_argument("A"), c.input_argument("b"), c.integer_argument("p"),
                         c.input_argument("B"), c.input_argument("l"), c.input_argument("u"),
                         c.scalar_argument("tol"), c.scalar_argument("sigma"),
                         c.output_argument("X"), &info);
}

// The call of export `which` (one of those above) from the arguments `c`
// holds; -1 for another export.
inline std::int32_t call(int which, const Call& c, std::int32_t& info) {
  // The indices follow the export order of the oracle's contract table, so 1 and 2 share one
  // invoker and SDLS is 15. For any index without a case, the function returns -1 and makes no
  // call, leaving info as the caller set it.
  switch (which) {
    case 0:
      return allocation_it(c, info);
    case 1:
    case 2:
      return allocation_mv_or_sharpe(which, c, info);
    case 3:
      return modified_var(c, info);
    case 4:
      return normal_var(c, info);
    case 5:
      return exante_return(c, info);
    case 6:
      return exante_volatility(c, info);
    case 15:
      return sdls(c, info);
    default:
      return -1;
  }
}

}  // namespace zva_fuzz::invoke
