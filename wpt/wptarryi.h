/*
 * WPT::Array, the deployment component's growable array, with its element
 * copy function WPT::CopyMem and its exception WPT::IndexOutOfBoundsException.
 *
 * The storage is an array-new'd block of m_capacity elements: every slot is
 * a live, default-constructed element from the moment the storage is taken
 * until it is released, also the slots beyond the size.  Elements are never
 * copy-constructed; every copy into the storage is T's copy assignment onto
 * a live slot.  So T needs a default constructor, copy assignment and a
 * destructor, nothing else.
 *
 * Growth is exact: an operation that needs more room takes a storage of
 * exactly the size it needs (appending one element to a full array of 8
 * gives capacity 9).  The lists held here are a few command-line words, and
 * the exact figures are part of the array's contract.
 *
 * Element access, insert and remove check their index.  A failed check
 * writes "IndexOutOfBoundsException <file>:<line>" to standard output and
 * throws IndexOutOfBoundsException with the same file and line, before
 * anything changes.  The file is this header's path as __FILE__ spells it;
 * the build maps the source tree's prefix away so that it reads
 * "wpt/wptarryi.h" wherever the tree was checked out.
 *
 * An allocation failure propagates as std::bad_alloc and leaves the array
 * as it was: a new storage is always complete before the old one is given
 * up.  Sizes that would pass the 32-bit range are refused the same way
 * (std::bad_array_new_length), before anything changes.
 *
 * No locking: an array is used by one thread at a time.  The array does not
 * trace.
 */
#ifndef WPT_WPTARRYI_H
#define WPT_WPTARRYI_H

#include <stdio.h>

#include <functional>
#include <memory>
#include <new>
#include <utility>

// The reported path must never be the build machine's own.
static_assert(__FILE__[0] != '/', "build with -fmacro-prefix-map=<source dir>/= so that "
                                  "__FILE__ is relative to the source tree");

namespace WPT {

static_assert(sizeof(unsigned) == 4, "sizes, indices and counts are 32-bit");

// Thrown by a failed index check.  No virtual functions: callers catch it
// by type, and its message names the check's line and file.
class IndexOutOfBoundsException {
public:
  // m_message reads "line: <line>, file: <file>".
  IndexOutOfBoundsException(int line, const char *file);
  ~IndexOutOfBoundsException();

