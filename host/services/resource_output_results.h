/*
 * The results of the resource output services outputResourceData and
 * vOutputResourceData, which share their meanings.
 */
#ifndef MONCLI_RESOURCE_OUTPUT_RESULTS_H
#define MONCLI_RESOURCE_OUTPUT_RESULTS_H

namespace moncli {

enum {
  kOutputOk = 0,
  kOutputBadArguments = 1,
  kOutputUnknownFile = 2,
  kOutputUnknownKey = 3,
  kOutputUnknownSortHeading = 4,
  kOutputWriteFailed = 5
};

} // namespace moncli

#endif
