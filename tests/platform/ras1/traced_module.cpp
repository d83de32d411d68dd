/*
 * A plug-in with one traced routine, loaded and unloaded by the tests to
 * show that the facility stops writing the stamps of an unloaded object.
 */
#include "wpttrace.h"

WPT_TRACE_UNIT("traced_module.cpp", "1.0");

extern "C" void qzbld00(const QZBLD_Record **out) { *out = nullptr; }

// The level the routine runs at.
extern "C" int tracedModuleLevel() {
  WPT_TRACE_ENTRY("tracedModuleLevel");
  WPT_TRACE_EXIT_VALUE(wpt_trace_level);
  return wpt_trace_level;
}