  const char *getMessage() const { return m_message; }

private:
  char m_message[512];
};

// Assigns source[i] to destination[i] for i from 0 to count - 1, front to
// back.
template <class T> void CopyMem(T *destination, const T *source, unsigned count) {
  for (unsigned i = 0; i < count; ++i)
    destination[i] = source[i];
}

template <class T> class Array {
public:
  // Size 0, capacity 8.
  Array() : m_data(new T[kDefaultCapacity]), m_size(0), m_capacity(kDefaultCapacity) {}
  // size default elements already in use, capacity size + 10.
  explicit Array(unsigned size)
      : m_data(new T[sum(size, kSizedSpare)]), m_size(size), m_capacity(size + kSizedSpare) {}
  // Same capacity and size as other, equal elements, a storage of its own.
  Array(const Array &other) : m_data(nullptr), m_size(0), m_capacity(0) { init(other); }
  ~Array() { delete[] m_data; }

  // Becomes a copy of other; assigning an array to itself changes nothing.
  Array &operator=(const Array &other) {
    if (other.m_data != m_data) {
      // The copy is made first, so that a failure leaves this array whole.
      Array copy(other);
      swapStorage(copy);
    }
    return *this;
  }

  // Size 0 and a new storage of 8 default elements.
  void clear() {
    T *fresh = new T[kDefaultCapacity];
    delete[] m_data;
    m_data = fresh;
    m_size = 0;
    m_capacity = kDefaultCapacity;
  }

  unsigned getCapacity() const { return m_capacity; }

  // Makes the capacity exactly capacity when that is more than now; the
  // elements in use are assigned across, the slots beyond them are default
  // elements.
  void reserveCapacity(unsigned capacity) {
    if (capacity <= m_capacity)
      return;
    std::unique_ptr<T[]> fresh(new T[capacity]);
    CopyMem(fresh.get(), m_data, m_size);
    delete[] m_data;
    m_data = fresh.release();
    m_capacity = capacity;
  }

  // Counts count more slots in; they keep whatever they hold, also what a
  // remove left in them.
  void grow(unsigned count) {
    const unsigned needed = sum(m_size, count);
    if (needed >= m_capacity)
      reserveCapacity(needed);
    m_size = needed;
  }

  unsigned getSize() const { return m_size; }
  // The first slot; no check.
  const T *getData() const { return m_data; }

  T &operator[](unsigned index) {
    if (index >= m_size)
      outOfBounds(__LINE__);
    return m_data[index];
  }
  const T &operator[](unsigned index) const {
    if (index >= m_size)
      outOfBounds(__LINE__);
    return m_data[index];
  }

  void append(const T &value) { append(&value, 1); }
  void append(const T *values, unsigned count) {
    const unsigned needed = sum(m_size, count);
    if (overlapsStorage(values, count)) {
      // Growing would release them, and the copy could overwrite them.
      const Array copy = ofValues(values, count);
      append(copy.m_data, count);
      return;
    }
    reserveCapacity(needed);
    CopyMem(m_data + m_size, values, count);
    m_size = needed;
  }

  void prepend(const T &value) { prepend(&value, 1); }
  void prepend(const T *values, unsigned count) { insert(0, values, count); }

  void insert(unsigned index, const T &value) { insert(index, &value, 1); }
  // Inserts count values before the element at index; index may be the
  // size, which appends.
  void insert(unsigned index, const T *values, unsigned count) {
    if (index > m_size)
      outOfBounds(__LINE__);
    const unsigned needed = sum(m_size, count);
    if (overlapsStorage(values, count)) {
      // Growing would release them, and the shift would move them.
      const Array copy = ofValues(values, count);
      insert(index, copy.m_data, count);
      return;
    }
    reserveCapacity(needed);
    const unsigned tail = m_size - index;
    if (tail != 0)
      shift(index + count, index, tail);
    CopyMem(m_data + index, values, count);
    m_size = needed;
  }

  void remove(unsigned index) { remove(index, 1); }
  // Removes count elements from index on.  The slots vacated at the end
  // keep their old contents.
  void remove(unsigned index, unsigned count) {
    // Written so that index + count cannot wrap past the check.
    if (index > m_size || count > m_size - index)
      outOfBounds(__LINE__);
    const unsigned tail = m_size - index - count;
    if (tail != 0)
      shift(index, index + count, tail);
    m_size -= count;
  }

private:
  static const unsigned kDefaultCapacity = 8;
  static const unsigned kSizedSpare = 10;

  // a + b, refused like an allocation that cannot be made when it would
  // pass the 32-bit range.
  static unsigned sum(unsigned a, unsigned b) {
    if (b > ~0u - a)
      throw std::bad_array_new_length();
    return a + b;
  }

  [[noreturn]] static void outOfBounds(int line) {
    fprintf(stdout, "IndexOutOfBoundsException %s:%d\n", __FILE__, line);
    // The line must not be lost in the buffer if nobody catches.
    fflush(stdout);
    throw IndexOutOfBoundsException(line, __FILE__);
  }

  // Takes a new storage of other's capacity and assigns other's elements in
  // use into it.  The caller has released, or never had, a storage.
  void init(const Array &other) {
    std::unique_ptr<T[]> fresh(new T[other.m_capacity]);
    CopyMem(fresh.get(), other.m_data, other.m_size);
    m_data = fresh.release();
    m_capacity = other.m_capacity;
    m_size = other.m_size;
  }

  // Moves count elements from slot from to slot to by assignment, in the
  // direction that never overwrites an element before it has moved.  The
  // caller sees to it that to + count is within the capacity.
  void shift(unsigned to, unsigned from, unsigned count) {
    if (to < from) {
      for (unsigned k = 0; k < count; ++k)
        m_data[to + k] = m_data[from + k];
    } else if (to > from) {
      for (unsigned k = count; k > 0; --k)
        m_data[to + k - 1] = m_data[from + k - 1];
    }
  }

  void swapStorage(Array &other) {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
  }

  // Whether any of the count values lies in this array's storage.
  bool overlapsStorage(const T *values, unsigned count) const {
    const std::less<const T *> before;
    return count != 0 && before(values, m_data + m_capacity) && before(m_data, values + count);
  }

  // An array that holds copies of the count values.
  static Array ofValues(const T *values, unsigned count) {
    Array copy;
    copy.append(values, count);
    return copy;
  }

  T *m_data;
  unsigned m_size;
  unsigned m_capacity;
};

} // namespace WPT

#endif
