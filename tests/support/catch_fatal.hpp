#pragma once
// The fatal condition that a call raises, for tests that check its stream and exact lines.
#include "model/fatal.hpp"

#include <gtest/gtest.h>

namespace peld::test {

template <class Call>
fatal_error catch_fatal(Call&& call) {
    try {
        call();
    } catch (const fatal_error& fault) {
        return fault;
    }
    ADD_FAILURE() << "the call ended without a fatal condition";
    return {message_stream::standard_error, "<none>"};
}

} // namespace peld::test
