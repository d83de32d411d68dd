/*
 * Build information of the command plug-in: the record that qzbld00 hands
 * out.  The layout is exchanged with outside components and is fixed byte by
 * byte (64-bit pointers, little-endian integers).
 */
#ifndef WPT_CLI_WPTBLDINFO_H
#define WPT_CLI_WPTBLDINFO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { QZBLD_INFO_COUNT = 18, QZBLD_COMMENT_COUNT = 7 };

typedef struct QZBLD_Record {
  int32_t infoCount;           /* 18 */
  int32_t commentCount;        /* 7 */
  const char *const *info;     /* 18 strings, then a null pointer */
  const char *const *comments; /* 7 strings, then a null pointer */
} QZBLD_Record;

/* Stores the address of the build-information record in *out. */
void qzbld00(const QZBLD_Record **out);

#ifdef __cplusplus
}
static_assert(sizeof(QZBLD_Record) == 24, "build record layout");
static_assert(offsetof(QZBLD_Record, commentCount) == 4, "build record layout");
static_assert(offsetof(QZBLD_Record, info) == 8, "build record layout");
static_assert(offsetof(QZBLD_Record, comments) == 16, "build record layout");
#endif

#endif
