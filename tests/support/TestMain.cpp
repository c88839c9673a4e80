// The test programs' entry point. Before the framework touches any file, HOME and
// XDG_CONFIG_HOME point at a fresh temporary folder, so the settings file and the user
// presets of the machine are never read or written. The framework's assertions are routed
// to a logger that turns each into a test failure.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#include "tests/support/TemporaryHome.h"

// Without it a build with NDEBUG (Release) compiles the framework's assertions away, and the
// logger below would never hear of one.
#if !JUCE_LOG_ASSERTIONS
#error "The test programs need JUCE_LOG_ASSERTIONS=1, which keeps the framework's assertions in every build type"
#endif

namespace
{

// Assertions of the framework's hosting side that are about the framework itself, not the
// instrument: on Linux the plug-in module's JUCE runs its own message thread until a view
// is attached, so the module's request to the host to re-read the latency after
// prepareToPlay arrives from that thread, which the hosting code notes (and copes with).
const char* const toleratedAssertions[] = { "juce_VST3PluginFormat.cpp:3635" };

class AssertionsFailTests : public juce::Logger
{
public:
    void logMessage(const juce::String& message) override
    {
        if (!message.startsWith("JUCE Assertion failure"))
            return;
        for (const char* tolerated : toleratedAssertions)
            if (message.endsWith(tolerated))
                return;
        ADD_FAILURE() << message;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // These programs draw into images and never need a screen. Without a display name the
    // framework falls back to display :0, which the run loop test's virtual display may hold
    // for a while and then close under a running test; a name no server can have keeps every
    // test here headless.
    ::setenv("DISPLAY", ":65535", 1);

    talvo::test::TemporaryHome home;
    ::testing::InitGoogleTest(&argc, argv);

    AssertionsFailTests logger;
    juce::Logger::setCurrentLogger(&logger);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }

    juce::Logger::setCurrentLogger(nullptr);
    return result;
}
