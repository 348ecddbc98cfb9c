/*
 * Turns a list of file names into the checked, ordered entries from which the module's sources are
 * written. Construction goes in two passes: names are derived, hashed and compared first, then the
 * files are read for their size and digest. A problem in either pass throws, so a half-filled
 * table never reaches a caller. Hashing and file reading are static, and the tool also uses the
 * reading to compare its earlier output with the new text.
 */
#include "ResourceTable.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <stdexcept>

namespace
{
// Compares against ASCII ranges, so the locale has no say in what counts as a letter. An empty
// name or a leading digit is refused: "7seg_png" fails, "_7seg_png" passes.
bool isIdentifier(const std::string& name)
{
    auto isAsciiLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isAsciiDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.empty() || !(isAsciiLetter(name[0]) || name[0] == '_'))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_'; });
}

std::uint64_t fnv1a(const std::vector<char>& bytes)
{
    std::uint64_t digest = 0xcbf29ce484222325ull;
    for (char c : bytes)
    {
        // The cast keeps a negative char from being sign-extended, which would flip the upper 56
        // bits of the digest too.
        digest ^= static_cast<unsigned char>(c);
        digest *= 0x100000001b3ull;
    }
    return digest;
}

std::string hex(std::uint32_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text = "0x";
    // Takes the highest four bits first and keeps leading zeros, so 31 becomes "0x0000001f".
    for (int shift = 28; shift >= 0; shift -= 4)
        text += digits[(value >> shift) & 0xfu];
    return text;
}
} // namespace

ResourceTable::ResourceTable(const std::string& inputDirectory, const std::vector<std::string>& fileNames,
                             bool keepBytes)
{
    if (fileNames.size() > static_cast<std::size_t>(INT_MAX))
        throw std::runtime_error("too many files");

    for (const auto& fileName : fileNames)
    {
        EmbeddedResource resource;
        resource.fileName = fileName;
        resource.resourceName = resourceNameFor(fileName);
        resource.path = inputDirectory + "/" + fileName;
        resource.nameHash = hashName(resource.resourceName);
        entries.push_back(std::move(resource));
    }
    // Runs before the first file is opened, so a name clash is reported without reading any data.
    checkHashes();

    for (auto& resource : entries)
    {
        std::vector<char> bytes;
        if (!readFile(resource.path, bytes))
            throw std::runtime_error("cannot open or read " + resource.path);
        // Refusing INT_MAX itself means that the size plus one, for a zero byte after the data,
        // still fits an int.
        if (bytes.size() >= static_cast<std::size_t>(INT_MAX))
            throw std::runtime_error(resource.fileName + " is too large for an int byte size");

        resource.sizeInBytes = static_cast<int>(bytes.size());
        resource.contentDigest = fnv1a(bytes);
        // Moved last, because the size and digest above need the bytes. Without keepBytes they are
        // freed at the end of each pass, so only one file is held at a time.
        if (keepBytes)
            resource.bytes = std::move(bytes);
    }
}

std::uint32_t ResourceTable::hashName(const std::string& name)
{
    std::uint32_t h = 0;
    for (char byte : name)
    {
        const int value = static_cast<unsigned char>(byte);
        const int c = value < 128 ? value : value - 256;
        // Unsigned arithmetic wraps modulo 2^32 by definition, and a negative c converts to match:
        // -115 becomes 4294967181, which adds the same as subtracting 115.
        h = 31u * h + static_cast<std::uint32_t>(c);
    }
    return h;
}

bool ResourceTable::readFile(const std::string& path, std::vector<char>& bytes)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // An empty file succeeds with zero bytes read. After a failed read the vector already has its
    // new size, so its content must not be used when this returns false.
    return static_cast<bool>(in) && in.gcount() == static_cast<std::streamsize>(size);
}

std::string ResourceTable::resourceNameFor(const std::string& fileName)
{
    // The name in code is the file name with its one "." turned into "_", and must be an identifier.
    // With no "_" after the ".", the file name is also the resource name with its last "_" turned
    // back into ".", so either name gives the other.
    const auto dot = fileName.find('.');
    // The first test also keeps dot + 1 from being worked out on npos. "a.b.png" is refused here,
    // as is an empty name.
    if (dot == std::string::npos || fileName.find('.', dot + 1) != std::string::npos)
        throw std::runtime_error("\"" + fileName + "\" must contain exactly one \".\"");
    if (fileName.find('_', dot) != std::string::npos)
        throw std::runtime_error("\"" + fileName + "\" has a \"_\" after its \".\"");
    std::string name = fileName;
    std::replace(name.begin(), name.end(), '.', '_');
    // Also turns away names with a path separator, blank or hyphen, since only the "." was
    // replaced.
    if (!isIdentifier(name))
        throw std::runtime_error("\"" + fileName + "\" does not give a C++ identifier");
    return name;
}

void ResourceTable::checkHashes() const
{
    // findResource trusts the hash alone, so each resource name needs its own value and no file
    // name may land on one (it would otherwise find a resource by its file name).
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        // Starts at 0 and includes i itself, because a file name must be held against every
        // resource name, its own too. The pair test above that needs only j > i, and it also
        // catches a file listed twice.
        for (std::size_t j = 0; j < entries.size(); ++j)
        {
            if (j > i && entries[i].nameHash == entries[j].nameHash)
                throw std::runtime_error("\"" + entries[i].resourceName + "\" and \"" +
                                         entries[j].resourceName + "\" have the same hash " +
                                         hex(entries[i].nameHash));
            if (hashName(entries[j].fileName) == entries[i].nameHash)
                throw std::runtime_error("the file name \"" + entries[j].fileName +
                                         "\" has the hash of the resource name \"" + entries[i].resourceName +
                                         "\" (" + hex(entries[i].nameHash) + ")");
        }
    }
}
