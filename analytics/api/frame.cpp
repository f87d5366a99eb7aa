#include "analytics/api/frame.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zva::api {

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

std::int32_t status_from_info(int info) {
  if (info < 0) return kStatusFailure;
  return info == 0 ? kStatusOk : kStatusWarning;
}

void to_column_major_copy(const double* src, int rows, int cols, double* dst) {
  if (rows < 1 || cols < 1) return;
  for (std::int64_t j = 0; j < cols; ++j) {
    for (std::int64_t i = 0; i < rows; ++i) dst[i + j * rows] = src[i * cols + j];
  }
}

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

void to_row_major_in_place(double* matrix, int cols, int rows) {
  if (rows < 1 || cols < 1) return;
  if (rows == cols) {
    for (std::int64_t j = 0; j < cols; ++j) {
      for (std::int64_t i = j + 1; i < rows; ++i) std::swap(matrix[i + j * rows], matrix[j + i * rows]);
    }
    return;
  }
  const std::int64_t count = static_cast<std::int64_t>(rows) * cols;
  auto* temp = static_cast<double*>(std::malloc(static_cast<std::size_t>(count) * sizeof(double)));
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

bool fits(std::initializer_list<std::int64_t> counts) {
  return std::all_of(counts.begin(), counts.end(),
                     [](std::int64_t c) { return c >= 0 && c <= kMaxElements; });
}

Frame::~Frame() {
  release_copies();
  std::free(int_work_);
  std::free(real_work_);
}

bool Frame::allocate_workspaces(std::int64_t int_length, std::int64_t real_length) {
  if (!fits({int_length, real_length})) return false;
  // A workspace of length 0 is not a failure; a one-element block keeps the pointer valid.
  int_work_ = static_cast<int*>(std::malloc(static_cast<std::size_t>(std::max<std::int64_t>(int_length, 1)) * sizeof(int)));
  if (int_work_ == nullptr) return false;
  real_work_ = static_cast<double*>(
      std::malloc(static_cast<std::size_t>(std::max<std::int64_t>(real_length, 1)) * sizeof(double)));
  return real_work_ != nullptr;
}

const double* Frame::column_major_copy(const double* src, int rows, int cols) {
  const std::int64_t count = extent(rows, cols);
  if (!fits({count}) || copy_count_ == kMaxCopies) return nullptr;
  auto* copy = static_cast<double*>(
      std::calloc(static_cast<std::size_t>(std::max<std::int64_t>(count, 1)), sizeof(double)));
  if (copy == nullptr) return nullptr;
  copies_[copy_count_++] = copy;
  to_column_major_copy(src, rows, cols, copy);
  return copy;
}

void Frame::release_copies() {
  for (int k = 0; k < copy_count_; ++k) {
    std::free(copies_[k]);
    copies_[k] = nullptr;
  }
  copy_count_ = 0;
}

}  // namespace zva::api
