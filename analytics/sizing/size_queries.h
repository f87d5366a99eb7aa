// Workspace-size queries of models that this library does not carry. Nothing
// calls them; they are kept for callers that size those models' workspaces.
//
// Each query takes its inputs d1, d2, ... and writes the length of an integer
// workspace (int_count) and of a real workspace (real_count). Unlike the size
// queries of the live models, these counts are 32-bit: the arithmetic wraps
// modulo 2^32 (it is carried out on unsigned values, so nothing overflows), a
// halving divides the wrapped signed value and truncates toward zero, and no
// input is validated, so negative or wrapped counts can come back.
//
// Only the members whose counts are known are here; the README of this folder
// lists the others.
#pragma once

#include <cstdint>

namespace zva::analytics {

// One input.
void workspace_size_1_01(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
// Integer count 0, real count d1.
void workspace_size_1_12(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_13(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_14(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_15(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_18(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_19(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_20(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_21(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_25(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_26(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_41(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_42(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_43(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_44(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
// Integer count 0, real count 2 d1.
void workspace_size_1_04(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_16(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_17(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_30(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_31(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
// Integer count 1, real count 2 d1 + 1.
void workspace_size_1_28(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_29(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_1_35(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);
// The larger of workspace_size_2_05(d1, 0) and a d1 (d1 + 10) real block.
void workspace_size_1_40(std::int32_t d1, std::int32_t& int_count, std::int32_t& real_count);

// Two inputs.
void workspace_size_2_05(std::int32_t d1, std::int32_t d2, std::int32_t& int_count,
                         std::int32_t& real_count);
// n and an n x n column-major pattern P; only the entries on and below the
// diagonal are read (none when n < 1).
void workspace_size_2_06(std::int32_t n, const std::int32_t* P, std::int32_t& int_count,
                         std::int32_t& real_count);
void workspace_size_2_07(std::int32_t n, const std::int32_t* P, std::int32_t& int_count,
                         std::int32_t& real_count);
void workspace_size_2_18(std::int32_t d1, std::int32_t d2, std::int32_t& int_count,
                         std::int32_t& real_count);
void workspace_size_2_19(std::int32_t d1, std::int32_t d2, std::int32_t& int_count,
                         std::int32_t& real_count);

// Three inputs.
void workspace_size_3_01(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t& int_count,
                         std::int32_t& real_count);
void workspace_size_3_17(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t& int_count,
                         std::int32_t& real_count);
// The counts of the semidefinite least-squares model's size query, reduced
// modulo 2^32.
void workspace_size_3_18(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t& int_count,
                         std::int32_t& real_count);

// Four inputs. In 4_02 and 4_17 the first input is a switch: above 1e-8 in
// single precision (a NaN is not) it doubles the weight of d2.
void workspace_size_4_02(double d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_4_17(double d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_4_08(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_4_12(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_4_15(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_4_19(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_4_20(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_4_21(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_4_22(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_4_23(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& int_count, std::int32_t& real_count);

// Five inputs.
void workspace_size_5_02(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t d5, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_5_03(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t d5, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_5_09(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t d5, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_5_10(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t d5, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_5_11(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t d5, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_5_12(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t d5, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_5_13(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t d5, std::int32_t& int_count, std::int32_t& real_count);

// Thirteen, seventeen and nineteen inputs, of which only the named ones are
// read: d1, d10 and d13 (13_08); none (17_02, 17_03); d16 and d19 (19_01);
// d1, d16 and d19 (19_02).
void workspace_size_13_08(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                          std::int32_t d5, std::int32_t d6, std::int32_t d7, std::int32_t d8,
                          std::int32_t d9, std::int32_t d10, std::int32_t d11, std::int32_t d12,
                          std::int32_t d13, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_17_02(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                          std::int32_t d5, std::int32_t d6, std::int32_t d7, std::int32_t d8,
                          std::int32_t d9, std::int32_t d10, std::int32_t d11, std::int32_t d12,
                          std::int32_t d13, std::int32_t d14, std::int32_t d15, std::int32_t d16,
                          std::int32_t d17, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_17_03(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                          std::int32_t d5, std::int32_t d6, std::int32_t d7, std::int32_t d8,
                          std::int32_t d9, std::int32_t d10, std::int32_t d11, std::int32_t d12,
                          std::int32_t d13, std::int32_t d14, std::int32_t d15, std::int32_t d16,
                          std::int32_t d17, std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_19_01(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                          std::int32_t d5, std::int32_t d6, std::int32_t d7, std::int32_t d8,
                          std::int32_t d9, std::int32_t d10, std::int32_t d11, std::int32_t d12,
                          std::int32_t d13, std::int32_t d14, std::int32_t d15, std::int32_t d16,
                          std::int32_t d17, std::int32_t d18, std::int32_t d19,
                          std::int32_t& int_count, std::int32_t& real_count);
void workspace_size_19_02(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                          std::int32_t d5, std::int32_t d6, std::int32_t d7, std::int32_t d8,
                          std::int32_t d9, std::int32_t d10, std::int32_t d11, std::int32_t d12,
                          std::int32_t d13, std::int32_t d14, std::int32_t d15, std::int32_t d16,
                          std::int32_t d17, std::int32_t d18, std::int32_t d19,
                          std::int32_t& int_count, std::int32_t& real_count);

}  // namespace zva::analytics
