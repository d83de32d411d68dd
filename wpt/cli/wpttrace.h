/*
 * The plug-in's side of the trace facility.
 *
 * WPT_TRACE_UNIT defines a source file's unit block and unit stamp.
 * WPT_TRACE_ENTRY opens a traced routine: it defines the routine's static
 * trace block with the line it stands on as the entry line, takes the level
 * once (the cached level while the block's stamp matches the unit's, else
 * RAS1_Sync), and writes the entry event when the flow bit is set.  That
 * level governs every record of the call.  The exit macros write the exit
 * event only when the entry event was written.
 *
 * Records are written from the routine's own frame with its block and level.
 * A helper that writes records on a routine's behalf (the missing-record
 * guard, the builders' shared tail) is handed the routine's TraceScope
 * (WPT_TRACE_SCOPE) and writes through WPT_TRACE_SCOPE_DETAIL and
 * WPT_TRACE_SCOPE_ERROR, with the same cost as the routine's own sites.
 *
 * With tracing off the cost of a routine is one compare of two stamps and a
 * bit test per record site.  To keep it at that, the facility is never
 * called the ordinary way from a traced routine (see trace_detail below):
 * an ordinary call clobbers the caller-saved registers, so a routine with
 * record sites would keep its arguments, its block's address and its level
 * in callee-saved registers across them and save and restore those on every
 * call, tracing on or off.
 */
#ifndef WPT_CLI_WPTTRACE_H
#define WPT_CLI_WPTTRACE_H

#include <stdint.h>

#include <tuple>
#include <type_traits>
#include <utility>

#include "ras1.h"
#include "wptbldinfo.h"

/*
 * How a record site reaches the facility.
 *
 * Each record site has a constant Site: the function that makes the call to
 * the facility, the routine's trace block and the site's line.  A site calls
 * it through callPreserving with one word of payload (an event's value, or
 * the address of a record's arguments on the caller's stack), and gets back
 * the word the function returns.
 *
 * On x86-64 callPreserving is an asm statement that calls
 * wpt_trace_preserving_call, which saves every general register the ABI lets
 * a callee clobber, aligns the stack and calls the site's function.  The asm
 * names what it does change: rdx (the result), the flags, memory (the
 * facility writes unit stamps), and the vector and x87 registers, which a
 * caller never keeps across a call anyway.  So the compiler keeps the
 * routine's values where they are and the record sites cost the disabled
 * path nothing but their bit tests.  The asm steps over the 128-byte red
 * zone below the stack pointer, which a leaf routine may be using, and the
 * call's unwind information accounts for that, so debuggers and profilers
 * unwind through a record call.  The site functions are noexcept: no
 * exception leaves the facility through the asm.
 *
 * Elsewhere (or with WPT_TRACE_ORDINARY_CALLS defined) the site function is
 * called the ordinary way.
 */
#if defined(__x86_64__) && !defined(WPT_TRACE_ORDINARY_CALLS) && !defined(__APX_F__)
#define WPT_TRACE_PRESERVING_CALLS 1
// Called with rsp 128 bytes below the caller's: rax holds the Site, rdx the
// payload; returns the site function's result in rdx and changes no other
// general register.  The unwind rules give the caller's stack pointer
// (before it stepped over the red zone) as the frame's address.
__asm__(".pushsection .text.wpt_trace_preserving_call,\"axG\",@progbits,"
        "wpt_trace_preserving_call,comdat\n"
        "\t.p2align 4\n"
        "\t.weak wpt_trace_preserving_call\n"
        "\t.hidden wpt_trace_preserving_call\n"
        "\t.type wpt_trace_preserving_call, @function\n"
        "wpt_trace_preserving_call:\n"
        "\t.cfi_startproc\n"
        "\t.cfi_def_cfa %rsp, 136\n"
        "\t.cfi_offset %rip, -136\n"
        "\tpushq %rbp\n"
        "\t.cfi_adjust_cfa_offset 8\n"
        "\t.cfi_offset %rbp, -144\n"
        "\tmovq %rsp, %rbp\n"
        "\t.cfi_def_cfa_register %rbp\n"
        "\tpushq %rax\n"
        "\tpushq %rcx\n"
        "\tpushq %rdx\n"
        "\tpushq %rsi\n"
        "\tpushq %rdi\n"
        "\tpushq %r8\n"
        "\tpushq %r9\n"
        "\tpushq %r10\n"
        "\tpushq %r11\n"
        "\tandq $-16, %rsp\n"
        "\tmovq %rax, %rdi\n"
        "\tmovq %rdx, %rsi\n"
        "\tcallq *(%rax)\n"
        "\tmovq %rax, -24(%rbp)\n"
        "\tleaq -72(%rbp), %rsp\n"
        "\tpopq %r11\n"
        "\tpopq %r10\n"
        "\tpopq %r9\n"
        "\tpopq %r8\n"
        "\tpopq %rdi\n"
        "\tpopq %rsi\n"
        "\tpopq %rdx\n"
        "\tpopq %rcx\n"
        "\tpopq %rax\n"
        "\tpopq %rbp\n"
        "\t.cfi_def_cfa %rsp, 136\n"
        "\t.cfi_restore %rbp\n"
        "\tret\n"
        "\t.cfi_endproc\n"
        "\t.size wpt_trace_preserving_call, .-wpt_trace_preserving_call\n"
        "\t.popsection\n");
