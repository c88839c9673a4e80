// The test programs' entry point. Before the framework touches any file, HOME and
// XDG_CONFIG_HOME point at a fresh temporary folder, so the settings file and the user
// presets of the machine are never read or written. The framework's assertions are routed
// to a logger that turns each into a test failure.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "tests/support/TemporaryHome.h"

namespace
{

class AssertionsFailTests : public juce::Logger
{
public:
    void logMessage(const juce::String& message) override
    {
        if (message.startsWith("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};

} // namespace

int main(int argc, char** argv)
{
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
