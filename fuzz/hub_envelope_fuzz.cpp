/*
 * The hub's query endpoint on any request body: the envelope is read, its
 * statement goes through the SELECT gate, and the answer is a rowset or a
 * fault, within the time limit, without a write.
 */
#include <string_view>

#include "hub_fixture.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::HubFixture::instance();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  fuzzing::HubFixture::instance().runAndCheck(
      "hub_envelope", [text](monhub::Engine &engine) { return engine.query(text); });
  return 0;
}