#ifdef __AVX512F__
#define WPT_TRACE_CLOBBERS_AVX512_                                                                 \
  , "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25",      \
      "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31", "k0", "k1", "k2", "k3", "k4", "k5",    \
      "k6", "k7"
#else
#define WPT_TRACE_CLOBBERS_AVX512_
#endif
#endif

// Nothing of trace_detail leaves the object that includes this header.
#pragma GCC visibility push(hidden)
namespace wpt {
namespace trace_detail {

struct Site {
  intptr_t (*call)(const Site *site, intptr_t payload) noexcept;
  RAS1_TraceBlock *block;
  int line;
};

__attribute__((always_inline)) inline intptr_t callPreserving(const Site *site, intptr_t payload) {
#ifdef WPT_TRACE_PRESERVING_CALLS
  __asm__ volatile("leaq -128(%%rsp), %%rsp\n\t"
                   "call wpt_trace_preserving_call\n\t"
                   "leaq 128(%%rsp), %%rsp"
                   : "+d"(payload)
                   : "a"(site)
                   : "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7",
                     "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "st",
                     "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)",
                     "st(7)" WPT_TRACE_CLOBBERS_AVX512_);
  return payload;
#else
  return site->call(site, payload);
#endif
}

// Whether the level has one of Bits: one test and branch on the level itself
// at each site.  (Written as a plain test, the compiler keeps one masked
// copy of the level per bit, which costs a register and moves.)
template <int Bits> __attribute__((always_inline)) inline bool has(int level) {
#ifdef WPT_TRACE_PRESERVING_CALLS
  if constexpr (Bits >= 0 && Bits <= 0xff)
    __asm__ goto("testb %0, %b1\n\tjnz %l2" : : "i"(Bits), "q"(level) : "cc" : yes);
  else
    __asm__ goto("testl %0, %1\n\tjnz %l2" : : "i"(Bits), "r"(level) : "cc" : yes);
  return false;
yes:
  return true;
#else
  return __builtin_expect((level & Bits) != 0, 0);
#endif
}

// The site functions: each makes one call to the facility.

__attribute__((cold, noinline)) inline intptr_t sync(const Site *, intptr_t block) noexcept {
  return RAS1_Sync(reinterpret_cast<RAS1_TraceBlock *>(block));
}

inline constexpr Site kSync = {&sync, nullptr, 0};

__attribute__((cold, noinline)) inline intptr_t writeEntry(const Site *site, intptr_t) noexcept {
  RAS1_Event(site->block, site->line, RAS1_EV_ENTRY);
  return 0;
}

__attribute__((cold, noinline)) inline intptr_t writeExitValue(const Site *site,
                                                               intptr_t value) noexcept {
  RAS1_Event(site->block, site->line, RAS1_EV_EXIT_VALUE, static_cast<int>(value));
  return 0;
}

__attribute__((cold, noinline)) inline intptr_t writeExit(const Site *site, intptr_t) noexcept {
  RAS1_Event(site->block, site->line, RAS1_EV_EXIT);
  return 0;
}

// A formatted record's format and arguments, as the site evaluated them.
template <class... Args> struct Record {
  const char *format;
  std::tuple<Args...> args;

  __attribute__((cold, noinline)) static intptr_t write(const Site *site,
                                                        intptr_t payload) noexcept {
    const Record &record = *reinterpret_cast<const Record *>(payload);
    std::apply(
        [&](const Args &...values) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
          RAS1_Printf(site->block, site->line, record.format, values...);
#pragma GCC diagnostic pop
        },
        record.args);
    return 0;
  }
};

template <class... Args>
__attribute__((always_inline)) inline Record<std::decay_t<Args>...> record(const char *format,
                                                                           Args &&...args) {
  return {format, {std::forward<Args>(args)...}};
}

// A record site in a helper that writes on behalf of a traced routine: the
// site names no block of its own, and its payload is a Scoped that carries
// the routine's block and the record's own payload.  Write then runs as if
// the site were the routine's, at the helper's line.
struct Scoped {
  RAS1_TraceBlock *block;
  intptr_t payload;
};

template <intptr_t (*Write)(const Site *, intptr_t) noexcept>
__attribute__((cold, noinline)) intptr_t writeScoped(const Site *site, intptr_t payload) noexcept {
  const Scoped &scoped = *reinterpret_cast<const Scoped *>(payload);
  const Site own = {Write, scoped.block, site->line};
  return Write(&own, scoped.payload);
}

// The level as traceLevel takes it, with the unit's stamp read by the
// caller.  The cached stamp is read before the cached level, which the
// facility stores first.
__attribute__((always_inline)) inline int level(RAS1_TraceBlock *block, int32_t unitStamp) {
  if (__builtin_expect(__atomic_load_n(&block->cachedStamp, __ATOMIC_ACQUIRE) == unitStamp, 1))
    return __atomic_load_n(&block->cachedLevel, __ATOMIC_RELAXED);
  return static_cast<int>(callPreserving(&kSync, reinterpret_cast<intptr_t>(block)));
}

} // namespace trace_detail
} // namespace wpt
#pragma GCC visibility pop

