// main() for the tests that run JUCE code: sandboxes HOME (so the documents folder, preset folder and
// settings files live in a fresh temporary folder), initialises JUCE without a display, and turns
// every JUCE assertion into a test failure. On Windows the user profile is sandboxed instead, in a
// folder whose name is not ASCII, as many users' profile folders are.

#include "JuceTestSupport.h"
#include "SandboxHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

namespace
{
std::string sandboxHomePath;

class AssertionsFailTests final : public juce::Logger
{
    void logMessage(const juce::String& message) override
    {
        if (message.contains("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};
} // namespace

namespace krs::test
{
juce::File sandboxHome()
{
    return juce::File(sandboxHomePath);
}
} // namespace krs::test

int main(int argc, char** argv)
{
    sandboxHomePath = krs::test::makeSandboxHome();
    if (sandboxHomePath.empty())
        return 2;

    testing::InitGoogleTest(&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        AssertionsFailTests logger;
        juce::Logger::setCurrentLogger(&logger);
        result = RUN_ALL_TESTS();
        juce::Logger::setCurrentLogger(nullptr);
    }

    juce::File(sandboxHomePath).deleteRecursively();
    return result;
}
