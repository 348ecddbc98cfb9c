/*
 * Fills a randomly named sibling of the target, checks it and renames it into place; failures
 * after the sibling is opened also remove it.
 */
#include "AtomicFileReplacement.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace atomic_file
{
namespace
{
std::filesystem::path temporarySibling(const std::filesystem::path& target)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device entropy;
    std::string name = ".krs-";
    for (int i = 0; i < 4; ++i)
    {
        // Each word yields eight hex digits, lowest four bits first: 32 in all, so simultaneous
        // writers are unlikely to share a name.
        auto word = entropy();
        for (int j = 0; j < 8; ++j, word >>= 4)
            name += digits[word & 0xf];
    }
    // Staying in the target's directory keeps the rename within one file system, where it can
    // replace the target in one step.
    return target.parent_path() / std::filesystem::u8path(name + ".part");
}
} // namespace

bool replace(const std::string& utf8Path, const void* data, std::size_t size)
{
    if (utf8Path.empty())
        return false;

    std::error_code error;
    const auto target = std::filesystem::u8path(utf8Path);
    if (std::filesystem::is_directory(target, error))
        return false;

    const auto temporary = temporarySibling(target);
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open())
            return false;
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        // Read after close(), so a failed final flush counts too.
        written = !out.fail();
    }

    // A full disk can go unreported until the file is closed, or not at all; the size on disk tells.
    written = written && std::filesystem::file_size(temporary, error) == size && !error;
    if (written)
    {
        std::filesystem::rename(temporary, target, error);
        written = !error;
    }
    // remove() overwrites error, so the outcome must already be in written.
    if (!written)
        std::filesystem::remove(temporary, error);
    return written;
}
} // namespace atomic_file
