// An element type that counts what the array does to its elements, logs
// every assignment, and can be told to fail its default construction.
#ifndef TESTS_ARRAY_COUNTED_H
#define TESTS_ARRAY_COUNTED_H

#include <new>
#include <utility>
#include <vector>

struct Counts {
  int defaults = 0;
  int copies = 0;
  int assignments = 0;
  int destructions = 0;
};

class Counted {
public:
  // (value the destination held, value assigned to it), in order.
  using Assignment = std::pair<int, int>;

  // Counts since the test last cleared them.
  static Counts counts;
  // Since reset: elements alive now, and copy constructions ever.
  static int live;
  static int copiesEver;
  static std::vector<Assignment> assignments;
  // Default constructions that still succeed; below 0, all of them.
  static int constructionsLeft;

  static void reset() {
    counts = Counts();
    assignments.clear();
    constructionsLeft = -1;
    live = 0;
    copiesEver = 0;
  }

  Counted() {
    if (constructionsLeft == 0)
      throw std::bad_alloc();
    if (constructionsLeft > 0)
      --constructionsLeft;
    ++counts.defaults;
    ++live;
  }
  Counted(const Counted &other) : value(other.value) {
    ++counts.copies;
    ++copiesEver;
    ++live;
  }
  Counted &operator=(const Counted &other) {
    assignments.emplace_back(value, other.value);
    value = other.value;
    ++counts.assignments;
    return *this;
  }
  ~Counted() {
    ++counts.destructions;
    --live;
  }

  static Counted of(int value) {
    Counted c;
    c.value = value;
    return c;
  }

  int value = 0;
};

#endif
