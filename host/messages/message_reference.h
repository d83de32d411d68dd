/*
 * Message references that a plug-in leaves in the request buffer:
 *
 *   NNNS@S                      "001E@S"
 *   NNNS@S@count@insert...@HP   "005E@S@2@node1@HP"
 *
 * NNN is three digits and S the severity, E (error) or I (information).
 * The count includes the closing "HP", which is a marker and not shown.  An
 * insert may itself hold "@"; the count tells how the text splits: the
 * inserts before the last real one take one field each and the last real
 * insert takes everything up to the closing "@HP".
 */
#ifndef MONCLI_MESSAGE_REFERENCE_H
#define MONCLI_MESSAGE_REFERENCE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moncli {

struct MessageReference {
  std::string id;                   // "001E"
  char severity = 'E';              // 'E' or 'I'
  std::vector<std::string> inserts; // without the closing "HP"
};

// The reference in text, or nothing when text is not of the form above.
std::optional<MessageReference> parseMessageReference(std::string_view text);

} // namespace moncli

#endif
