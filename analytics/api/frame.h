// The export frame. Every computing export runs the same steps, top to bottom,
// through one `ExportCall`:
//
//   ExportCall call({{*N <= 0, 301}, {w == nullptr, 303}, {Sigma == nullptr, 302}},
//                   Output::scalar(out), info);
//   call.workspaces_of(model::some_workspace_size, *N);  // where the model has a size query
//   const double* sigma = call.column_major(Sigma, *N, *N);
//   int model_info = 0;
//   if (call.ready()) model::portfolio_volatility(*N, sigma, w, *out, model_info);
//   return call.finish(model_info);
//
// - The constructor evaluates the argument tests (highest priority first; the
//   optional element tests only when all of them passed) without writing, then
//   zeroes the output as far as its dimensions are not negative and sets *info
//   to 0. A failed test makes the call rejected with that test's code.
// - The one output is an `Output`: scalar, vector (n doubles), matrix_of (rows x
//   cols, written column-major by the model and turned back by finish),
//   symmetric_of (n x n written exactly symmetric, not turned back) or rows_of
//   (rows x cols written row-major by the model, not turned back).
// - `workspaces` / `workspaces_of` allocate the integer, then the real
//   workspace (uninitialised; a length of 0 is not a failure).
// - `column_major` returns a zero-filled column-major copy of a row-major input,
//   owned by the call; any number of copies may be taken.
// - A count that does not fit the 32-bit core (2^31 elements or more), or a
//   failed allocation, makes the call fail with status 2: every later step is
//   then a no-op (copies come back null) and the model must not run; test
//   `ready()` before running it.
// - `finish(model_info)` frees the copies, turns a matrix output back to
//   row-major in place, writes model_info to *info and returns the status
//   (0, 5 or 6); on a rejected or failed call it returns that code and leaves
//   *info at 0. The destructor frees whatever is still held: copies first,
//   then the integer, then the real workspace.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "zva_mirabo.h"

namespace zva::api {

inline constexpr std::int32_t kStatusOk = ZVA_STATUS_OK;
inline constexpr std::int32_t kStatusOutOfMemory = ZVA_STATUS_OUT_OF_MEMORY;
inline constexpr std::int32_t kStatusFailure = ZVA_STATUS_MODEL_FAILURE;
inline constexpr std::int32_t kStatusWarning = ZVA_STATUS_MODEL_WARNING;

// Largest element count that the 32-bit core can address.
inline constexpr std::int64_t kMaxElements = INT32_MAX;

// One argument test: `failed` is evaluated by the caller, `code` is 300 + position.
struct Check {
  bool failed;
  std::int32_t code;
};

// The code of the first failed check, in the order given (highest priority first); 0 if none.
std::int32_t first_failure(std::initializer_list<Check> checks);

// Product of two dimensions in 64 bits; negative when either is negative.
inline std::int64_t extent(std::int64_t rows, std::int64_t cols) {
  return rows < 0 || cols < 0 ? -1 : rows * cols;
}

// Rows of an output formed as a - b from two dimensions (T - L of the returns):
// negative, so that nothing is zeroed, when a, b or the difference is negative.
inline std::int64_t difference_extent(std::int64_t a, std::int64_t b) {
  return a < 0 || b < 0 ? -1 : a - b;
}

// True when every count fits the 32-bit core.
bool fits(std::initializer_list<std::int64_t> counts);

// Sets `count` doubles to 0; nothing when count <= 0 (an extent with a negative dimension).
void zero_output(double* out, std::int64_t count);

// 5 for a negative info, 0 for 0, 6 for a positive info.
std::int32_t status_from_info(int info);

// dst[(i-1) + (j-1)*rows] := src[(i-1)*cols + (j-1)]; nothing when rows < 1 or cols < 1.
void to_column_major_copy(const double* src, int rows, int cols, double* dst);

// Turns the column-major rows x cols matrix into row-major order in place.
void to_row_major_in_place(double* matrix, int cols, int rows);

// The same turn without a buffer, following the permutation cycles; the
// fallback when no temporary buffer can be allocated.
void to_row_major_by_cycles(double* matrix, std::int64_t cols, std::int64_t rows);

// The one output array of an export: rows x cols doubles, zeroed by the
// constructor of the call; a matrix output is turned back to row-major by finish.
struct Output {
  double* data;
  std::int64_t rows;
  std::int64_t cols;
  bool matrix;