namespace wpt {

// A traced routine's block and the level its entry took, handed to the
// helpers that write records on its behalf (a guard, a shared tail), so that
// their records belong to the routine's call and obey the level it took
// once.  Two words passed in registers: building one costs the routine
// nothing but the arguments of a call it makes anyway, tracing on or off.
struct TraceScope {
  RAS1_TraceBlock *block;
  int level;
};

// The level of the block's routine: the cached level while the block's stamp
// matches its unit's, else RAS1_Sync's.
__attribute__((always_inline)) inline int traceLevel(RAS1_TraceBlock *block) {
  return trace_detail::level(block, __atomic_load_n(block->unitStamp, __ATOMIC_RELAXED));
}
} // namespace wpt

#define WPT_TRACE_UNIT(file, revision)                                                             \
  static const RAS1_UnitBlock RAS1__CUB_ = {400,                                                   \
                                            {0, 0, 0},                                             \
                                            2,                                                     \
                                            {file, sizeof(file) - 1},                              \
                                            {__DATE__, sizeof(__DATE__) - 1},                      \
                                            {__TIME__, sizeof(__TIME__) - 1},                      \
                                            {revision, sizeof(revision) - 1},                      \
                                            {"*", 1},                                              \
                                            {0, 0},                                                \
                                            qzbld00};                                              \
  static int32_t RAS1__INIT_ = 1

// One record site: calls function with the block and this line when the
// level has one of bits.
#define WPT_TRACE_SITE_(bits, function, payload)                                                   \
  do {                                                                                             \
    if (wpt::trace_detail::has<(bits)>(wpt_trace_level)) {                                         \
      static constexpr wpt::trace_detail::Site wpt_trace_site = {function, &wpt_trace_block,       \
                                                                 __LINE__};                        \
      wpt::trace_detail::callPreserving(&wpt_trace_site, payload);                                 \
    }                                                                                              \
  } while (0)

