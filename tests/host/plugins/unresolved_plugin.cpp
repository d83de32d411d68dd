// A plug-in that needs a routine nobody defines, so it cannot be loaded.
extern "C" int routineThatNobodyDefines(void);

extern "C" __attribute__((visibility("default"))) void cnt1entd(void) {
  (void)routineThatNobodyDefines();
}
