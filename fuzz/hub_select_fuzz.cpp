/*
 * The hub's SELECT gate on any statement text: the engine must answer with a
 * rowset or refuse with a fault, within its time limit, and never write.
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
      "hub_select", [text](monhub::Engine &engine) { return engine.execute(text); });
  return 0;
}
