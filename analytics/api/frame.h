// The export frame: argument verdicts, output zeroing, workspaces and
// column-major copies owned for one call, and the status mapping.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace zva::api {

inline constexpr std::int32_t kStatusOk = 0;
inline constexpr std::int32_t kStatusOutOfMemory = 2;
inline constexpr std::int32_t kStatusFailure = 5;
inline constexpr std::int32_t kStatusWarning = 6;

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

// Owns the workspaces and column-major copies of one export call and frees
// them on every path (copies first, then the integer, then the real workspace).
class Frame {
 public:
  Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame();

  // Allocates the integer and the real workspace (uninitialised). False when a
  // length is negative or beyond what the core can address, or an allocation fails.
  bool allocate_workspaces(std::int64_t int_length, std::int64_t real_length);

  // A zero-filled column-major copy of a row-major rows x cols matrix, or null
  // when the element count does not fit or the allocation fails. A matrix with a
  // dimension below 1 gets a valid one-element buffer that the model never reads.
  const double* column_major_copy(const double* src, int rows, int cols);

  void release_copies();

  int* int_work() const { return int_work_; }
  double* real_work() const { return real_work_; }

 private:
  static constexpr int kMaxCopies = 3;
  int* int_work_ = nullptr;
  double* real_work_ = nullptr;
  double* copies_[kMaxCopies] = {};
  int copy_count_ = 0;
};

// True when every count fits the 32-bit core.
bool fits(std::initializer_list<std::int64_t> counts);

}  // namespace zva::api
