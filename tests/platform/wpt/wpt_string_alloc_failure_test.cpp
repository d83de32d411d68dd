/*
 * When memory runs out an operation throws std::bad_alloc and leaves the
 * string as it was.
 */
#include "failing_allocator.h"
#include "string_invariant.h"
#include "wpt_string.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <string>

using WPT::String;

namespace {

// The name also becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct Operation {
  const char *name;
  std::function<void(String &)> run;
};

void PrintTo(const Operation &op, std::ostream *os) { *os << op.name; }

class StringOutOfMemory : public ::testing::TestWithParam<Operation> {
protected:
  // The flag is global: a failure left pending would strike an array allocation in a later test.
  void TearDown() override { failing_allocator::cancelFailure(); }
};

TEST_P(StringOutOfMemory, ThrowsAndLeavesTheStringUnchanged) {
  String s("original text");
  const Operation &op = GetParam();
  EXPECT_THROW(
      {
        failing_allocator::failNextArrayAllocation();
        op.run(s);
      },
      std::bad_alloc)
      << op.name;
  // Shows that the operation really reached the array allocator and used up the failure.
  EXPECT_FALSE(failing_allocator::failurePending()) << op.name;
  // Must come before hasText, which calls c_str(); the CStr case shows that this call allocates
  // too.
  failing_allocator::cancelFailure();
  EXPECT_TRUE(hasText(s, "original text")) << op.name;
}

// Built during static initialization, before any failure is armed. The lambdas can use it without
// capturing it.
const String other("other");

INSTANTIATE_TEST_SUITE_P(
    Operations, StringOutOfMemory,
    ::testing::Values(Operation{"Assign", [](String &s) { s.assign("replacement"); }},
                      Operation{"CopyAssign", [](String &s) { s = other; }},
                      Operation{"Append", [](String &s) { s.append(other); }},
                      Operation{"AppendItself", [](String &s) { s.append(s); }},
                      Operation{"CopyConstruct", [](String &s) { String copy(s); }},
                      Operation{"Substr", [](String &s) { (void)s.substr(1, 4); }},
                      Operation{"CStr", [](String &s) { (void)s.c_str(); }}),
    [](const ::testing::TestParamInfo<Operation> &pinfo) { return std::string(pinfo.param.name); });

TEST(StringOutOfMemoryConstruction, DefaultConstructionNeedsNoMemory) {
  failing_allocator::failNextArrayAllocation();
  EXPECT_NO_THROW({
    String empty;
    EXPECT_EQ(empty.length(), 0u);
  });
  // The failure is still due, which proves that no array allocation took place; the absence of an
  // exception alone would not.
  EXPECT_TRUE(failing_allocator::failurePending());
  failing_allocator::cancelFailure();
}

TEST(StringOutOfMemoryConstruction, ConstructionFromTextThrows) {
  failing_allocator::failNextArrayAllocation();
  EXPECT_THROW(String("text"), std::bad_alloc);
  failing_allocator::cancelFailure();
}

} // namespace
