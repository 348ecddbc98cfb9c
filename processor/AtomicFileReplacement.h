#pragma once

#include <cstddef>
#include <string>

// Replacing a file's contents so that a reader (another instance, another process, a crash halfway)
// sees either the old or the new contents, never a part: the bytes go into a hidden temporary file
// beside the target, whose size is checked once it is closed, and the temporary is renamed over the
// target. Until that rename an existing target stays as it was. The temporary's name does not end in
// the target's extension, so a leftover one is never taken for a preset or a model, and its length
// does not depend on the target's, so it never makes a name too long that the file system takes.
namespace atomic_file
{
// True when the file at the UTF-8 path holds exactly the bytes. A failure leaves no temporary file.
bool replace(const std::string& utf8Path, const void* data, std::size_t size);
} // namespace atomic_file
