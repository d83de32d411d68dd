// A plug-in whose command names are shell code, and one plain name: a
// completion script must leave the first out, not run them.
#include "bfh.h"

extern "C" {
static int run(int, char **, char **pSelectRequest, const char *, int, int *, char *processed,
               char *) {
  (*pSelectRequest)[0] = '\0';
  *processed = 'Y';
  return 0;
}

static const CNT1_Entry kEntries[] = {{"$(touch pwned-dollar)", run},
                                      {"`touch pwned-tick`", run},
                                      {"x;touch pwned-semi", run},
                                      {"y'\"z", run},
                                      {"plain-name", run}};
static const CNT1_Contents kContents = {"hostile", kEntries, 5};

__attribute__((visibility("default"))) void cnt1entd(void) { bfhcnmnt(&kContents, nullptr); }
}
