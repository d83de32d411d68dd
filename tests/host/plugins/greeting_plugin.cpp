// A plug-in with one command, "greet", that finishes at once.
#include "bfh.h"

extern "C" {
static int greet(int, char **, char **pSelectRequest, const char *, int, int *, char *processed,
                 char *) {
  (*pSelectRequest)[0] = '\0';
  *processed = 'Y';
  return 0;
}

static const CNT1_Entry kEntries[] = {{"greet", greet}};
static const CNT1_Contents kContents = {"greeting", kEntries, 1};

__attribute__((visibility("default"))) void cnt1entd(void) { bfhcnmnt(&kContents, nullptr); }
}
