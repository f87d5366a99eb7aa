// Fortran BLAS and LAPACK routines the library calls, with thin C++ wrappers.
//
// Every CHARACTER argument of a Fortran routine carries a hidden length argument
// at the end of the list (gfortran passes it as size_t); the wrappers pass 1.
#pragma once

#include <cstddef>

extern "C" {
// BLAS level 1
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void dscal_(const int* n, const double* alpha, double* x, const int* incx);
double dnrm2_(const int* n, const double* x, const int* incx);
void daxpy_(const int* n, const double* alpha, const double* x, const int* incx, double* y,
            const int* incy);
int idamax_(const int* n, const double* x, const int* incx);
void dswap_(const int* n, double* x, const int* incx, double* y, const int* incy);
// BLAS level 2
void dtrmv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a,
            const int* lda, double* x, const int* incx, std::size_t, std::size_t, std::size_t);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, std::size_t);
void dger_(const int* m, const int* n, const double* alpha, const double* x, const int* incx,
           const double* y, const int* incy, double* a, const int* lda);
// BLAS level 3
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t, std::size_t);
void dsymm_(const char* side, const char* uplo, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta,
            double* c, const int* ldc, std::size_t, std::size_t);
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* beta, double* c, const int* ldc,
            std::size_t, std::size_t);
// LAPACK
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
using dgees_select_fn = int (*)(const double* wr, const double* wi);
void dgees_(const char* jobvs, const char* sort, dgees_select_fn select, const int* n, double* a,
            const int* lda, int* sdim, double* wr, double* wi, double* vs, const int* ldvs,
            double* work, const int* lwork, int* bwork, int* info, std::size_t, std::size_t);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, std::size_t, std::size_t);
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info, std::size_t,
             std::size_t);
void dsyevr_(const char* jobz, const char* range, const char* uplo, const int* n, double* a,
             const int* lda, const double* vl, const double* vu, const int* il, const int* iu,
             const double* abstol, int* m, double* w, double* z, const int* ldz, int* isuppz,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info, std::size_t,
             std::size_t, std::size_t);
double dlamch_(const char* cmach, std::size_t);
void dgeqp3_(const int* m, const int* n, double* a, const int* lda, int* jpvt, double* tau,
             double* work, const int* lwork, int* info);
}

namespace zva::blas {

inline void dcopy(int n, const double* x, int incx, double* y, int incy) {
  dcopy_(&n, x, &incx, y, &incy);
}
inline double ddot(int n, const double* x, int incx, const double* y, int incy) {
  return ddot_(&n, x, &incx, y, &incy);
}
inline void dscal(int n, double alpha, double* x, int incx) { dscal_(&n, &alpha, x, &incx); }
inline double dnrm2(int n, const double* x, int incx) { return dnrm2_(&n, x, &incx); }
inline void daxpy(int n, double alpha, const double* x, int incx, double* y, int incy) {
  daxpy_(&n, &alpha, x, &incx, y, &incy);
}
// 1-based index of the entry of largest magnitude, 0 when n < 1.
inline int idamax(int n, const double* x, int incx) { return idamax_(&n, x, &incx); }
inline void dswap(int n, double* x, int incx, double* y, int incy) {
  dswap_(&n, x, &incx, y, &incy);
}
inline void dtrmv(char uplo, char trans, char diag, int n, const double* a, int lda, double* x,
                  int incx) {
  dtrmv_(&uplo, &trans, &diag, &n, a, &lda, x, &incx, 1, 1, 1);
}
inline void dgemv(char trans, int m, int n, double alpha, const double* a, int lda, const double* x,
                  int incx, double beta, double* y, int incy) {
  dgemv_(&trans, &m, &n, &alpha, a, &lda, x, &incx, &beta, y, &incy, 1);
}
inline void dger(int m, int n, double alpha, const double* x, int incx, const double* y, int incy,
                 double* a, int lda) {
  dger_(&m, &n, &alpha, x, &incx, y, &incy, a, &lda);
}
inline void dgemm(char transa, char transb, int m, int n, int k, double alpha, const double* a,
                  int lda, const double* b, int ldb, double beta, double* c, int ldc) {
  dgemm_(&transa, &transb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}

inline void dsymm(char side, char uplo, int m, int n, double alpha, const double* a, int lda,
                  const double* b, int ldb, double beta, double* c, int ldc) {
  dsymm_(&side, &uplo, &m, &n, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}
inline void dsyrk(char uplo, char trans, int n, int k, double alpha, const double* a, int lda,
                  double beta, double* c, int ldc) {
  dsyrk_(&uplo, &trans, &n, &k, &alpha, a, &lda, &beta, c, &ldc, 1, 1);
}
}  // namespace zva::blas

namespace zva::lapack {

inline void dgetrf(int m, int n, double* a, int lda, int* ipiv, int& info) {
  dgetrf_(&m, &n, a, &lda, ipiv, &info);
}
inline void dgetri(int n, double* a, int lda, const int* ipiv, double* work, int lwork, int& info) {
  dgetri_(&n, a, &lda, ipiv, work, &lwork, &info);
}
inline void dpotrf(char uplo, int n, double* a, int lda, int& info) {
  dpotrf_(&uplo, &n, a, &lda, &info, 1);
}
inline void dpotri(char uplo, int n, double* a, int lda, int& info) {
  dpotri_(&uplo, &n, a, &lda, &info, 1);
}
inline void dgees(char jobvs, char sort, dgees_select_fn select, int n, double* a, int lda,
                  int& sdim, double* wr, double* wi, double* vs, int ldvs, double* work, int lwork,
                  int* bwork, int& info) {
  dgees_(&jobvs, &sort, select, &n, a, &lda, &sdim, wr, wi, vs, &ldvs, work, &lwork, bwork, &info,
         1, 1);
}
inline void dsyevr(char jobz, char range, char uplo, int n, double* a, int lda, double vl,
                   double vu, int il, int iu, double abstol, int& m, double* w, double* z, int ldz,
                   int* isuppz, double* work, int lwork, int* iwork, int liwork, int& info) {
  dsyevr_(&jobz, &range, &uplo, &n, a, &lda, &vl, &vu, &il, &iu, &abstol, &m, w, z, &ldz, isuppz,
          work, &lwork, iwork, &liwork, &info, 1, 1, 1);
}
inline void dsyev(char jobz, char uplo, int n, double* a, int lda, double* w, double* work,
                  int lwork, int& info) {
  dsyev_(&jobz, &uplo, &n, a, &lda, w, work, &lwork, &info, 1, 1);
}
inline void dsyevd(char jobz, char uplo, int n, double* a, int lda, double* w, double* work,
                   int lwork, int* iwork, int liwork, int& info) {
  dsyevd_(&jobz, &uplo, &n, a, &lda, w, work, &lwork, iwork, &liwork, &info, 1, 1);
}
inline double dlamch(char cmach) { return dlamch_(&cmach, 1); }
inline void dgeqp3(int m, int n, double* a, int lda, int* jpvt, double* tau, double* work,
                   int lwork, int& info) {
  dgeqp3_(&m, &n, a, &lda, jpvt, tau, work, &lwork, &info);
}

}  // namespace zva::lapack