  static Output scalar(double* x) { return {x, 1, 1, false}; }
  static Output vector(double* x, std::int64_t n) { return {x, n, 1, false}; }
  static Output matrix_of(double* x, std::int64_t rows, std::int64_t cols) {
    return {x, rows, cols, true};
  }
  // An n x n matrix that the model writes exactly symmetric: row-major and
  // column-major order hold the same values, so it is not turned back.
  static Output symmetric_of(double* x, std::int64_t n) { return {x, n, n, false}; }
  // A rows x cols matrix that the model writes row-major itself: not turned back.
  static Output rows_of(double* x, std::int64_t rows, std::int64_t cols) {
    return {x, rows, cols, false};
  }
};

class ExportCall {
 public:
  ExportCall(std::initializer_list<Check> checks, Output output, std::int32_t* info)
      : ExportCall(first_failure(checks), output, info) {}

  // `element_tests()` returns a rejection code or 0; it runs only when every
  // check passed, so it may read the arrays those checks vouched for.
  template <class ElementTests>
  ExportCall(std::initializer_list<Check> checks, ElementTests&& element_tests, Output output,
             std::int32_t* info)
      : ExportCall(verdict_of(first_failure(checks), element_tests), output, info) {}

  ExportCall(const ExportCall&) = delete;
  ExportCall& operator=(const ExportCall&) = delete;
  ~ExportCall();

  // True while nothing was rejected and nothing failed: the model may run.
  bool ready() const { return status_ == kStatusOk; }

  void workspaces(std::int64_t int_count, std::int64_t real_count);

  // Asks the size query `query(dims..., iw, rw)` and allocates what it gives;
  // the query is not asked once the call is rejected or failed.
  template <class SizeQuery, class... Dims>
  void workspaces_of(SizeQuery&& query, Dims... dims) {
    if (!ready()) return;
    std::int64_t int_count = 0, real_count = 0;
    query(dims..., int_count, real_count);
    workspaces(int_count, real_count);
  }

  // A zero-filled column-major copy of the row-major rows x cols matrix, or null
  // once the call is not ready. A matrix with a dimension below 1 gets a valid
  // one-element buffer that the model never reads.
  const double* column_major(const double* src, std::int64_t rows, std::int64_t cols);

  // The row-major input itself, for a model that reads it in place: null, and
  // status 2, where a copy would have failed for its size (a count that does
  // not fit the 32-bit core); null once the call is not ready.
  const double* in_place(const double* src, std::int64_t rows, std::int64_t cols);

  int* int_work() const { return int_work_; }
  double* real_work() const { return real_work_; }

  std::int32_t finish(int model_info);

 private:
  ExportCall(std::int32_t verdict, Output output, std::int32_t* info);

  template <class ElementTests>
  static std::int32_t verdict_of(std::int32_t verdict, ElementTests& element_tests) {
    return verdict != 0 ? verdict : element_tests();
  }

  void release_copies();

  // Every copy is one heap block: this link, then the matrix.
  struct CopyBlock {
    CopyBlock* next;
  };
  static_assert(sizeof(CopyBlock) % alignof(double) == 0);

  Output output_;
  std::int32_t* info_;
  std::int32_t status_ = kStatusOk;
  int* int_work_ = nullptr;
  double* real_work_ = nullptr;
  CopyBlock* copies_ = nullptr;
};

}  // namespace zva::api
