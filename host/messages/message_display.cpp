// Showing messages (see message_display.h).
#include "message_display.h"

#include "message_catalog.h"
#include "message_reference.h"
#include "output_options.h"
#include "output_stream.h"
#include "problem_report.h"

namespace moncli {
namespace {

// Builds one line from a key and its inserts and picks the stream it goes to. A reference left by
// a command is parsed first, then takes the same path as other messages, with the host's own file
// and the default layout. The key's last letter and the output format decide the stream: "005E"
// goes to standard error in any format, "001I" only in a format for programs.
bool isErrorKey(std::string_view key) {
  return !key.empty() && (key.back() == 'E' || key.back() == 'W');
}

} // namespace

std::vector<std::string> messageInserts(char **inserts, int insertCount) {
  std::vector<std::string> out;
  if (inserts == nullptr || insertCount <= 0)
    return out;
  // A null entry keeps its place as an empty string, so the inserts after it still match their %n.
  // The array must hold at least insertCount entries.
  for (int i = 0; i < insertCount; ++i)
    out.emplace_back(inserts[i] ? inserts[i] : "");
  return out;
}

bool showMessage(const std::string &fileName, std::string_view key,
                 const std::vector<std::string> &rawInserts, MessageLayout layout) {
  // Inserts come from the hub or the user; the texts are ours.
  std::vector<std::string> inserts;
  for (const std::string &insert : rawInserts)
    inserts.push_back(printable(insert));
  const Catalogue *catalogue = catalogues().get(fileName);
  const std::string *text = catalogue ? catalogue->find(key) : nullptr;
  std::string line;
  // Without a text the key goes in front even when the layout asks for none, since nothing else
  // would identify the message.
  if (layout.withId || text == nullptr) {
    line += printable(key);
    line += ": ";
  }
  if (text != nullptr) {
    line += placeInserts(*text, inserts);
  } else {
    line += "(no text for this message in " + fileName + ")";
    for (std::size_t i = 0; i < inserts.size(); ++i)
      line += (i == 0 ? " inserts: " : ", ") + inserts[i];
  }
  if (layout.lineEnd)
    line += '\n';
  // In a format for programs standard output holds the data alone.
  if (isErrorKey(key) || isMachineFormat(outputOptions().format)) {
    writeError(line);
  } else {
    OutputStream &out = standardOutput();
    out.write(line);
    if (!layout.lineEnd)
      out.flush(); // a prompt must show before the host waits for input
  }
  return text != nullptr;
}

bool showMessageReference(std::string_view text) {
  if (text.empty())
    return true;
  const std::optional<MessageReference> reference = parseMessageReference(text);
  if (!reference) {
    reportProblem("the command left a message reference that cannot be read: \"" + printable(text) +
                  "\"");
    return false;
  }
  // The result is dropped on purpose: a well-formed reference with an unknown key has been shown
  // by its fallback line, and false is kept for text that cannot be parsed.
  showMessage(kHostMessageFile, reference->id, reference->inserts, MessageLayout{});
  return true;
}

} // namespace moncli
