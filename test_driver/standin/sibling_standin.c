/* Stand-in for a sibling library's version query, so that the test driver builds, runs and is
 * tested without the real library. Built once per sibling; ZVA_STANDIN_FUNCTION names the one
 * exported function.
 *
 * The values come from the environment variable ZVA_STANDIN_QUERY: seven integers separated by
 * blanks, the result followed by the six cells. A token "mxcsr" in place of an integer writes
 * the caller's SSE control register instead, so a test can see the floating-point mode the query
 * runs in. Unset, the query returns 0 and writes 0, 4, 1, 0, 0, 0. */

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xmmintrin.h>

#ifndef ZVA_STANDIN_FUNCTION
#error "define ZVA_STANDIN_FUNCTION"
#endif

#define ZVA_STANDIN_VALUES 7

/* Parses ZVA_STANDIN_QUERY into values[]; ends the process on a malformed setting. */
static void standin_values(int32_t values[ZVA_STANDIN_VALUES]) {
  static const int32_t kDefaults[ZVA_STANDIN_VALUES] = {0, 0, 4, 1, 0, 0, 0};
  const char* text = getenv("ZVA_STANDIN_QUERY");
  memcpy(values, kDefaults, sizeof kDefaults);
  if (text == NULL) return;

  const char* p = text;
  for (int i = 0; i < ZVA_STANDIN_VALUES; ++i) {
    while (*p == ' ') ++p;
    if (strncmp(p, "mxcsr", 5) == 0) {
      values[i] = (int32_t)_mm_getcsr();
      p += 5;
      continue;
    }
    char* end = NULL;
    errno = 0;
    const long v = strtol(p, &end, 10);
    if (end == p || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
      fprintf(stderr, "stand-in: ZVA_STANDIN_QUERY must hold 7 integers: \"%s\"\n", text);
      abort();
    }
    values[i] = (int32_t)v;
    p = end;
  }
  while (*p == ' ') ++p;
  if (*p != '\0') {
    fprintf(stderr, "stand-in: ZVA_STANDIN_QUERY must hold 7 integers: \"%s\"\n", text);
    abort();
  }
}

__attribute__((visibility("default"))) int32_t ZVA_STANDIN_FUNCTION(
    int32_t* product_id, int32_t* major_version, int32_t* minor_version, int32_t* build_number,
    int32_t* magic_number1, int32_t* magic_number2) {
  int32_t values[ZVA_STANDIN_VALUES];
  standin_values(values);
  *product_id = values[1];
  *major_version = values[2];
  *minor_version = values[3];
  *build_number = values[4];
  *magic_number1 = values[5];
  *magic_number2 = values[6];
  return values[0];
}
