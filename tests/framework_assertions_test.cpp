// The test programs fail the test that triggers one of the framework's assertions
// (tests/support/TestMain.cpp). That must hold in every test build: in the Release build
// NDEBUG is defined, and the assertions stay in the code only because the test configuration
// defines JUCE_LOG_ASSERTIONS.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{

TEST(FrameworkAssertions, FailTheTestThatTriggersOneInEveryTestBuild)
{
    // The framework's own code, compiled into the instrument's library, asserts a MIDI
    // channel of 1 to 16 (and goes on with channel 16).
    EXPECT_NONFATAL_FAILURE((void)juce::MidiMessage::controllerEvent(0, 7, 0), "JUCE Assertion failure");
}

} // namespace
