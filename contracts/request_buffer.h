/*
 * The request buffer that a command host hands to its plug-ins.
 *
 * Every host allocates WPT_REQUEST_BUFFER_CAPACITY bytes (terminating NUL
 * included), and plug-ins never write more than that.
 *
 * How the figure was chosen: the longest text a builder of the utility module
 * writes is the deployment-status query, 131 fixed characters, three values
 * of at most 64 + 64 + 32 characters and a command value of at most 19.  A
 * value placed between quotes may grow to five times its length when every
 * character is '&' (written "&amp;"), so the worst case is
 * 131 + 5 * 160 + 19 = 950 characters.  1024 holds it with room to spare; a
 * text that does not fit is refused, never cut.
 */
#ifndef CONTRACTS_REQUEST_BUFFER_H
#define CONTRACTS_REQUEST_BUFFER_H

#define WPT_REQUEST_BUFFER_CAPACITY 1024

#endif
