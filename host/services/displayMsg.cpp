// The host service displayMsg: a message of a catalogue, or a prompt.
#include "cli_host.h"
#include "host_export.h"
#include "message_catalog.h"
#include "message_display.h"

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
                     messageInserts(inserts, insertCount), layout)
             ? 0
             : 1;
}