#define WPT_TRACE_ENTRY_FLAGS(label, blockFlags)                                                   \
  static RAS1_TraceBlock wpt_trace_block = {                                                       \
      &RAS1__CUB_, label, sizeof(label) - 1, __LINE__, &RAS1__INIT_, blockFlags,                   \
      0,           0,     {0, 0, 0, 0, 0}};                                                        \
  const int wpt_trace_level =                                                                      \
      wpt::trace_detail::level(&wpt_trace_block, __atomic_load_n(&RAS1__INIT_, __ATOMIC_RELAXED)); \
  WPT_TRACE_SITE_(RAS1_FLOW, &wpt::trace_detail::writeEntry, 0)

#define WPT_TRACE_ENTRY(label) WPT_TRACE_ENTRY_FLAGS(label, RAS1_FLAGS_DEFAULT)

#define WPT_TRACE_EXIT_VALUE(value)                                                                \
  WPT_TRACE_SITE_(RAS1_FLOW, &wpt::trace_detail::writeExitValue, static_cast<int>(value))

#define WPT_TRACE_EXIT() WPT_TRACE_SITE_(RAS1_FLOW, &wpt::trace_detail::writeExit, 0)

// A formatted record: the arguments are evaluated at the site, when the
// level has the bit, and copied to the caller's stack for the call.  The
// call that is never made lets the compiler check them against the format.
#define WPT_TRACE_PRINTF_(bit, ...)                                                                \
  do {                                                                                             \
    if (wpt::trace_detail::has<(bit)>(wpt_trace_level)) {                                          \
      using wpt_trace_record = decltype(wpt::trace_detail::record(__VA_ARGS__));                   \
      static constexpr wpt::trace_detail::Site wpt_trace_site = {&wpt_trace_record::write,         \
                                                                 &wpt_trace_block, __LINE__};      \
      const wpt_trace_record wpt_trace_arguments = wpt::trace_detail::record(__VA_ARGS__);         \
      wpt::trace_detail::callPreserving(&wpt_trace_site,                                           \
                                        reinterpret_cast<intptr_t>(&wpt_trace_arguments));         \
    } else if (false) {                                                                            \
      RAS1_Printf(&wpt_trace_block, __LINE__, __VA_ARGS__);                                        \
    }                                                                                              \
  } while (0)

// The scope of the routine that stands at this point, for its helpers.
#define WPT_TRACE_SCOPE (wpt::TraceScope{&wpt_trace_block, wpt_trace_level})

// A formatted record that a helper writes through the scope it was handed:
// the routine's block and level, the helper's line.
#define WPT_TRACE_SCOPE_PRINTF_(scope, bit, ...)                                                   \
  do {                                                                                             \
    const wpt::TraceScope &wpt_trace_scope = (scope);                                              \
    if (wpt::trace_detail::has<(bit)>(wpt_trace_scope.level)) {                                    \
      using wpt_trace_record = decltype(wpt::trace_detail::record(__VA_ARGS__));                   \
      static constexpr wpt::trace_detail::Site wpt_trace_site = {                                  \
          &wpt::trace_detail::writeScoped<&wpt_trace_record::write>, nullptr, __LINE__};           \
      const wpt_trace_record wpt_trace_arguments = wpt::trace_detail::record(__VA_ARGS__);         \
      const wpt::trace_detail::Scoped wpt_trace_scoped = {                                         \
          wpt_trace_scope.block, reinterpret_cast<intptr_t>(&wpt_trace_arguments)};                \
      wpt::trace_detail::callPreserving(&wpt_trace_site,                                           \
                                        reinterpret_cast<intptr_t>(&wpt_trace_scoped));            \
    } else if (false) {                                                                            \
      RAS1_Printf(wpt_trace_scope.block, __LINE__, __VA_ARGS__);                                   \
    }                                                                                              \
  } while (0)

#define WPT_TRACE_SCOPE_DETAIL(scope, ...) WPT_TRACE_SCOPE_PRINTF_(scope, RAS1_DETAIL, __VA_ARGS__)

#define WPT_TRACE_SCOPE_ERROR(scope, ...) WPT_TRACE_SCOPE_PRINTF_(scope, RAS1_ERROR, __VA_ARGS__)

#define WPT_TRACE_DETAIL(...) WPT_TRACE_PRINTF_(RAS1_DETAIL, __VA_ARGS__)

#define WPT_TRACE_ERROR(...) WPT_TRACE_PRINTF_(RAS1_ERROR, __VA_ARGS__)

#endif
