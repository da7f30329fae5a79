// Test helper: expects a callable to stop with platform::Panic carrying an
// exact message (internal failures are part of the contract of many calls).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/panic.hpp"

namespace platform::testing {

template <class Fn>
void expect_panic(Fn&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "expected panic: " << message;
    } catch (const platform::Panic& e) {
        EXPECT_EQ(e.message(), message);
    }
}

}  // namespace platform::testing
