#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Reading a whole file that must be a regular one (a model file, a preset). Opened without blocking
// and checked for its type once open, so a FIFO, a device or a link to either in the file's place
// fails at once instead of waiting for a writer; its size is taken from the open file before
// anything is read.
namespace regular_file
{
enum class ReadResult
{
    read,       // bytes holds the whole file
    unreadable, // missing, not a regular file, no read access, or changing while being read
    tooLarge    // larger than the limit; nothing was read
};

// bytes keeps its capacity, so a read no larger than an earlier one allocates nothing.
ReadResult read(const std::string& utf8Path, std::size_t maximumSize, std::vector<char>& bytes);
} // namespace regular_file
