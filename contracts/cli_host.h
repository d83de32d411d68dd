/*
 * Command host services.
 *
 * The command-line host that loads a command plug-in exports these routines
 * from its own executable; plug-ins resolve them when they are loaded.  All
 * are called on the host's one thread.
 *
 * Values tables: a malloc'd array of rows x columns pointers to malloc'd
 * NUL-terminated strings (or null), row-major, without terminator.  The
 * receiver releases a table with deleteValuesArray and the number of cells.
 *
 * Message references, left by a plug-in in the request buffer for the host to
 * show: "NNNS@S" where NNN is the message number and S its severity (E or I),
 * optionally followed by "@", the insert count and each insert preceded by
 * "@"; the last insert is "HP" and is counted.
 */
#ifndef CONTRACTS_CLI_HOST_H
#define CONTRACTS_CLI_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes shared by the host and its plug-ins. */
enum {
  CLI_STATUS_OK = 0,
  CLI_STATUS_NOT_AUTHORISED = 2,
  CLI_STATUS_ROW_LIMIT = 5, /* parser: the hub cut the rowset at its row limit */
  CLI_STATUS_NO_OS_AGENT = 6,
  CLI_STATUS_FAILED = 8,
  CLI_STATUS_NOT_FOUND = 9,
  /* A command line the command cannot run (an unknown or repeated option, a
   * missing or malformed value): the command leaves its own message
   * reference and returns this, and the host exits with it.  The host's own
   * usage errors (found before any command runs) end with the same status. */
  CLI_STATUS_USAGE = 64
};

/* Nonzero when the user holds a session that the hub accepts.  Never fails
 * otherwise: an unreachable hub answers 0. */
int getUserAuthorization(void);

/* Parses the rowset of a SOAP response into a values table of columnCount
 * columns.  *rowCount must be 0 and *values null on entry.
 * Returns 0 (or CLI_STATUS_ROW_LIMIT when the hub cut the rowset): *rowCount
 * holds the rows and, when it is above 0, *values a table the caller owns.
 * Any other result (malformed XML, a SOAP fault, no rowset, a bad column
 * count, no memory): *rowCount stays 0 and nothing is handed over. */
int parseSoapResponseIntoArray(const char *soapResponse, int *rowCount, int columnCount,
                               char ***values);

/* Finds the first element named parent and, inside it, the text of its first
 * child element named child.  *value must be null on entry.  Returns 0 on
 * success, with *value either still null (no such element) or a malloc'd
 * copy the caller frees; nonzero when the text is not well formed. */
int parseChildValueFromSoapResponse(const char *parent, const char *child, const char *soapResponse,
                                    char **value);

/* Prints rowCount rows of columnCount cells under the headings that the
 * resource file holds for the keys of *keys (one row of columnCount keys).
 * Returns 0 when printed; nonzero when a key or the file is unknown or the
 * output could not be written.  Both tables stay the caller's. */
int outputResourceData(char ***keys, int columnCount, int keyRows, char headerFlag,
                       const char *resourceFile, char ***values, int valueFlag, int rowCount);

/* Prints keyed text: each key of *keys (keyCount of them) looked up in the
 * resource file, followed by its value from *values.  Tables stay the
 * caller's. */
int vOutputResourceData(char ***keys, const char *resourceFile, int keyCount, int valueCount,
                        char ***values, char rawFlag);

/* Shows the message key of the message file with insertCount inserts put in
 * in array order (inserts may be null when insertCount is 0).  Inserts stay
 * the caller's. */
int displayMsg(const char *messageKey, char **inserts, const char *messageFile, int style,
               int insertCount, char flag);

/* Shows a message of the deployment component's own message file. */
int displayCliXmlMsg(const char *messageKey, char **inserts, const char *messageFile,
                     int insertCount, int style);

#ifdef __cplusplus
}
#endif

#endif
