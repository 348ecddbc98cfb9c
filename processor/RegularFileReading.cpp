#include "RegularFileReading.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace regular_file
{
ReadResult read(const std::string& utf8Path, std::size_t maximumSize, std::vector<char>& bytes)
{
    const int descriptor = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return ReadResult::unreadable;

    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
    {
        ::close(descriptor);
        return ReadResult::unreadable;
    }
    if (static_cast<unsigned long long>(status.st_size) > maximumSize)
    {
        ::close(descriptor);
        return ReadResult::tooLarge;
    }

    bool ok = true;
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const auto count = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
        {
            ok = count == 0; // 0: the file became shorter; what it holds now is read
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    bytes.resize(done);

    // Grown since fstat: being written in place right now. Not read this time.
    char probe = 0;
    ok = ok && ::read(descriptor, &probe, 1) == 0;
    ::close(descriptor);
    return ok ? ReadResult::read : ReadResult::unreadable;
}
} // namespace regular_file
