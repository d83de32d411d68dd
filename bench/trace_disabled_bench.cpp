/*
 * What tracing costs a routine of the plug-in.
 *
 * One small routine, written once with the plug-in's trace macros
 * (wpttrace.h), is built twice: with the macros as the plug-in has them,
 * calling libras1.so, and with them compiled out.  The interesting number is
 * the traced routine with tracing off, whose trace work is the cached level
 * check and a bit test per record site; the compiled-out routine is the
 * floor.  The routine with flow and detail on, writing to /dev/null, shows
 * what a traced run costs per call.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "ras1_config.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("trace_disabled_bench.cpp", "1.0");

// The plug-in's build-information entry, which the unit block points to.
extern "C" void qzbld00(const QZBLD_Record **out) { *out = nullptr; }

#define NO_TRACE_ENTRY(label) static_cast<void>(0)
#define NO_TRACE_DETAIL(...) static_cast<void>(0)
#define NO_TRACE_ERROR(...) static_cast<void>(0)
#define NO_TRACE_EXIT_VALUE(value) static_cast<void>(0)

// A routine the size of the plug-in's helpers: an entry, a detail record of
// its input, an error record on one path and an exit with its result.
#define DEFINE_COUNT_SEPARATORS(name, ENTRY, DETAIL, ERROR, EXIT_VALUE)                            \
  __attribute__((noinline)) int name(const char *list) {                                           \
    ENTRY("countSeparators");                                                                      \
    DETAIL("list [%s]", list);                                                                     \
    if (list == nullptr) {                                                                         \
      ERROR("no list");                                                                            \
      EXIT_VALUE(-1);                                                                              \
      return -1;                                                                                   \
    }                                                                                              \
    int count = 0;                                                                                 \
    for (const char *c = list; *c != '\0'; ++c)                                                    \
      count += *c == ',';                                                                          \
    EXIT_VALUE(count);                                                                             \
    return count;                                                                                  \
  }

DEFINE_COUNT_SEPARATORS(countSeparatorsTraced, WPT_TRACE_ENTRY, WPT_TRACE_DETAIL, WPT_TRACE_ERROR,
                        WPT_TRACE_EXIT_VALUE)
DEFINE_COUNT_SEPARATORS(countSeparatorsUntraced, NO_TRACE_ENTRY, NO_TRACE_DETAIL, NO_TRACE_ERROR,
                        NO_TRACE_EXIT_VALUE)

namespace {

const char kProducts[] = "HW,RJ,PV";

template <int (*Routine)(const char *)> void callRoutine(benchmark::State &state) {
  const char *list = kProducts;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list);
    int count = Routine(list);
    benchmark::DoNotOptimize(count);
  }
}

void BM_TracedRoutine_TracingOff(benchmark::State &state) {
  RAS1_Configure("none");
  callRoutine<countSeparatorsTraced>(state);
}

void BM_UntracedRoutine(benchmark::State &state) { callRoutine<countSeparatorsUntraced>(state); }

void BM_TracedRoutine_FlowAndDetailOn(benchmark::State &state) {
  setenv("RAS1_TRACE_FILE", "/dev/null", 1);
  RAS1_Reload();
  RAS1_Configure("flow,detail");
  callRoutine<countSeparatorsTraced>(state);
  RAS1_Configure("none");
}

} // namespace

BENCHMARK(BM_UntracedRoutine);
BENCHMARK(BM_TracedRoutine_TracingOff);
BENCHMARK(BM_TracedRoutine_FlowAndDetailOn);

BENCHMARK_MAIN();
