// Factor of the reduced Hessian B = Z'HZ with diagonal pivoting: a full or
// trailing factorisation (ANFM03), the update after a constraint has entered
// (ANFM05) and after one has left (ANFM06).
//
// Pivot position i of the factor F stands for Z's column k+1-perm(i); a complete
// factor satisfies F'F = B in that order. The code that comes with F says how
// far the factorisation went: 0 complete; n negative curvature while it is not
// permitted; 1..m that many trailing null positions; -j negative pivot at
// position j (its value stored, not its square root), -(j + 10 ldZ) the same
// found after a factor row exceeded its growth bound; -(m + j) a block of
// negative curvature at positions j, j+1; ANFM06 adds the codes above k.
#pragma once

namespace zva::qp {

// Factorises B from position d+1 on, where d = code on entry is the number of
// known leading rows: F and perm are handed from position d+1 (F(1..d, i) are
// the coupling rows of the trailing column i). H is the H/R array; w is work of
// n entries. flag 0 forbids negative curvature (code n). On an inconsistent
// argument list it writes its complaint, leaves code unchanged and returns
// kBadArgumentList; otherwise it returns 0.
[[nodiscard]] int ANFM03(const double* H, int ldH, double* F, int ldF, const double* Z, int ldZ,
                         double* w, int* perm, int n, int k, int& code, int flag, int unit);

// Updates the factor after ANFM04 added a constraint: applies the rotations rot
// (cosines rot(1..k), sines rot(k+1..2k)) to the old factor of order k+1, whose
// columns 2..k+1 sit at F (ldF > k) and whose entry (1, 1) was saved in diag1,
// restores the triangle and refactorises the trailing part where the old code
// asks for it. d is the number of leading old positions taken as factorised.
// perm: in, the old order (k+1 entries); out, the new one. code: in the old code,
// out the new. w is work of max(n, 2k+2) entries.
// Returns 0, or kBadArgumentList after writing its complaint (nothing changed).
[[nodiscard]] int ANFM05(const double* H, int ldH, double* F, int ldF, const double* Z, int ldZ,
                         const double* rot, double* w, int* perm, double diag1, int k, int d, int n,
                         int& code, int flag, int unit);

// Borders the factor after a constraint has left: Z's first column is the
// released one, followed by the old Z. HR is the whole H/R array; the old factor
// of order k starts at its column n-k+2 and moves one column left. code: in, the
// number d of trailing null positions (0..k); out, the new code. perm grows to
// k+1 entries and k becomes k+1. w is work of n entries.
// Returns 0, or kBadArgumentList after writing its complaint (nothing changed).
[[nodiscard]] int ANFM06(const double* Z, int ldZ, double* HR, int ldH, double* w, int* perm, int n,
                         int& k, int& code, int unit);

}  // namespace zva::qp
