/*
 * A replacement of the global array allocator (the one the string class
 * draws its buffers from) that can be told to fail its next allocation, to
 * show what an operation does when memory runs out.
 */
#ifndef TESTS_WPT_FAILING_ALLOCATOR_H
#define TESTS_WPT_FAILING_ALLOCATOR_H

namespace failing_allocator {

// The next operator new[] throws std::bad_alloc instead of allocating.
void failNextArrayAllocation();
// Whether that failure is still due (no array allocation happened since).
bool failurePending();
// Calls off a failure that is still due.
void cancelFailure();

} // namespace failing_allocator

#endif
