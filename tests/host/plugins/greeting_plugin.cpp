// A plug-in with one command, "greet", that finishes at once; it has no
// help entry, so the host declares nothing for it.
#include "bfh.h"

extern "C" {
// Its result is the number of words it got after its name, so that a test
// can tell what the host handed on.
static int greet(int argc, char **, char **pSelectRequest, const char *, int, int *,
                 char *processed, char *) {
  (*pSelectRequest)[0] = '\0';
  *processed = 'Y';
  return argc - 2;
}

static const CNT1_Entry kEntries[] = {{"greet", greet}};
static const CNT1_Contents kContents = {"greeting", kEntries, 1};

__attribute__((visibility("default"))) void cnt1entd(void) { bfhcnmnt(&kContents, nullptr); }
}
