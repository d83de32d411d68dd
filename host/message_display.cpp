// Showing messages (see message_display.h), and the services displayMsg and
// displayCliXmlMsg.
#include "message_display.h"

#include "cli_host.h"
#include "diagnostics.h"
#include "host_export.h"
#include "message_catalog.h"
#include "message_reference.h"
#include "output_stream.h"

namespace moncli {
namespace {

bool isErrorKey(std::string_view key) {
  return !key.empty() && (key.back() == 'E' || key.back() == 'W');
}

// The inserts of a service call; a null array or insert counts as empty.
std::vector<std::string> insertsOf(char **inserts, int insertCount) {
  std::vector<std::string> out;
  if (inserts == nullptr || insertCount <= 0)
    return out;
  for (int i = 0; i < insertCount; ++i)
    out.emplace_back(inserts[i] ? inserts[i] : "");
  return out;
}

} // namespace

bool showMessage(const std::string &fileName, std::string_view key,
                 const std::vector<std::string> &rawInserts, MessageLayout layout) {
  // Inserts come from the hub or the user; the texts are ours.
  std::vector<std::string> inserts;
  for (const std::string &insert : rawInserts)
    inserts.push_back(printable(insert));
  const Catalogue *catalogue = catalogues().get(fileName);
  const std::string *text = catalogue ? catalogue->find(key) : nullptr;
  std::string line;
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
  if (isErrorKey(key)) {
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
  showMessage(kHostMessageFile, reference->id, reference->inserts, MessageLayout{});
  return true;
}

} // namespace moncli

/*
 * style 0 shows the message with its key in front ("KEY: text"), any other
 * value the text alone.  flag nonzero ends the message with a newline; 0
 * leaves the cursor after it, for a prompt.  0 when shown, 1 when the file
 * or key is unknown (a line naming the key is shown instead), 2 without a key.
 */
extern "C" MONCLI_EXPORT int displayMsg(const char *messageKey, char **inserts,
                                        const char *messageFile, int style, int insertCount,
                                        char flag) {
  using namespace moncli;
  if (messageKey == nullptr)
    return 2;
  const MessageLayout layout{style == 0, flag != 0};
  return showMessage(messageFile ? messageFile : kHostMessageFile, messageKey,
                     insertsOf(inserts, insertCount), layout)
             ? 0
             : 1;
}

/*
 * Messages of the deployment component's file: style 0 shows the key in
 * front, any other value the text alone; always a whole line.  Results as
 * displayMsg.
 */
extern "C" MONCLI_EXPORT int displayCliXmlMsg(const char *messageKey, char **inserts,
                                              const char *messageFile, int insertCount, int style) {
  using namespace moncli;
  if (messageKey == nullptr)
    return 2;
  const MessageLayout layout{style == 0, true};
  return showMessage(messageFile ? messageFile : "wpt_ctrl_msg.xml", messageKey,
                     insertsOf(inserts, insertCount), layout)
             ? 0
             : 1;
}
