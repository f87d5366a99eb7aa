// Steps of the export frame that follow the argument verdict: size checks,
// workspaces, column-major copies, the model run, the row-major turn and the
// status. Shared by every computing export.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "analytics/api/frame.h"

namespace zva::api {

// A row-major matrix input that the model receives as a column-major copy.
struct MatrixInput {
  const double* src;
  int rows;
  int cols;
};

// The caller's output: `count` doubles, turned back to row-major when `matrix`.
struct Output {
  double* data;
  std::int64_t count;
  bool matrix = false;
  int rows = 0;
  int cols = 0;
};

// Runs `model(int_work, real_work, copies, info)` inside a frame. Every count is
// checked against the 32-bit core before anything is allocated; a count that
// does not fit, or a failed allocation, gives status 2 with the model not run.
template <class Model>
std::int32_t run_model(std::int64_t int_length, std::int64_t real_length,
                       std::initializer_list<MatrixInput> inputs, const Output& out,
                       std::int32_t* info, Model&& model) {
  if (!fits({int_length, real_length, out.count})) return kStatusOutOfMemory;
  for (const MatrixInput& input : inputs) {
    if (!fits({extent(input.rows, input.cols)})) return kStatusOutOfMemory;
  }
  Frame frame;
  if (!frame.allocate_workspaces(int_length, real_length)) return kStatusOutOfMemory;
  const double* copies[3] = {};
  int k = 0;
  for (const MatrixInput& input : inputs) {
    copies[k] = frame.column_major_copy(input.src, input.rows, input.cols);
    if (copies[k] == nullptr) return kStatusOutOfMemory;
    ++k;
  }
  int model_info = 0;
  model(frame.int_work(), frame.real_work(), copies, model_info);
  frame.release_copies();
  if (out.matrix) to_row_major_in_place(out.data, out.cols, out.rows);
  *info = model_info;
  return status_from_info(model_info);
}

}  // namespace zva::api
