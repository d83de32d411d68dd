// WPT::Array: sizes and capacities, exact growth, the index checks and
// their report, and what happens to the elements (counted).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "counted.h"
#include "wpt/wptarryi.h"
#include "wpt_string.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using WPT::Array;
using WPT::IndexOutOfBoundsException;
using WPT::String;

// Storage for the static counters of Counted, which the CountedArrayTest cases below read and
// reset. A constructionsLeft of -1 sets no limit; the failed allocation test lowers it to make a
// construction throw.
Counts Counted::counts;
std::vector<Counted::Assignment> Counted::assignments;
int Counted::constructionsLeft = -1;
int Counted::live = 0;
int Counted::copiesEver = 0;

namespace {

// Added to a small size, this wraps around in unsigned arithmetic, which the range tests below
// rely on.
const unsigned kMax = std::numeric_limits<unsigned>::max();

// The std::string is built within the same expression, while the temporary that c_str() returns
// still holds the characters.
std::string text(const String &s) { return s.c_str().get(); }

// Stops at getSize(), so slots that exist beyond the size do not show up; tests call grow() to
// make those visible.
std::vector<std::string> contents(const Array<String> &array) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < array.getSize(); ++i)
    out.push_back(text(array[i]));
  return out;
}

// Appends one value at a time to a default array, so up to eight values leave the capacity at 8
// and each further one raises it by one.
Array<String> arrayOf(std::initializer_list<const char *> values) {
  Array<String> array;
  for (const char *v : values)
    array.append(String(v));
  return array;
}

// The data pointer must be non-null even for an empty array, since an array holds storage from its
// construction on.
void expectInvariants(const Array<String> &array) {
  EXPECT_LE(array.getSize(), array.getCapacity());
  EXPECT_NE(array.getData(), nullptr);
}

// Sizes, capacities and contents

struct ShapeCase {
  // One way of building an array and the state it must end in. build is a function so that the
  // array operations run inside the test body, not while the cases are being registered.
  const char *name;
  std::function<Array<String>()> build;
  std::vector<std::string> expected;
  unsigned capacity;
};

// googletest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const ShapeCase &c, std::ostream *os) { *os << c.name; }

class ArrayShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(ArrayShapeTest, EndsWithTheseElementsAndCapacity) {
  const Array<String> array = GetParam().build();
  expectInvariants(array);
  EXPECT_EQ(contents(array), GetParam().expected);
  EXPECT_EQ(array.getCapacity(), GetParam().capacity);
}

