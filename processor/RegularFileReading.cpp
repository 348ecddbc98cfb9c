#include "RegularFileReading.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <stringapiset.h>
#else
#include <unistd.h>
#endif

namespace regular_file
{
ReadResult read(const std::string& utf8Path, std::size_t maximumSize, std::vector<char>& bytes)
{
#ifdef _WIN32
    // The C runtime's narrow open would read the UTF-8 path in the ANSI code page, and lose letters
    // of user folders named outside it. Windows has no FIFOs in the file system to block on.
    wchar_t widePath[4096];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.c_str(), -1, widePath,
                            static_cast<int>(sizeof(widePath) / sizeof(widePath[0]))) <= 0)
        return ReadResult::unreadable;
    const int descriptor = ::_wopen(widePath, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0)
        return ReadResult::unreadable;

    struct _stat64 status = {};
    if (::_fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG || status.st_size < 0)
#else
    const int descriptor = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return ReadResult::unreadable;

    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
#endif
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
