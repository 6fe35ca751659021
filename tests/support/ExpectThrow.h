// Checks that an action raises an exception of the system's family with the expected message.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

// Runs `action` and expects it to raise an E whose Message matches `message` (a text compares
// whole; a matcher such as testing::HasSubstr may stand instead). Another kind of exception
// passes through and fails the test as unexpected.
template <typename E>
void ExpectThrowWithMessage(const std::function<void()>& action,
                            const testing::Matcher<const std::string&>& message) {
  try {
    action();
    ADD_FAILURE() << "no exception; expected one whose message "
                  << testing::DescribeMatcher<const std::string&>(message);
  } catch (const E& e) {
    EXPECT_THAT(e.Message, message);
  }
}
