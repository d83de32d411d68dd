/*
 * Trace facility contract.
 *
 * Every traced routine owns one static trace block and every source file one
 * unit block and one unit stamp.  The facility computes a routine's level in
 * RAS1_Sync and caches it in the block together with the unit stamp current at
 * that moment; callers take the cached level for as long as the block's
 * cached stamp equals the unit stamp, so the disabled path is a couple of
 * loads and one compare.  The facility changes unit stamps when its
 * configuration changes, which sends every block of the unit back to
 * RAS1_Sync.
 *
 * The layouts below are exchanged with the facility and are fixed byte by
 * byte (64-bit pointers).  Callers never write the cached fields or the unit
 * stamp; only the facility does.
 */
#ifndef CONTRACTS_RAS1_H
#define CONTRACTS_RAS1_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct QZBLD_Record;

/* Level bits. */
enum {
  RAS1_DETAIL = 0x01, /* inputs, outputs and intermediate values */
  RAS1_FLOW = 0x40,   /* entry and exit events */
  RAS1_ERROR = 0x80   /* failures */
};

/* Event kinds of RAS1_Event. */
enum {
  RAS1_EV_ENTRY = 0,      /* (block, line, 0) */
  RAS1_EV_EXIT_VALUE = 1, /* (block, line, 1, int value) */
  RAS1_EV_EXIT = 2        /* (block, line, 2) */
};

/* Flags word of a trace block. */
enum { RAS1_FLAGS_DEFAULT = 0x800, RAS1_FLAGS_PROMPT = 0x200 };

typedef struct RAS1_UnitText {
  const char *text;
  int64_t length; /* strlen(text) */
} RAS1_UnitText;

/* One per source file. */
typedef struct RAS1_UnitBlock {
  int32_t version;     /* 400 */
  uint8_t reserved[3]; /* zero */
  uint8_t kind;        /* 2 */
  RAS1_UnitText sourceFile;
  RAS1_UnitText compileDate; /* "Nov  9 2009" form */
  RAS1_UnitText compileTime; /* "12:03:05" form */
  RAS1_UnitText revision;
  RAS1_UnitText component; /* "*" */
  int32_t zero[2];
  void (*buildInfo)(const struct QZBLD_Record **out); /* qzbld00 */
} RAS1_UnitBlock;

/* One per traced routine. */
typedef struct RAS1_TraceBlock {
  const RAS1_UnitBlock *unit;
  const char *label;
  int32_t labelLength;
  int32_t entryLine; /* the line that the routine's entry event carries */
  int32_t *unitStamp;
  int32_t flags;
  int32_t cachedLevel; /* written by the facility only; 0 at load */
  int32_t cachedStamp; /* written by the facility only; 0 at load */
  int32_t reserved[5];
} RAS1_TraceBlock;

/* Computes the block's current level, stores it and the unit stamp in the
 * block, and returns the level. */
int RAS1_Sync(RAS1_TraceBlock *block);

/* Writes an entry or exit event; kind RAS1_EV_EXIT_VALUE takes one int. */
void RAS1_Event(RAS1_TraceBlock *block, int line, int kind, ...);

/* Writes one formatted record (printf conventions). */
void RAS1_Printf(RAS1_TraceBlock *block, int line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}

static_assert(sizeof(RAS1_UnitBlock) == 104, "unit block layout");
static_assert(offsetof(RAS1_UnitBlock, sourceFile) == 8, "unit block layout");
static_assert(offsetof(RAS1_UnitBlock, zero) == 88, "unit block layout");
static_assert(offsetof(RAS1_UnitBlock, buildInfo) == 96, "unit block layout");
static_assert(sizeof(RAS1_TraceBlock) == 64, "trace block layout");
static_assert(offsetof(RAS1_TraceBlock, labelLength) == 16, "trace block layout");
static_assert(offsetof(RAS1_TraceBlock, entryLine) == 20, "trace block layout");
static_assert(offsetof(RAS1_TraceBlock, unitStamp) == 24, "trace block layout");
static_assert(offsetof(RAS1_TraceBlock, flags) == 32, "trace block layout");
static_assert(offsetof(RAS1_TraceBlock, cachedLevel) == 36, "trace block layout");
static_assert(offsetof(RAS1_TraceBlock, cachedStamp) == 40, "trace block layout");
static_assert(offsetof(RAS1_TraceBlock, reserved) == 44, "trace block layout");
#endif

#endif
