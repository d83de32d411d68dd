// The host service displayCliXmlMsg: a message of the deployment component's
// own file.
#include "cli_host.h"
#include "host_export.h"
#include "message_catalog.h"
#include "message_display.h"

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
                     messageInserts(inserts, insertCount), layout)
             ? 0
             : 1;
}
