/*
 * General support library: registration of command modules.
 *
 * A command module hands its contents record to bfhcnmnt once it is loaded.
 * The record and the entry list it points to must live as long as the module
 * (they are kept by address, not copied).  The layouts are fixed byte by byte
 * (64-bit pointers, little-endian integers).
 */
#ifndef CONTRACTS_BFH_H
#define CONTRACTS_BFH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CNT1_MODULE_NAME_SIZE 256
#define CNT1_COMMAND_NAME_SIZE 40

/* The command entry: one step of the request cycle per call. */
typedef int (*CNT1_CommandEntry)(int argc, char **argv, char **pSelectRequest,
                                 const char *soapResponse, int statusCode, int *requestCount,
                                 char *processed, char *sendSoapReq);

typedef struct CNT1_Entry {
  char commandName[CNT1_COMMAND_NAME_SIZE]; /* NUL-padded */
  CNT1_CommandEntry routine;
} CNT1_Entry;

typedef struct CNT1_Contents {
  char moduleName[CNT1_MODULE_NAME_SIZE]; /* NUL-padded */
  const CNT1_Entry *entries;
  uint64_t entryCount;
} CNT1_Contents;

/* Registers a module's contents.  reserved must be null.  Returns 0; 1 when
 * the record is malformed (null, unterminated names); a record registered
 * twice is kept once; -1 when there is no memory to keep it (nothing
 * registered). */
int bfhcnmnt(const CNT1_Contents *contents, void *reserved);

/* A symbol of the support library whose address every module keeps. */
extern const char bfhcnt1h[];

#ifdef __cplusplus
}
static_assert(sizeof(CNT1_Entry) == 48, "entry layout");
static_assert(offsetof(CNT1_Entry, routine) == 40, "entry layout");
static_assert(sizeof(CNT1_Contents) == 272, "contents layout");
static_assert(offsetof(CNT1_Contents, entries) == 256, "contents layout");
static_assert(offsetof(CNT1_Contents, entryCount) == 264, "contents layout");
#endif

#endif
