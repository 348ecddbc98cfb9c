// Hosts create and delete short-lived instances while they scan; each one writes the six model
// files into the documents folder and must take them away again.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace krs::hosttest
{
namespace
{
juce::StringArray modelFilesIn(const juce::File& folder)
{
    juce::StringArray present;
    for (int index = 1; index <= 6; ++index)
    {
        const auto name = "krs0" + juce::String(index) + ".json";
        if (folder.getChildFile(name).exists())
            present.add(name);
    }
    return present;
}

TEST(HostScan, ScanAndInstanceLeaveNoModelFileBehind)
{
    const auto documents = documentsFolder();
    ASSERT_TRUE(documents.isAChildOf(sandboxHome())) << documents.getFullPathName();
    ASSERT_EQ(modelFilesIn(documents).joinIntoString(" "), "");

    EXPECT_EQ(host::HostedPlugin::scan(builtBundle()).size(), 1);
    EXPECT_EQ(modelFilesIn(documents).joinIntoString(" "), "") << "after the scan";

    {
        auto plugin = loadBuiltPlugin();
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(modelFilesIn(documents).size(), 6) << "while an instance lives";
    }
    EXPECT_EQ(modelFilesIn(documents).joinIntoString(" "), "") << "after the instance";
}
} // namespace
} // namespace krs::hosttest
