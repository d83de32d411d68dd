// Reading message references (see message_reference.h).
#include "message_reference.h"

namespace moncli {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The insert count: one to three digits, at least 1.
std::optional<std::size_t> readCount(std::string_view text) {
  if (text.empty() || text.size() > 3)
    return std::nullopt;
  std::size_t count = 0;
  for (char c : text) {
    if (!isDigit(c))
      return std::nullopt;
    count = count * 10 + static_cast<std::size_t>(c - '0');
  }
  if (count == 0)
    return std::nullopt;
  return count;
}

} // namespace

std::optional<MessageReference> parseMessageReference(std::string_view text) {
  if (text.size() < 6 || !isDigit(text[0]) || !isDigit(text[1]) || !isDigit(text[2]) ||
      (text[3] != 'E' && text[3] != 'I') || text.compare(4, 2, "@S") != 0)
    return std::nullopt;
  MessageReference reference;
  reference.id = std::string(text.substr(0, 4));
  reference.severity = text[3];
  std::string_view rest = text.substr(6);
  if (rest.empty())
    return reference;
  if (rest[0] != '@')
    return std::nullopt;
  rest.remove_prefix(1);

  const std::size_t countEnd = rest.find('@');
  if (countEnd == std::string_view::npos) {
    // "NNNS@S@1" would miss its "HP"; nothing else is allowed here.
    return std::nullopt;
  }
  const std::optional<std::size_t> count = readCount(rest.substr(0, countEnd));
  if (!count)
    return std::nullopt;
  rest.remove_prefix(countEnd + 1);

  // The closing marker is the last field.
  if (rest == "HP") {
    if (*count != 1)
      return std::nullopt;
    return reference;
  }
  if (rest.size() < 3 || rest.compare(rest.size() - 3, 3, "@HP") != 0)
    return std::nullopt;
  rest.remove_suffix(3);

  // count - 1 real inserts: all but the last take one field each.
  const std::size_t realInserts = *count - 1;
  if (realInserts == 0)
    return std::nullopt;
  for (std::size_t i = 0; i + 1 < realInserts; ++i) {
    const std::size_t end = rest.find('@');
    if (end == std::string_view::npos)
      return std::nullopt;
    reference.inserts.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  reference.inserts.emplace_back(rest);
  return reference;
}

} // namespace moncli
