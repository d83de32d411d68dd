// A strdup that fails on demand, defined in one test executable so that the
// plug-in under test resolves its copies here.  Disarmed it copies as the C
// library does, with malloc, so the plug-in's free stays right (also under
// the sanitizers, whose malloc it then uses).
#ifndef TESTS_CLI_CONSOLE_FAILING_STRDUP_H
#define TESTS_CLI_CONSOLE_FAILING_STRDUP_H

namespace testing_support {

// The nth strdup from now (1 for the next) returns null with ENOMEM; the
// ones before and after it succeed.
void failNthStrdup(int n);
// Every strdup succeeds again.
void disarmStrdup();
// strdup calls since the last arming or disarming.
int strdupCalls();

} // namespace testing_support

#endif
