/*
 * The host's reader of message references, which a plug-in leaves in the
 * request buffer, and the display of the message it names.
 *
 * A reference that is read must read back the same when written out again
 * in its documented form; showing any text must not fail other than by
 * saying that it is no reference.
 */
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "message_catalog.h"
#include "message_display.h"
#include "message_reference.h"

namespace {

constexpr const char *kTarget = "message_reference";

// The documented form of a reference: "NNNS@S", then "@count@inserts@HP"
// when it has inserts.
std::string written(const moncli::MessageReference &reference) {
  std::string text = reference.id + "@S";
  if (!reference.inserts.empty()) {
    text += "@" + std::to_string(reference.inserts.size() + 1);
    for (const std::string &insert : reference.inserts)
      text += "@" + insert;
    text += "@HP";
  }
  return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::discardStandardOutput();
  moncli::catalogues().setDirectories({fuzzing::resourceDirectory()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text = fuzzing::textOf(data, size);
  const std::optional<moncli::MessageReference> reference = moncli::parseMessageReference(text);
  if (reference) {
    FUZZ_REQUIRE(reference->id.size() == 4 && reference->severity == reference->id[3], kTarget,
                 "the id and severity disagree");
    FUZZ_REQUIRE(reference->severity == 'E' || reference->severity == 'I', kTarget,
                 "an unknown severity was read");
    const std::string again = written(*reference);
    const std::optional<moncli::MessageReference> reread = moncli::parseMessageReference(again);
    FUZZ_REQUIRE(reread && reread->id == reference->id && reread->inserts == reference->inserts,
                 kTarget, "the reference does not read back the same from \"" + again + "\"");
  }
  // What the host does with whatever a command left: show it or say why not.
  const bool shown = moncli::showMessageReference(text);
  FUZZ_REQUIRE(shown == (text.empty() || reference.has_value()), kTarget,
               "showing a text disagrees with reading it");
  return 0;
}
