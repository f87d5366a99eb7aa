/*
 * Each export runs inside this frame. The ExportCall zeroes the output and info when it is built,
 * keeps a status that allocations and size tests can turn to out-of-memory, and allocates
 * workspaces and column-major copies only while that status is still ready. finish frees the
 * copies, turns a matrix output from column-major to row-major, stores the model's info and maps
 * its sign to a status. The destructor frees whatever is still held, whichever way the call ended.
 * Copies are kept as a singly linked list of calloc'd blocks, each with its data placed just past
 * its header.
 */
#include "analytics/api/frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zva::api {

// Checks are tested in list order, so when several fail, the first one listed decides the code.
std::int32_t first_failure(std::initializer_list<Check> checks) {
  for (const Check& check : checks) {
    if (check.failed) return check.code;
  }
  return 0;
}

void zero_output(double* out, std::int64_t count) {
  if (count <= 0) return;
  std::fill(out, out + count, 0.0);
}

// A negative info gives failure, 0 gives ok, and a positive info gives a warning.
std::int32_t status_from_info(int info) {
  if (info < 0) return kStatusFailure;
  return info == 0 ? kStatusOk : kStatusWarning;
}

// Element (i, j) moves from src[i·cols + j] to dst[i + j·rows]. For example, with rows 2 and cols
// 3, src[5] (i 1, j 2) goes to dst[1 + 2·2] = dst[5], and src[1] (i 0, j 1) goes to dst[2].
void to_column_major_copy(const double* src, int rows, int cols, double* dst) {
  if (rows < 1 || cols < 1) return;
  for (std::int64_t j = 0; j < cols; ++j) {
    for (std::int64_t i = 0; i < rows; ++i) dst[i + j * rows] = src[i * cols + j];
  }
}

// Permutes in place with no extra memory by following cycles. With rows 2 and cols 3, the cycle is
// 1→3→4→2→1. Start 1 is its smallest position, so the cycle moves there. Start 2 reaches 1 < 2 and
// is skipped, so each cycle moves once.
void to_row_major_by_cycles(double* a, std::int64_t cols, std::int64_t rows) {
  const std::int64_t count = rows * cols;
  // Column-major position p = i + j*rows moves to row-major position i*cols + j.
  auto target = [&](std::int64_t p) { return (p % rows) * cols + p / rows; };
  for (std::int64_t start = 0; start < count; ++start) {
    // Move each cycle once, from its smallest position.
    std::int64_t p = target(start);
    while (p > start) p = target(p);
    if (p != start) continue;
    double carried = a[start];
    p = target(start);
    while (p != start) {
      std::swap(carried, a[p]);
      p = target(p);
    }
    a[start] = carried;
  }
}

// Takes cols before rows, matching the order finish passes them in.
void to_row_major_in_place(double* matrix, int cols, int rows) {
  if (rows < 1 || cols < 1) return;
  // A square matrix is turned by swapping each pair across the diagonal once.
  if (rows == cols) {
    for (std::int64_t j = 0; j < cols; ++j) {
      for (std::int64_t i = j + 1; i < rows; ++i)
        std::swap(matrix[i + j * rows], matrix[j + i * rows]);
    }
    return;
  }
  const std::int64_t count = static_cast<std::int64_t>(rows) * cols;
  auto* temp = static_cast<double*>(std::malloc(static_cast<std::size_t>(count) * sizeof(double)));
  // When the buffer cannot be allocated, the cycle method gives the same result, so the status is
  // not changed.
  if (temp == nullptr) {
    to_row_major_by_cycles(matrix, cols, rows);
    return;
  }
  for (std::int64_t i = 0; i < rows; ++i) {
    for (std::int64_t j = 0; j < cols; ++j) temp[i * cols + j] = matrix[i + j * rows];
  }
  std::memcpy(matrix, temp, static_cast<std::size_t>(count) * sizeof(double));
  std::free(temp);
}

