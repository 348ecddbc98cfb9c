// main() for the tests through a real host. Like the other JUCE tests it sandboxes HOME (the hosted
// plug-in writes its model files into the documents folder) and turns the host's JUCE assertions
// into failures, but it links only the host, never the plug-in's code: the plug-in comes from the
// built bundle on disk.

#include "HostTestSupport.h"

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

namespace krs::hosttest
{
juce::File sandboxHome()
{
    return juce::File(sandboxHomePath);
}
} // namespace krs::hosttest

int main(int argc, char** argv)
{
    char pathTemplate[] = "/tmp/krs6x-host-test-home-XXXXXX";
    if (mkdtemp(pathTemplate) == nullptr)
        return 2;
    sandboxHomePath = pathTemplate;
    setenv("HOME", pathTemplate, 1);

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
