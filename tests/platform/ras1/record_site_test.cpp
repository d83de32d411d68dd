/*
 * The record sites of wpttrace.h: a traced routine computes the same with
 * tracing on as off (the record calls change none of the values it keeps
 * across them), a formatted record holds what printf makes of its
 * arguments, and a site evaluates its arguments once, and only when it
 * writes.
 */
#include <inttypes.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "facility_fixture.h"
#include "wpttrace.h"

// qzbld00, which the unit block points to, is trace_file_test.cpp's.
WPT_TRACE_UNIT("record_site_test.cpp", "1.0");

namespace {

// The caller knows nothing of a test routine, not even which registers it
// changes (GCC's noipa; clang has no interprocedural register allocation).
#if defined(__clang__)
#define TEST_ROUTINE __attribute__((noinline))
#else
#define TEST_ROUTINE __attribute__((noipa))
#endif

// Many integers (unsigned: they wrap), doubles and a long double, all live
// across every record site, more than the callee-saved registers hold: with
// the sites' calls preserving what they claim to, the compiler keeps some of
// them in caller-saved registers across the calls, and a call that changed
// one would change the result.
TEST_ROUTINE double mixValues(int64_t seed) {
  WPT_TRACE_ENTRY("mixValues");
  const uint64_t s = static_cast<uint64_t>(seed);
  uint64_t a = s * 3 + 1, b = s ^ 0x5a5a, c = s * s, d = s - 77;
  uint64_t e = s << 3, f = s * 11, g = ~s, h = s + 1000003;
  uint64_t i = s * 7 - 5, j = s >> 1, k = s | 0x100, l = s * 13 + 2;
  double x = static_cast<double>(seed) * 0.5, y = static_cast<double>(seed) / 3.0;
  long double z = static_cast<long double>(seed) * 1.25L;
  WPT_TRACE_DETAIL("seed [%" PRId64 "]", seed);
  a += b * c;
  d ^= e + f;
  x += y * 2.0;
  WPT_TRACE_DETAIL("a [%" PRIu64 "] d [%" PRIu64 "] x [%f]", a, d, x);
  g -= h ^ i;
  j += k * l;
  y -= x / 4.0;
  z += static_cast<long double>(y);
  if (seed < 0) {
    WPT_TRACE_ERROR("negative seed [%" PRId64 "]", seed);
    WPT_TRACE_EXIT_VALUE(-1);
    return -1.0;
  }
  const double mixed = static_cast<double>(a + b + c + d + e + f + g + h + i + j + k + l) + x + y +
                       static_cast<double>(z);
  WPT_TRACE_EXIT_VALUE(d % 100000);
  return mixed;
}

// The same, untraced.
TEST_ROUTINE double mixValuesUntraced(int64_t seed) {
  const uint64_t s = static_cast<uint64_t>(seed);
  uint64_t a = s * 3 + 1, b = s ^ 0x5a5a, c = s * s, d = s - 77;
  uint64_t e = s << 3, f = s * 11, g = ~s, h = s + 1000003;
  uint64_t i = s * 7 - 5, j = s >> 1, k = s | 0x100, l = s * 13 + 2;
  double x = static_cast<double>(seed) * 0.5, y = static_cast<double>(seed) / 3.0;
  long double z = static_cast<long double>(seed) * 1.25L;
  a += b * c;
  d ^= e + f;
  x += y * 2.0;
  g -= h ^ i;
  j += k * l;
  y -= x / 4.0;
  z += static_cast<long double>(y);
  if (seed < 0)
    return -1.0;
  return static_cast<double>(a + b + c + d + e + f + g + h + i + j + k + l) + x + y +
         static_cast<double>(z);
}

// Records of every kind of argument the plug-in passes.
TEST_ROUTINE void recordArguments(const char *text, char letter, short small, int number,
                                  unsigned mask, long long big, size_t size, double real,
                                  float single, const void *address) {
  WPT_TRACE_ENTRY("recordArguments");
  char buffer[16];
  snprintf(buffer, sizeof buffer, "buf-%d", number);
  WPT_TRACE_DETAIL("text [%s] letter [%c] small [%hd]", text, letter, small);
  WPT_TRACE_DETAIL("number [%d] mask [%#x] big [%lld] size [%zu]", number, mask, big, size);
  WPT_TRACE_DETAIL("real [%.3f] single [%g] address [%p] buffer [%s]", real, single, address,
                   buffer);
  WPT_TRACE_DETAIL("no arguments, 100%% plain");
  WPT_TRACE_EXIT();
}

int evaluations = 0;

const char *counted(const char *text) {
  ++evaluations;
  return text;
}

TEST_ROUTINE void recordCounted() {
  WPT_TRACE_ENTRY("recordCounted");
  WPT_TRACE_DETAIL("detail [%s]", counted("d"));
  WPT_TRACE_ERROR("error [%s]", counted("e"));
  WPT_TRACE_EXIT_VALUE(evaluations);
}

using RecordSiteTest = ras1_test::FacilityTest;

TEST_F(RecordSiteTest, RoutineComputesTheSameWithTracingOnAsOff) {
  for (const char *settings : {"none", "all", "none", "flow", "detail,error"}) {
    ASSERT_EQ(RAS1_Configure(settings), 0);
    for (int64_t seed : {int64_t{0}, int64_t{1}, int64_t{-3}, int64_t{12345}, int64_t{-987654321},
                         INT64_C(0x123456789)})
      EXPECT_EQ(mixValues(seed), mixValuesUntraced(seed)) << settings << ", seed " << seed;
  }
  std::filesystem::remove(tracePath());
  ASSERT_EQ(RAS1_Reload(), 0);
  ASSERT_EQ(RAS1_Configure("all"), 0);
  mixValues(5);
  const uint64_t d = static_cast<uint64_t>(-72) ^ 95;
  EXPECT_EQ(traceTexts(),
            (std::vector<std::string>{"Entry", "seed [5]",
                                      "a [" + std::to_string(16 + 0x5a5f * 25) + "] d [" +
                                          std::to_string(d) + "] x [5.833333]",
                                      "Exit: " + std::to_string(d % 100000)}))
      << "the detail records carry the values of the moment";
}

TEST_F(RecordSiteTest, FormattedRecordHoldsWhatPrintfMakesOfItsArguments) {
  ASSERT_EQ(RAS1_Configure("detail"), 0);
  const int marker = 0;
  recordArguments("a \"b\"", 'Z', -12, -345, 0xbeef, -9000000000LL, 123456789012345ULL, 2.71828,
                  0.5f, &marker);
  char expected[3][256];
  snprintf(expected[0], sizeof expected[0], "text [%s] letter [%c] small [%hd]", "a \"b\"", 'Z',
           static_cast<short>(-12));
  snprintf(expected[1], sizeof expected[1], "number [%d] mask [%#x] big [%lld] size [%zu]", -345,
           0xbeefu, -9000000000LL, static_cast<size_t>(123456789012345ULL));
  snprintf(expected[2], sizeof expected[2], "real [%.3f] single [%g] address [%p] buffer [%s]",
           2.71828, 0.5, static_cast<const void *>(&marker), "buf--345");
  EXPECT_EQ(traceTexts(), (std::vector<std::string>{expected[0], expected[1], expected[2],
                                                    "no arguments, 100% plain"}));
}

TEST_F(RecordSiteTest, EvaluatesArgumentsOnceAndOnlyWhenItWrites) {
  struct Case {
    const char *settings;
    int evaluations;
    std::vector<std::string> texts;
  } cases[] = {
      {"none", 0, {}},
      {"flow", 0, {"Entry", "Exit: 0"}},
      {"detail", 1, {"detail [d]"}},
      {"error", 1, {"error [e]"}},
      {"all", 2, {"Entry", "detail [d]", "error [e]", "Exit: 2"}},
  };
  for (const Case &c : cases) {
    std::filesystem::remove(tracePath());
    ASSERT_EQ(RAS1_Reload(), 0);
    ASSERT_EQ(RAS1_Configure(c.settings), 0);
    evaluations = 0;
    recordCounted();
    EXPECT_EQ(evaluations, c.evaluations) << c.settings;
    EXPECT_EQ(traceTexts(), c.texts) << c.settings;
  }
}

} // namespace