// Negative counts, such as those from negative dimensions, fail as well as counts above
// kMaxElements.
bool fits(std::initializer_list<std::int64_t> counts) {
  return std::all_of(counts.begin(), counts.end(),
                     [](std::int64_t c) { return c >= 0 && c <= kMaxElements; });
}

// The output and info are zeroed before anything else, so a failed check still leaves zeros. Only
// a call that is still ready tests the output extent.
ExportCall::ExportCall(std::int32_t verdict, Output output, std::int32_t* info)
    : output_(output), info_(info), status_(verdict) {
  zero_output(output.data, extent(output.rows, output.cols));
  *info = 0;
  if (ready() && !fits({extent(output.rows, output.cols)})) status_ = kStatusOutOfMemory;
}

ExportCall::~ExportCall() {
  release_copies();
  // The workspace pointers stay null if workspaces never allocated them, and free of a null
  // pointer does nothing.
  std::free(int_work_);
  std::free(real_work_);
}

void ExportCall::workspaces(std::int64_t int_count, std::int64_t real_count) {
  if (!ready()) return;
  if (!fits({int_count, real_count})) {
    status_ = kStatusOutOfMemory;
    return;
  }
  // A one-element block keeps the pointer of an empty workspace valid.
  int_work_ = static_cast<int*>(
      std::malloc(static_cast<std::size_t>(std::max<std::int64_t>(int_count, 1)) * sizeof(int)));
  // The real block is tried only after the integer block succeeds. If the real block fails, the
  // integer block is left for the destructor to free.
  if (int_work_ != nullptr) {
    real_work_ = static_cast<double*>(std::malloc(
        static_cast<std::size_t>(std::max<std::int64_t>(real_count, 1)) * sizeof(double)));
  }
  if (int_work_ == nullptr || real_work_ == nullptr) status_ = kStatusOutOfMemory;
}

const double* ExportCall::column_major(const double* src, std::int64_t rows, std::int64_t cols) {
  if (!ready()) return nullptr;
  const std::int64_t count = extent(rows, cols);
  if (!fits({count, rows, cols})) {
    status_ = kStatusOutOfMemory;
    return nullptr;
  }
  const std::size_t bytes =
      sizeof(CopyBlock) +
      static_cast<std::size_t>(std::max<std::int64_t>(count, 1)) * sizeof(double);
  // calloc zeroes the block, and the minimum of one element keeps the copy pointer valid for an
  // empty matrix. The header links the block into the list, and the data starts just past it.
  auto* block = static_cast<CopyBlock*>(std::calloc(1, bytes));
  if (block == nullptr) {
    status_ = kStatusOutOfMemory;
    return nullptr;
  }
  block->next = copies_;
  copies_ = block;
  auto* copy = reinterpret_cast<double*>(block + 1);
  to_column_major_copy(src, static_cast<int>(rows), static_cast<int>(cols), copy);
  return copy;
}

const double* ExportCall::in_place(const double* src, std::int64_t rows, std::int64_t cols) {
  if (!ready()) return nullptr;
  if (!fits({extent(rows, cols), rows, cols})) {
    status_ = kStatusOutOfMemory;
    return nullptr;
  }
  return src;
}

void ExportCall::release_copies() {
  while (copies_ != nullptr) {
    CopyBlock* next = copies_->next;
    std::free(copies_);
    copies_ = next;
  }
}

std::int32_t ExportCall::finish(int model_info) {
  // A call that is not ready returns its own status and leaves the zeroed output and info as they
  // are.
  if (!ready()) return status_;
  // The copies are freed before the output is turned to row-major, since the model no longer reads
  // them.
  release_copies();
  if (output_.matrix) {
    to_row_major_in_place(output_.data, static_cast<int>(output_.cols),
                          static_cast<int>(output_.rows));
  }
  *info_ = model_info;
  return status_from_info(model_info);
}

}  // namespace zva::api
