/*
 * The check run after every operation in the string tests: the length the
 * string reports is the length of the text it hands out, and the text is the
 * expected one.
 */
#ifndef TESTS_WPT_STRING_INVARIANT_H
#define TESTS_WPT_STRING_INVARIANT_H

#include "wpt_string.h"

#include <gtest/gtest.h>

#include <cstring>

inline ::testing::AssertionResult hasText(const WPT::String &s, const char *expected) {
  const WPT::CharStar text = s.c_str();
  if (text.get() == nullptr)
    return ::testing::AssertionFailure() << "c_str() is null";
  const std::size_t actualLength = std::strlen(text);
  if (actualLength != s.length())
    return ::testing::AssertionFailure() << "length() is " << s.length() << " but the text \""
                                         << text.get() << "\" has " << actualLength;
  if (std::strcmp(text, expected) != 0)
    return ::testing::AssertionFailure()
           << "text is \"" << text.get() << "\", expected \"" << expected << "\"";
  return ::testing::AssertionSuccess();
}

#endif
