#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One embedded file: where it comes from, the names it is reached by and what its bytes look like.
struct EmbeddedResource
{
    std::string fileName;     // "knob1_330x287x77.png"
    std::string resourceName; // "knob1_330x287x77_png"
    std::string path;         // absolute path of the file
    int sizeInBytes = 0;
    std::uint32_t nameHash = 0;      // hash of resourceName, as findResource computes it
    std::uint64_t contentDigest = 0; // FNV-1a of the bytes, so a changed file changes the sources
    std::vector<char> bytes;         // loaded only when the sources carry the bytes themselves
};

// The resources in the order given on the command line, checked for everything the generated
// lookups rely on. Throws std::runtime_error naming the offending file.
class ResourceTable
{
public:
    ResourceTable(const std::string& inputDirectory, const std::vector<std::string>& fileNames,
                  bool keepBytes);

    const std::vector<EmbeddedResource>& resources() const { return entries; }

    // h = 31 * h + c over the bytes of the name taken as signed 8-bit values, modulo 2^32.
    static std::uint32_t hashName(const std::string& name);

    // The whole file, or false when it cannot be opened or read.
    static bool readFile(const std::string& path, std::vector<char>& bytes);

private:
    std::vector<EmbeddedResource> entries;

    static std::string resourceNameFor(const std::string& fileName);
    void checkHashes() const;
};
