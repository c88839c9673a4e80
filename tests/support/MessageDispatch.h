#pragma once
// The framework's dispatch of one message on Linux. The framework's own dispatch loop cannot
// be restarted once stopped, so the tests run the message thread message by message:
//
//     while (juce::dispatchNextMessageOnSystemQueue(true)) {}   // every pending message
//
// The framework defines the function in its Linux messaging code without declaring it in a
// header; it is declared here, once for every test.

#include <juce_events/juce_events.h>

#include "plugin/FrameworkVersion.h"

static_assert(talvo::frameworkIs(7, 0, 5),
              "tests/support/MessageDispatch.h declares juce::dispatchNextMessageOnSystemQueue, "
              "which JUCE 7.0.5 defines in juce_events/native/juce_linux_Messaging.cpp without a "
              "declaration in its headers. Re-check that it still exists with this signature, "
              "dispatches one pending message and, given true, returns false at once when none "
              "is waiting; then name the new version here.");

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce
