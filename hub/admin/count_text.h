/*
 * A count with its noun as monhub writes it: "1 node", "2 nodes".
 */
#ifndef MONHUB_COUNT_TEXT_H
#define MONHUB_COUNT_TEXT_H

#include <string>

namespace monhub {

inline std::string countText(unsigned long long count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace monhub

#endif
