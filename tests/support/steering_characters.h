// Characters that can steer a terminal beyond the ASCII controls: the C1
// controls (U+009B alone opens a control sequence as ESC [ does, U+009D an
// operating system command as ESC ] does) and the bidirectional embeddings,
// overrides and isolates, which reorder what follows them on the line.
#ifndef TESTS_SUPPORT_STEERING_CHARACTERS_H
#define TESTS_SUPPORT_STEERING_CHARACTERS_H

struct SteeringCharacter {
  const char *name;
  const char *utf8;
  const char *json;      // as the JSON output escapes it
  const char *printable; // as the host's messages show it
};

inline const SteeringCharacter kSteeringCharacters[] = {
    {"U+0080", "\xC2\x80", "\\u0080", "\\xc2\\x80"},
    {"U+0085 NEL", "\xC2\x85", "\\u0085", "\\xc2\\x85"},
    {"U+009B CSI", "\xC2\x9B", "\\u009b", "\\xc2\\x9b"},
    {"U+009D OSC", "\xC2\x9D", "\\u009d", "\\xc2\\x9d"},
    {"U+009F", "\xC2\x9F", "\\u009f", "\\xc2\\x9f"},
    {"U+202A LRE", "\xE2\x80\xAA", "\\u202a", "\\xe2\\x80\\xaa"},
    {"U+202B RLE", "\xE2\x80\xAB", "\\u202b", "\\xe2\\x80\\xab"},
    {"U+202C PDF", "\xE2\x80\xAC", "\\u202c", "\\xe2\\x80\\xac"},
    {"U+202D LRO", "\xE2\x80\xAD", "\\u202d", "\\xe2\\x80\\xad"},
    {"U+202E RLO", "\xE2\x80\xAE", "\\u202e", "\\xe2\\x80\\xae"},
    {"U+2066 LRI", "\xE2\x81\xA6", "\\u2066", "\\xe2\\x81\\xa6"},
    {"U+2067 RLI", "\xE2\x81\xA7", "\\u2067", "\\xe2\\x81\\xa7"},
    {"U+2068 FSI", "\xE2\x81\xA8", "\\u2068", "\\xe2\\x81\\xa8"},
    {"U+2069 PDI", "\xE2\x81\xA9", "\\u2069", "\\xe2\\x81\\xa9"},
};

// Their neighbours, which show as they are.
inline const char *const kShownCharacters[] = {
    "\xC2\xA0",     // U+00A0, after the C1 controls
    "\xE2\x80\xA9", // U+2029, before the embeddings
    "\xE2\x80\xAF", // U+202F, after the overrides
    "\xE2\x81\xA5", // U+2065, before the isolates
    "\xE2\x81\xAA", // U+206A, after them
};

#endif
