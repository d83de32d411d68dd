// Console messages: a message of a host message or resource file, with its
// inserts, put on the user's console through the host.
#include <stdlib.h>
#include <string.h>

#include "cli_host.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_console.cpp", "1.0");

namespace {

const int kMaxInserts = 3;

/*
 * Shows the message with copies of its inserts, in their order, and releases
 * the copies right after the host call, so the host never sees the caller's
 * own strings.  When a copy cannot be taken nothing is shown (a message with
 * an insert missing would say something else than meant), the copies taken
 * are released and the result is false.
 */
bool showWithInsertCopies(const char *messageKey, const char *const *inserts, int count,
                          const char *messageFile, bool flag) {
  char *copies[kMaxInserts] = {};
  bool copied = true;
  for (int i = 0; i < count && copied; ++i) {
    copies[i] = strdup(inserts[i]);
    copied = copies[i] != nullptr;
  }
  if (copied)
    displayMsg(messageKey, copies, messageFile, 1, count, flag ? 1 : 0);
  for (int i = 0; i < count; ++i)
    free(copies[i]);
  return copied;
}

} // namespace

/*
 * The family of displayOneParamMessage, displayTwoParamMessage and
 * displayThreeParamMessage: the inserts come first, then the message key,
 * the message file and the flag, all passed to the host unchanged.  Nothing
 * is reported; when there is no memory for the copies the message is not
 * shown and an error record says so.
 */
extern "C" void displayOneParamMessage(const char *insert, const char *messageKey,
                                       const char *messageFile, bool flag) {
  WPT_TRACE_ENTRY("displayOneParamMessage");
  const char *const inserts[] = {insert};
  if (!showWithInsertCopies(messageKey, inserts, 1, messageFile, flag))
    WPT_TRACE_ERROR("no memory for the inserts of message [%s]", messageKey);
  WPT_TRACE_EXIT();
}

extern "C" void displayTwoParamMessage(const char *insert1, const char *insert2,
                                       const char *messageKey, const char *messageFile, bool flag) {
  WPT_TRACE_ENTRY("displayTwoParamMessage");
  const char *const inserts[] = {insert1, insert2};
  if (!showWithInsertCopies(messageKey, inserts, 2, messageFile, flag))
    WPT_TRACE_ERROR("no memory for the inserts of message [%s]", messageKey);
  WPT_TRACE_EXIT();
}

extern "C" void displayThreeParamMessage(const char *insert1, const char *insert2,
                                         const char *insert3, const char *messageKey,
                                         const char *messageFile, bool flag) {
  WPT_TRACE_ENTRY("displayThreeParamMessage");
  const char *const inserts[] = {insert1, insert2, insert3};
  if (!showWithInsertCopies(messageKey, inserts, 3, messageFile, flag))
    WPT_TRACE_ERROR("no memory for the inserts of message [%s]", messageKey);
  WPT_TRACE_EXIT();
}

/*
 * Prints the resource text of messageKey without the indentation of a
 * message: the key is the one key of a one-row, one-column keyed output whose
 * value is a single blank.  Both tables are values tables and go back
 * through deleteValuesArray, the key table first.  When a table cannot be
 * built nothing is printed and an error record says so.
 */
extern "C" void displayUnindentedMessage(const char *messageKey, const char *resourceFile) {
  WPT_TRACE_ENTRY("displayUnindentedMessage");
  char **keys = static_cast<char **>(malloc(sizeof(char *)));
  if (keys != nullptr)
    keys[0] = strdup(messageKey);
  char **values = static_cast<char **>(malloc(sizeof(char *)));
  if (values != nullptr)
    values[0] = strdup(" ");
  if (keys != nullptr && keys[0] != nullptr && values != nullptr && values[0] != nullptr)
    vOutputResourceData(&keys, resourceFile, 1, 1, &values, 0);
  else
    WPT_TRACE_ERROR("no memory for the output tables of [%s]", messageKey);
  deleteValuesArray(keys, 1);
  deleteValuesArray(values, 1);
  WPT_TRACE_EXIT();
}
