/*
 * User prompts: answers read from standard input, one per line.
 *
 * After a read the rest of its line is discarded, so that what the user
 * typed after an answer never counts as the next one.  Only the rest of that
 * one line goes: when the answers come from a pipe or a file, the lines after
 * it are the next answers and stay in the stdio buffer.  End of input (or a
 * read error) ends a prompt with its "no" answer instead of asking forever.
 */
#include <stdio.h>
#include <string.h>

#include <new>

#include "cli_host.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_prompts.cpp", "1.0");

namespace {

// Shown after a word that is none of the accepted letters.
const char kRetryMessageKey[] = "037U";
const char kRetryMessageFile[] = "gxcgroupsUsg.xml";
const size_t kInsertBufferSize = 64;
const size_t kAnswerBufferSize = 16;

// Reads and drops what is left of the current line, its newline included.
void discardRestOfLine() {
  int c;
  do
    c = getchar();
  while (c != '\n' && c != EOF);
}

// Why standard input gave no answer, for the error record.
const char *inputFailure() {
  return ferror(stdin) ? "read error on standard input" : "end of standard input";
}

bool isYesOrNo(int c) { return c == 'Y' || c == 'y' || c == 'N' || c == 'n'; }

bool isRemoveOrUninstall(const char *word) {
  return strcmp(word, "r") == 0 || strcmp(word, "R") == 0 || strcmp(word, "u") == 0 ||
         strcmp(word, "U") == 0;
}

/*
 * Reads one word of at most 15 characters, skipping blanks and empty lines,
 * and drops the rest of its line.  False at end of input or on a read error.
 */
bool readWord(char (&answer)[kAnswerBufferSize]) {
  if (scanf("%15s", answer) != 1)
    return false;
  discardRestOfLine();
  answer[kAnswerBufferSize - 1] = '\0';
  return true;
}

} // namespace

/*
 * Reads the answer to the yes-or-no question that the caller has put up:
 * the first character of a line decides.  Any other character is rejected:
 * the rest of its line is dropped and the caller's message is shown with the
 * rejected character as its insert, until "Y", "y", "N" or "n" comes.  After
 * an accepted character the rest of its line stays unread.  True for yes;
 * false for no, and at end of input or on a read error.
 */
extern "C" bool confirmCommandExection(const char *messageKey, const char *messageFile) {
  WPT_TRACE_ENTRY_FLAGS("confirmCommandExecution", RAS1_FLAGS_PROMPT);
  int c = getchar();
  WPT_TRACE_DETAIL("Message key: [%s] Message File [%s]", messageKey, messageFile);
  while (c != EOF && !isYesOrNo(c)) {
    if (c != '\n') // an empty line has no rest to drop
      discardRestOfLine();
    const char rejected[2] = {static_cast<char>(c), '\0'};
    displayOneParamMessage(rejected, messageKey, messageFile, false);
    c = getchar();
  }
  if (c == EOF)
    WPT_TRACE_ERROR("no answer to message [%s]: %s", messageKey, inputFailure());
  const bool confirmed = c == 'Y' || c == 'y';
  WPT_TRACE_EXIT_VALUE(confirmed);
  return confirmed;
}

/*
 * Puts up the caller's question with its insert (cut to 63 characters) and
 * reads one-letter words until one is "r", "R", "u" or "U", showing "037U"
 * after each other word.  Returns the letter as typed; the NUL character at
 * end of input, on a read error, or when there is no memory for the insert.
 */
extern "C" char getRemoveOrUninstallReq(const char *insert, const char *messageFile,
                                        const char *messageKey) {
  WPT_TRACE_ENTRY("getRemoveOrUninstallReq");
  char **inserts = new (std::nothrow) char *[1];
  char *insertBuffer = new (std::nothrow) char[kInsertBufferSize];
  char answer[kAnswerBufferSize] = "";
  if (inserts == nullptr || insertBuffer == nullptr) {
    WPT_TRACE_ERROR("no memory for the insert of message [%s]", messageKey);
  } else {
    snprintf(insertBuffer, kInsertBufferSize, "%s", insert);
    inserts[0] = insertBuffer;
    displayMsg(messageKey, inserts, messageFile, 1, 1, 0);
    bool answered = readWord(answer);
    while (answered && !isRemoveOrUninstall(answer)) {
      displayMsg(kRetryMessageKey, nullptr, kRetryMessageFile, 1, 0, 0);
      answered = readWord(answer);
    }
    if (!answered) {
      WPT_TRACE_ERROR("no answer to message [%s]: %s", messageKey, inputFailure());
      answer[0] = '\0';
    }
  }
  const char choice = answer[0];
  delete[] insertBuffer;
  delete[] inserts;
  WPT_TRACE_EXIT_VALUE(choice);
  return choice;
}