// The expected capacities follow a few rules: a default array has 8 slots, a sized one its size
// plus 10 (0 gives 10, 3 gives 13), and growth goes to exactly the size needed. The lambda at the
// end turns each name into a test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayShapeTest,
    testing::Values(
        // Construction.
        ShapeCase{"default", [] { return Array<String>(); }, {}, 8},
        ShapeCase{"sized_0", [] { return Array<String>(0); }, {}, 10},
        ShapeCase{"sized_3", [] { return Array<String>(3); }, {"", "", ""}, 13},
        // Exact growth.
        ShapeCase{"eight_appended",
                  [] {
                    return arrayOf({"1", "2", "3", "4", "5", "6", "7", "8"});
                  },
                  {"1", "2", "3", "4", "5", "6", "7", "8"},
                  8},
        ShapeCase{"range_of_5_onto_full_8",
                  [] {
                    Array<String> a = arrayOf({"1", "2", "3", "4", "5", "6", "7", "8"});
                    const String more[] = {"9", "10", "11", "12", "13"};
                    // The range is added with a single growth to 8 + 5 = 13.
                    a.append(more, 5);
                    return a;
                  },
                  {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"},
                  13},
        ShapeCase{"reserve_smaller_keeps_capacity",
                  [] {
                    Array<String> a = arrayOf({"a"});
                    // 5 is below the present 8, so the request changes nothing; reserving does not
                    // shrink.
                    a.reserveCapacity(5);
                    return a;
                  },
                  {"a"},
                  8},
        ShapeCase{"reserve_larger_is_exact",
                  [] {
                    Array<String> a = arrayOf({"a"});
                    a.reserveCapacity(21);
                    return a;
                  },
                  {"a"},
                  21},
        // Insertion.
        ShapeCase{"insert_in_the_middle",
                  [] {
                    Array<String> a = arrayOf({"a", "b", "c"});
                    a.insert(1, String("x"));
                    return a;
                  },
                  {"a", "x", "b", "c"},
                  8},
        ShapeCase{"insert_at_size_appends",
                  [] {
                    Array<String> a = arrayOf({"a", "b"});
                    // An index equal to the size is the highest one insert accepts.
                    a.insert(2, String("z"));
                    return a;
                  },
                  {"a", "b", "z"},
                  8},
        ShapeCase{"insert_range_into_full",
                  [] {
                    Array<String> a = arrayOf({"1", "2", "3", "4", "5", "6", "7", "8"});
                    const String more[] = {"x", "y"};
                    // Needs 8 + 2 = 10 slots, so the storage grows and "3" to "8" end up two
                    // places further on.
                    a.insert(2, more, 2);
                    return a;
                  },
                  {"1", "2", "x", "y", "3", "4", "5", "6", "7", "8"},
                  10},
        ShapeCase{"prepend_on_empty",
                  [] {
                    Array<String> a;
                    // Index 0 equals the size here, so the insertion check must let it pass.
                    a.prepend(String("p"));
                    return a;
                  },
                  {"p"},
                  8},
        ShapeCase{"prepend_range",
                  [] {
                    Array<String> a = arrayOf({"c"});
                    const String front[] = {"a", "b"};
                    a.prepend(front, 2);
                    return a;
                  },
                  {"a", "b", "c"},
                  8},
        // Removal.
        ShapeCase{"remove_first",
                  [] {
                    Array<String> a = arrayOf({"a", "b", "c"});
                    a.remove(0);
                    return a;
                  },
                  {"b", "c"},
                  8},
        ShapeCase{"remove_up_to_the_end",
                  [] {
                    Array<String> a = arrayOf({"a", "b", "c", "d"});
                    // 1 + 3 equals the size of 4, the largest count that index 1 allows.
                    a.remove(1, 3);
                    return a;
                  },
                  {"a"},
                  8},
        ShapeCase{"remove_nothing_at_size",
                  [] {
                    Array<String> a = arrayOf({"a", "b"});
                    // Index 2 leaves 2 - 2 = 0 elements, and a count of 0 does not exceed that, so
                    // the check passes although no element has this index.
                    a.remove(2, 0);
                    return a;
                  },
                  {"a", "b"},
                  8},
        ShapeCase{"vacated_slot_keeps_its_value",
                  [] {
                    Array<String> a = arrayOf({"a", "b", "c"});
                    // Moves "b" and "c" one slot down and leaves the old "c" in slot 2. The grow
                    // that follows takes that slot back into use without resetting it.
                    a.remove(0);
                    a.grow(1);
                    return a;
                  },
                  {"b", "c", "c"},
                  8},
        ShapeCase{"grow_past_capacity_is_exact",
                  [] {
                    Array<String> a = arrayOf({"a"});
                    // The argument is the number of elements to add, not the new size: 1 + 9 = 10.
                    a.grow(9);
                    return a;
                  },
                  {"a", "", "", "", "", "", "", "", "", ""},
                  10},
        // Clearing and copying.
        ShapeCase{"clear_of_capacity_40",
                  [] {
                    Array<String> a;
                    a.reserveCapacity(40);
                    a.append(String("a"));
                    // Clearing returns to a storage of 8, giving up the 40 slots reserved above.
                    a.clear();
                    return a;
                  },
                  {},
                  8},
        ShapeCase{"copy_keeps_size_and_capacity",
                  [] {
                    Array<String> a(0);
                    // Raises the capacity from 10 to 13, so the copy's 13 can only come from the
                    // source: a sized construction for two elements would give 12.
                    a.reserveCapacity(13);
                    a.append(String("a"));
                    a.append(String("b"));
                    return Array<String>(a);
                  },
                  {"a", "b"},
                  13},
        ShapeCase{"assigned_over_a_larger_array",
                  [] {
                    Array<String> target;
                    target.reserveCapacity(40);
                    target.append(String("old"));
                    // The target takes over the capacity of the source, 8, and does not keep its
                    // own 40 slots.
                    target = arrayOf({"n"});
                    return target;
                  },
                  {"n"},
                  8},
        ShapeCase{"self_assignment",
                  [] {
                    Array<String> a = arrayOf({"a", "b"});
                    Array<String> &same = a;
                    // Both sides are one object. An assignment that gave up its storage before
                    // reading the source would lose "a" and "b".
                    a = same;
                    return a;
                  },
                  {"a", "b"},
                  8},
        // An element of the array itself as the value.
        ShapeCase{"append_own_element_to_full",
                  [] {
                    Array<String> a = arrayOf({"1", "2", "3", "4", "5", "6", "7", "8"});
                    // The argument refers into the storage that this append has to replace, so its
                    // value must be read before the old storage goes.
                    a.append(a[0]);
                    return a;
                  },
                  {"1", "2", "3", "4", "5", "6", "7", "8", "1"},
                  9},
        ShapeCase{"insert_own_range",
                  [] {
                    Array<String> a = arrayOf({"a", "b", "c"});
                    // Six elements fit the 8 slots, so there is no new storage, and moving the
                    // tail "b", "c" to slots 4 and 5 happens within the range being inserted. The
                    // inserted values must still be the "a", "b", "c" from before the call.
                    a.insert(1, a.getData(), 3);
                    return a;
                  },
                  {"a", "a", "b", "c", "b", "c"},
                  8}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

TEST(ArrayTest, CapacityGrowsByOneForEachAppendToAFullArray) {
  Array<String> array;
  std::vector<unsigned> capacities;
  for (int i = 1; i <= 10; ++i) {
    array.append(String(std::to_string(i).c_str()));
    // Sampled after each append: the first eight fit, then the ninth gives 9 and the tenth 10.
    // Doubling or growth in steps would show here.
    capacities.push_back(array.getCapacity());
  }
  EXPECT_THAT(capacities, ElementsAre(8, 8, 8, 8, 8, 8, 8, 8, 9, 10));
}

TEST(ArrayTest, CopyIsIndependentOfItsSource) {
  Array<String> source = arrayOf({"a", "b"});
  Array<String> copy(source);
  EXPECT_NE(copy.getData(), source.getData());
  // One change in place and one append, so that shared elements or a shared size would both show
  // in the source.
  copy[0] = String("changed");
  copy.append(String("c"));
  EXPECT_EQ(contents(source), (std::vector<std::string>{"a", "b"}));
  Array<String> assigned;
  assigned = source;
  assigned.remove(0);
  EXPECT_EQ(contents(source), (std::vector<std::string>{"a", "b"}));
  // The slots beyond the size of a copy are default elements.
  source.remove(1);
  Array<String> fresh(source);
  // The source's slot 1 still holds "b" after the remove, but the copy took just the one element
  // in use. Its own slot 1 is therefore a default element, which grow makes visible.
  fresh.grow(1);
  EXPECT_EQ(text(fresh[1]), "");
}

// The index checks

// The line of each check in the header, found from the source text: the
// line that reports, after the condition that identifies the check.
std::map<std::string, int> checkLines() {
  // The path comes from a macro the build must define. If the file cannot be opened the map stays
  // empty, and the at() in the bounds test throws.
  std::ifstream header(ARRAY_HEADER_PATH);
  std::map<std::string, int> lines;
  std::string previous, line;
  int accessChecks = 0;
  for (int number = 1; std::getline(header, line); ++number) {
    if (line.find("outOfBounds(__LINE__)") != std::string::npos) {
      // The condition must stand on the line directly above the report. Both index operators have
      // the same condition, so they are told apart by order: the header must define the non-const
      // one first.
      if (previous.find("index >= m_size") != std::string::npos)
        lines[accessChecks++ == 0 ? "operator[]" : "operator[] const"] = number;
      else if (previous.find("count > m_size - index") != std::string::npos)
        lines["remove"] = number;
      else if (previous.find("index > m_size") != std::string::npos)
        lines["insert"] = number;
    }
    previous = line;
  }
  return lines;
}

// An action that must fail on an array of the initial values. check is a key of the map from
// checkLines() and names the check expected to report.
struct BoundsCase {
  const char *name;
  std::vector<const char *> initial;
  std::function<void(Array<String> &)> act;
  const char *check;
};

void PrintTo(const BoundsCase &c, std::ostream *os) { *os << c.name; }

class ArrayBoundsTest : public testing::TestWithParam<BoundsCase> {};

TEST_P(ArrayBoundsTest, ReportsTheCheckThenThrowsAndChangesNothing) {
  Array<String> array;
  for (const char *v : GetParam().initial)
    array.append(String(v));
  // The state before the action. The data pointer is kept too, because a reallocation with equal
  // contents would otherwise go unnoticed.
  const std::vector<std::string> before = contents(array);
  const unsigned capacity = array.getCapacity();
  const String *data = array.getData();

  // Looked up before the capture starts, so a missing key cannot throw while standard output is
  // redirected.
  const int line = checkLines().at(GetParam().check);
  testing::internal::CaptureStdout();
  // Without a throw the catch block and its message check are skipped; this flag makes the test
  // fail in that case.
  bool thrown = false;
  try {
    GetParam().act(array);
  } catch (const IndexOutOfBoundsException &e) {
    thrown = true;
    EXPECT_EQ(std::string(e.getMessage()),
              "line: " + std::to_string(line) + ", file: wpt/wptarryi.h");
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(thrown);
  // The check also writes one line to standard output before it throws, with the same line number
  // as the exception's message.
  EXPECT_EQ(printed, "IndexOutOfBoundsException wpt/wptarryi.h:" + std::to_string(line) + "\n");
  EXPECT_EQ(contents(array), before);
  EXPECT_EQ(array.getCapacity(), capacity);
  EXPECT_EQ(array.getData(), data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayBoundsTest,
    testing::Values(
        BoundsCase{"index_at_size", {"a", "b"}, [](Array<String> &a) { a[2]; }, "operator[]"},
        BoundsCase{"index_on_empty", {}, [](Array<String> &a) { a[0]; }, "operator[]"},
        BoundsCase{"largest_index", {"a"}, [](Array<String> &a) { a[kMax]; }, "operator[]"},
        BoundsCase{"const_index_at_size",
                   {"a"},
                   [](Array<String> &a) { static_cast<const Array<String> &>(a)[1]; },
                   "operator[] const"},
        BoundsCase{"insert_past_size",
                   {"a"},
                   [](Array<String> &a) { a.insert(2, String("x")); },
                   "insert"},
        BoundsCase{"insert_range_past_size",
                   {},
                   [](Array<String> &a) {
                     const String v[] = {"x"};
                     // The range form must report from the same check as the single-element form,
                     // hence the shared key.
                     a.insert(1, v, 1);
                   },
                   "insert"},
        BoundsCase{"remove_from_empty", {}, [](Array<String> &a) { a.remove(0); }, "remove"},
        BoundsCase{"remove_past_the_end",
                   {"a", "b", "c"},
                   [](Array<String> &a) { a.remove(2, 2); },
                   "remove"},
        BoundsCase{"remove_at_size", {"a"}, [](Array<String> &a) { a.remove(1); }, "remove"},
        // index + count would wrap to 0 in 32 bits.
        BoundsCase{"remove_count_that_wraps",
                   {"a", "b"},
                   [](Array<String> &a) { a.remove(1, kMax); },
                   "remove"}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

TEST(ArrayTest, EachCheckHasItsOwnLine) {
  const auto lines = checkLines();
  // Two index operators, insert and remove. A check the scan did not recognise would be absent
  // from the map, so this stops the test before the comparison below.
  ASSERT_EQ(lines.size(), 4u);
  std::vector<int> distinct;
  for (const auto &entry : lines)
    distinct.push_back(entry.second);
  // unique only removes neighbouring duplicates, so equal line numbers have to be brought together
  // first.
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
}

// The accepted side of the boundary: index 1 of two elements passes in both operators, while index
// 2 is refused in the bounds cases above.
TEST(ArrayTest, LastIndexIsInBounds) {
  Array<String> array = arrayOf({"a", "b"});
  EXPECT_EQ(text(array[1]), "b");
  EXPECT_EQ(text(static_cast<const Array<String> &>(array)[1]), "b");
}

TEST(ArrayTest, ExceptionMessageIsBoundedByItsBuffer) {
  const std::string longFile(1000, 'f');
  const IndexOutOfBoundsException e(7, longFile.c_str());
  // 511 characters and the terminator fill 512 bytes, so the 1000-character file name is cut off.
  // "line: 7, file: " takes 15 characters, which leaves two of the name in the 17 compared next.
  EXPECT_EQ(strlen(e.getMessage()), 511u);
  EXPECT_EQ(std::string(e.getMessage(), 17), "line: 7, file: ff");
}

// Sizes that do not fit 32 bits are refused before anything changes.
TEST(ArrayTest, SizesBeyondTheirRangeAreRefused) {
  // A sized array wants 10 slots more than its size, and with a 32-bit unsigned kMax - 5 + 10
  // would wrap to 4.
  EXPECT_THROW(Array<String>(kMax - 5), std::bad_array_new_length);
  Array<String> array = arrayOf({"a", "b"});
  // 2 + (kMax - 1) would wrap to a size of 0.
  EXPECT_THROW(array.grow(kMax - 1), std::bad_array_new_length);
  const String one[] = {"x"};
  // The source has a single element, so the refusal must come before any element is read. The
  // insert after it would wrap to a size of 1.
  EXPECT_THROW(array.append(one, kMax - 1), std::bad_array_new_length);
  EXPECT_THROW(array.insert(0, one, kMax), std::bad_array_new_length);
  EXPECT_EQ(contents(array), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(array.getCapacity(), 8u);
}

// What happens to the elements

class CountedArrayTest : public testing::Test {
protected:
  // The counters are static and outlive each test, so each one starts by resetting them.
  void SetUp() override { Counted::reset(); }
  void TearDown() override {
    // Never a copy construction, and every element made is destroyed.
    EXPECT_EQ(Counted::copiesEver, 0);
    EXPECT_EQ(Counted::live, 0);
  }

  // An array holding values, with counts and log cleared after building.
  static void fill(Array<Counted> &array, std::initializer_list<int> values) {
    for (int v : values) {
      // A named element that is gone at the end of each round, before the counts are cleared.
      const Counted c = Counted::of(v);
      array.append(c);
    }
    // Only the counts and the assignment log start afresh. live and copiesEver go on covering the
    // whole test, as TearDown checks them.
    Counted::counts = Counts();
    Counted::assignments.clear();
  }

  static std::vector<int> values(const Array<Counted> &array) {
    std::vector<int> out;
    for (unsigned i = 0; i < array.getSize(); ++i)
      out.push_back(array[i].value);
    return out;
  }
};

TEST_F(CountedArrayTest, EverySlotIsAConstructedElement) {
  {
    Array<Counted> array;
    // Each of the 8 slots is constructed at once, although the size is 0.
    EXPECT_EQ(Counted::counts.defaults, 8);
    Array<Counted> sized(3);
    // The sized array adds 3 + 10 = 13 constructed slots. The inner scope ends both arrays before
    // their destructions are counted.
    EXPECT_EQ(Counted::counts.defaults, 8 + 13);
  }
  EXPECT_EQ(Counted::counts.destructions, 8 + 13);
}

TEST_F(CountedArrayTest, GrowingAssignsAcrossIntoANewExactStorage) {
  Array<Counted> array;
  fill(array, {1, 2, 3, 4, 5, 6, 7, 8});
  // The array is full, so this builds a new storage of nine slots. Eight assignments carry the old
  // elements over and one stores the new value; then the eight old slots are destroyed.
  array.append(Counted::of(9));
  // The temporary above: one default and one destruction.
  EXPECT_EQ(Counted::counts.defaults, 1 + 9);
  EXPECT_EQ(Counted::counts.assignments, 8 + 1);
  EXPECT_EQ(Counted::counts.destructions, 1 + 8);
  EXPECT_THAT(values(array), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9));
}

TEST_F(CountedArrayTest, AppendWithRoomOnlyAssigns) {
  Array<Counted> array;
  fill(array, {1, 2});
  const Counted value = Counted::of(3);
  // Cleared once more because making value was itself counted.
  Counted::counts = Counts();
  array.append(value);
  EXPECT_EQ(Counted::counts.defaults, 0);
  EXPECT_EQ(Counted::counts.assignments, 1);
  EXPECT_EQ(Counted::counts.destructions, 0);
}

TEST_F(CountedArrayTest, InsertMovesTheTailBackToFront) {
  Array<Counted> array;
  fill(array, {10, 11, 12, 13, 14});
  // The log pairs hold the value a slot had and the value it got. As the elements are all
  // different, each pair identifies its slot: {11, 9} is slot 1 receiving the new element last.
  array.insert(1, Counted::of(9));
  // Each slot gets its neighbour's value before that neighbour is
  // overwritten, starting with the default element past the end.
  EXPECT_THAT(Counted::assignments,
              ElementsAre(Counted::Assignment{0, 14}, Counted::Assignment{14, 13},
                          Counted::Assignment{13, 12}, Counted::Assignment{12, 11},
                          Counted::Assignment{11, 9}));
  EXPECT_THAT(values(array), ElementsAre(10, 9, 11, 12, 13, 14));
}

TEST_F(CountedArrayTest, RemoveMovesTheTailFrontToBackAndKeepsTheVacatedSlot) {
  Array<Counted> array;
  fill(array, {10, 11, 12, 13, 14});
  // Slot 1 gets 13, then slot 2 gets 14. Front to back matters once the ranges overlap: removing
  // the first of three from the back would overwrite the second before it had moved down.
  array.remove(1, 2);
  EXPECT_THAT(Counted::assignments,
              ElementsAre(Counted::Assignment{11, 13}, Counted::Assignment{12, 14}));
  // Shrinking destroys nothing: slots 3 and 4 remain constructed and still hold 13 and 14, which
  // grow(2) brings back.
  EXPECT_EQ(Counted::counts.destructions, 0);
  EXPECT_THAT(values(array), ElementsAre(10, 13, 14));
  array.grow(2);
  EXPECT_THAT(values(array), ElementsAre(10, 13, 14, 13, 14));
}

TEST_F(CountedArrayTest, CopyMemAssignsFrontToBack) {
  Counted destination[3];
  const Counted source[3] = {Counted::of(1), Counted::of(2), Counted::of(3)};
  // Leaves only the assignments of CopyMem in the log.
  Counted::assignments.clear();
  // Each destination starts at 0, so the order of the copies shows in the new values 1, 2, 3.
  WPT::CopyMem(destination, source, 3);
  EXPECT_THAT(
      Counted::assignments,
      ElementsAre(Counted::Assignment{0, 1}, Counted::Assignment{0, 2}, Counted::Assignment{0, 3}));
}

TEST_F(CountedArrayTest, CopyTakesTheSourceCapacityAndAssignsTheElementsInUse) {
  // Size 0 gives a capacity of 10, which two appends do not change. The copy therefore constructs
  // 10 slots but assigns just the 2 in use.
  Array<Counted> source(0);
  fill(source, {1, 2});
  const Array<Counted> copy(source);
  EXPECT_EQ(Counted::counts.defaults, 10);
  EXPECT_EQ(Counted::counts.assignments, 2);
  EXPECT_THAT(values(copy), ElementsAre(1, 2));
}

TEST_F(CountedArrayTest, FailedAllocationLeavesTheArrayAsItWas) {
  Array<Counted> array;
  fill(array, {1, 2, 3, 4, 5, 6, 7, 8});
  const Counted *data = array.getData();
  // Made before the limit is set, like other, so the operations fail on the new storage and not on
  // their arguments.
  const Counted value = Counted::of(9);
  Array<Counted> other;
  fill(other, {7});

  // Each of these needs a new storage of at least three slots: 9 for append and insert, 20 for the
  // reserve, 11 for the grow, and 8 for clear, assignment and copy. They run one after another on
  // the same array, so damage done by one would also show in the next.
  const std::vector<std::function<void()>> operations = {
      [&] { array.append(value); },
      [&] { array.insert(0, value); },
      [&] { array.reserveCapacity(20); },
      [&] { array.clear(); },
      [&] { array = other; },
      [&] { array.grow(3); },
      [&] { Array<Counted> copy(array); },
  };
  for (size_t i = 0; i < operations.size(); ++i) {
    // The third element of a new storage cannot be made.
    Counted::constructionsLeft = 2;
    EXPECT_THROW(operations[i](), std::bad_alloc) << "operation " << i;
    // Lifts the limit again before the checks and the next round.
    Counted::constructionsLeft = -1;
    // The same pointer means the new storage has to be complete before the old one is given up.
    // The two elements made before the failure must be destroyed as well, or the live count in
    // TearDown would not reach 0.
    EXPECT_EQ(array.getData(), data) << "operation " << i;
    EXPECT_EQ(array.getSize(), 8u);
    EXPECT_EQ(array.getCapacity(), 8u);
    EXPECT_THAT(values(array), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
  }
}

} // namespace
