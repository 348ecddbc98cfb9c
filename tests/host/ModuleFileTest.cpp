// The built VST3 module as a file: the symbols it exports to the dynamic linker and the assertion
// logging it carries.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{
// Names of the dynamic symbols the module defines, as binutils' nm lists them.
std::set<std::string> exportedSymbols(const std::string& module)
{
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only --format=posix '" + module + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return names;
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr)
    {
        std::istringstream fields(line.data());
        std::string name;
        if (fields >> name)
            names.insert(name);
    }
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return names;
}

std::string contentOf(const std::string& file)
{
    std::ifstream stream(file, std::ios::binary | std::ios::ate);
    std::string content(static_cast<std::size_t>(std::max<std::streamoff>(stream.tellg(), 0)), '\0');
    stream.seekg(0);
    stream.read(content.data(), static_cast<std::streamsize>(content.size()));
    return content;
}

// Hosts find the module by these three; anything else exported (the engine, its kernel tables, the
// JSON library's instantiations) could clash with another module loaded into the same host.
TEST(ModuleFile, ExportsOnlyTheVst3EntryPoints)
{
    const std::set<std::string> expected{"GetPluginFactory", "ModuleEntry", "ModuleExit"};
    EXPECT_EQ(exportedSymbols(KRS_VST3_MODULE_FILE), expected);
}

// A release module logs no assertions (a host that passes an unexpected layout would otherwise get
// assertion lines from the audio thread on every block); debug and test builds keep them.
TEST(ModuleFile, LogsAssertionsOnlyOutsideReleaseBuilds)
{
    const auto module = contentOf(KRS_VST3_MODULE_FILE);
    ASSERT_GT(module.size(), 100000u);
    const bool logsAssertions = module.find("JUCE Assertion failure") != std::string::npos;
    EXPECT_EQ(logsAssertions, KRS_RELEASE_BUILD == 0);
}
} // namespace
