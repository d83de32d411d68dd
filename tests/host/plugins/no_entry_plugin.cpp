// A library in a plug-in directory that is no plug-in: it has no cnt1entd.
extern "C" __attribute__((visibility("default"))) int noEntryPluginValue(void) { return 7; }
