// getCmdLineArgs when its value array cannot be allocated: the option looks
// absent (count 0, values argument untouched), and nothing crashes.
//
// The allocation is made to fail for real, in a child process: under the
// address sanitizer by its allocation size limit (set below for this
// executable only), otherwise by an address-space limit just above what
// the child already uses.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "wptcliutil.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((used)) const char *__asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=1";
}
#endif

namespace {

// Entries enough that the value array takes about 2 MiB.
const size_t kEntries = 256 * 1024;

// Limits the address space to what is in use plus one MiB.
void limitAddressSpace() {
#if !defined(__SANITIZE_ADDRESS__)
  FILE *statm = fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm == nullptr || fscanf(statm, "%lu", &pages) != 1)
    _exit(3);
  fclose(statm);
  const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (1u << 20);
  const struct rlimit rl = {limit, limit};
  if (setrlimit(RLIMIT_AS, &rl) != 0)
    _exit(3);
#endif
}

// Exits 0 when the lookup behaved as if the option were absent, 1 when it
// handed something over, 2 when the allocation did not fail after all, 3
// when the test could not be set up.
void lookUpWithoutMemory() {
  // The line lives outside the allocator, so its size is not limited.
  void *block = mmap(nullptr, kEntries * sizeof(char *), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED)
    _exit(3);
  char **argv = static_cast<char **>(block);
  static char program[] = "p", command[] = "c", option[] = "-n", value[] = "v";
  argv[0] = program;
  argv[1] = command;
  argv[2] = option;
  for (size_t i = 3; i < kEntries; ++i)
    argv[i] = value;
  char *names[] = {option};
  limitAddressSpace();

  char *marker = nullptr;
  char **values = &marker;
  int count = 99;
  getCmdLineArgs(static_cast<int>(kEntries), argv, names, 1, &values, &count);
  if (count == 0 && values == &marker)
    _exit(0);
  _exit(values != &marker && count == static_cast<int>(kEntries - 3) ? 2 : 1);
}

TEST(OptionLookupNoMemoryTest, LooksLikeAnAbsentOption) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(lookUpWithoutMemory(), testing::ExitedWithCode(0), "");
}

// The same limit leaves room for an ordinary lookup, so the test above
// fails for the reason it names.
void smallLookUpUnderTheLimit() {
  limitAddressSpace();
  static char p[] = "p", c[] = "c", n[] = "-n", v[] = "v";
  char *argv[] = {p, c, n, v, nullptr};
  char *names[] = {n};
  char **values = nullptr;
  int count = 0;
  getCmdLineArgs(4, argv, names, 1, &values, &count);
  _exit(count == 1 && values != nullptr && values[0] == v ? 0 : 1);
}

TEST(OptionLookupNoMemoryTest, SmallLookupStillWorksUnderTheSameLimit) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(smallLookUpUnderTheLimit(), testing::ExitedWithCode(0), "");
}

} // namespace
