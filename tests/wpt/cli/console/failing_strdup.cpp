/*
 * Replaces strdup with a version that counts its calls and, on the call whose count equals the
 * armed number, returns null with ENOMEM instead of a copy.
 */
#include "failing_strdup.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace {
int g_failAt = 0; // 0: disarmed
int g_calls = 0;
} // namespace

namespace testing_support {

void failNthStrdup(int n) {
  g_failAt = n;
  g_calls = 0;
}

void disarmStrdup() { failNthStrdup(0); }

int strdupCalls() { return g_calls; }

} // namespace testing_support

extern "C" char *strdup(const char *s) __THROW {
  // The count is raised first, so it starts at 1 and the disarmed value 0 does not match.
  if (++g_calls == g_failAt) {
    errno = ENOMEM;
    return nullptr;
  }
  const size_t size = strlen(s) + 1;
  char *copy = static_cast<char *>(malloc(size));
  if (copy != nullptr)
    memcpy(copy, s, size);
  return copy;
}
