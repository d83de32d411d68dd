// The growable array's exception and the CopyMem instance for strings: the
// parts of the array template that the plug-in exports.
#include <stdio.h>

#include <typeinfo>

#include "wpt/wptarryi.h"
#include "wpt_string.h"

namespace WPT {

IndexOutOfBoundsException::IndexOutOfBoundsException(int line, const char *file) {
  snprintf(m_message, sizeof m_message, "line: %d, file: %s", line, file != nullptr ? file : "");
}

IndexOutOfBoundsException::~IndexOutOfBoundsException() = default;

template void CopyMem<String>(String *destination, const String *source, unsigned count);

} // namespace WPT

namespace {

// Without a virtual function the class has no key function, so its type
// information is only emitted where it is used.  Callers outside catch the
// exception by this type, so the library defines and exports it.
[[gnu::used]] const std::type_info *const kIndexOutOfBoundsType =
    &typeid(WPT::IndexOutOfBoundsException);

} // namespace
