/*
 * What tracing costs a routine of the plug-in.
 *
 * Each routine below is written once with the plug-in's trace macros
 * (wpttrace.h) and built twice: with the macros as the plug-in has them,
 * calling libras1.so, and with them compiled out.  The interesting number is
 * a traced routine with tracing off, against its compiled-out twin.
 *
 *   items_*     splits a comma list with strchr, as the plug-in's helpers
 *               do: like every traced routine of the plug-in it calls out,
 *               so both builds keep a stack frame.  The headline pair.
 *   leaf_*      counts the commas itself: compiled out it is a leaf that
 *               needs no frame at all, so the traced build also pays for
 *               the frame its record calls need.
 *   check_only  the leaf with the level taken and no record sites: the cost
 *               of the contract's check alone.
 *   items_traced_flow_detail_on  the traced routine with flow and detail
 *               on, writing to /dev/null: what a traced run costs per call.
 *
 * Every routine starts on its own cache line (see CMakeLists.txt), so that
 * code placement, which moves a routine of this size by a nanosecond,
 * favours neither build.  bench/run prints the differences.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include "ras1_config.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("trace_disabled_bench.cpp", "1.0");

// The plug-in's build-information entry, which the unit block points to.
extern "C" void qzbld00(const QZBLD_Record **out) { *out = nullptr; }

// The routines are called as the plug-in's are, from other files: nothing
// about them is known at the call, not even which registers they change
// (GCC's noipa; clang has no interprocedural register allocation).
#if defined(__clang__)
#define BENCH_ROUTINE __attribute__((noinline))
#else
#define BENCH_ROUTINE __attribute__((noipa))
#endif

#define NO_TRACE_ENTRY(label) static_cast<void>(0)
#define NO_TRACE_DETAIL(...) static_cast<void>(0)
#define NO_TRACE_ERROR(...) static_cast<void>(0)
#define NO_TRACE_EXIT_VALUE(value) static_cast<void>(0)

#define COUNT_COMMAS_BY_STRCHR(list, count)                                                        \
  for (const char *c = strchr((list), ','); c != nullptr; c = strchr(c + 1, ','))                  \
  ++(count)
#define COUNT_COMMAS_BY_HAND(list, count)                                                          \
  for (const char *c = (list); *c != '\0'; ++c)                                                    \
  (count) += *c == ','

// A routine the size of the plug-in's helpers: an entry, a detail record of
// its input, an error record on one path and an exit with its result.
#define DEFINE_COUNT_ITEMS(name, COUNT, ENTRY, DETAIL, ERROR, EXIT_VALUE)                          \
  BENCH_ROUTINE int name(const char *list) {                                                       \
    ENTRY("countItems");                                                                           \
    DETAIL("list [%s]", list);                                                                     \
    if (list == nullptr) {                                                                         \
      ERROR("no list");                                                                            \
      EXIT_VALUE(-1);                                                                              \
      return -1;                                                                                   \
    }                                                                                              \
    int count = 1;                                                                                 \
    COUNT(list, count);                                                                            \
    EXIT_VALUE(count);                                                                             \
    return count;                                                                                  \
  }

#define DEFINE_TRACED(name, COUNT)                                                                 \
  DEFINE_COUNT_ITEMS(name, COUNT, WPT_TRACE_ENTRY, WPT_TRACE_DETAIL, WPT_TRACE_ERROR,              \
                     WPT_TRACE_EXIT_VALUE)
#define DEFINE_UNTRACED(name, COUNT)                                                               \
  DEFINE_COUNT_ITEMS(name, COUNT, NO_TRACE_ENTRY, NO_TRACE_DETAIL, NO_TRACE_ERROR,                 \
                     NO_TRACE_EXIT_VALUE)

DEFINE_TRACED(itemsTraced, COUNT_COMMAS_BY_STRCHR)
DEFINE_UNTRACED(itemsUntraced, COUNT_COMMAS_BY_STRCHR)
DEFINE_TRACED(leafTraced, COUNT_COMMAS_BY_HAND)
DEFINE_UNTRACED(leafUntraced, COUNT_COMMAS_BY_HAND)

// The level taken as WPT_TRACE_ENTRY takes it (the contract's check, with
// the unit's stamp read from its variable), and nothing traced.
BENCH_ROUTINE int checkOnly(const char *list) {
  static RAS1_TraceBlock block = {&RAS1__CUB_,        "checkOnly", 9, __LINE__,       &RAS1__INIT_,
                                  RAS1_FLAGS_DEFAULT, 0,           0, {0, 0, 0, 0, 0}};
  const int level =
      wpt::trace_detail::level(&block, __atomic_load_n(&RAS1__INIT_, __ATOMIC_RELAXED));
  // Keeps the level without the memory clobber of DoNotOptimize, which
  // would make the loop below reload what it holds.
  __asm__ volatile("" ::"r"(level));
  if (list == nullptr)
    return -1;
  int count = 1;
  COUNT_COMMAS_BY_HAND(list, count);
  return count;
}

namespace {

const char kProducts[] = "HW,RJ,PV";

template <int (*Routine)(const char *)> void callRoutine(benchmark::State &state) {
  RAS1_Configure("none");
  const char *list = kProducts;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list);
    int count = Routine(list);
    benchmark::DoNotOptimize(count);
  }
}

void tracedWithFlowAndDetailOn(benchmark::State &state) {
  setenv("RAS1_TRACE_FILE", "/dev/null", 1);
  RAS1_Reload();
  RAS1_Configure("flow,detail");
  const char *list = kProducts;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list);
    int count = itemsTraced(list);
    benchmark::DoNotOptimize(count);
  }
  RAS1_Configure("none");
}

} // namespace

BENCHMARK_TEMPLATE(callRoutine, itemsUntraced)->Name("items_compiled_out");
BENCHMARK_TEMPLATE(callRoutine, itemsTraced)->Name("items_traced_tracing_off");
BENCHMARK_TEMPLATE(callRoutine, leafUntraced)->Name("leaf_compiled_out");
BENCHMARK_TEMPLATE(callRoutine, leafTraced)->Name("leaf_traced_tracing_off");
BENCHMARK_TEMPLATE(callRoutine, checkOnly)->Name("check_only");
BENCHMARK(tracedWithFlowAndDetailOn)->Name("items_traced_flow_detail_on");

BENCHMARK_MAIN();
