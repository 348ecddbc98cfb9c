// Replacing a file's contents whole: model files, presets and the embedder's sources all go through it.

#include "AtomicFileReplacement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Each test works in a new temporary folder that is deleted afterwards. The helpers turn paths
// into UTF-8 strings for atomic_file::replace, then read back the target's bytes and the folder's
// listing, so a test notices both wrong contents and a stray file beside the target.
class AtomicFileReplacementTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The random number keeps runs apart in the shared temporary directory, and the non-ASCII
        // letters make each path in these tests depend on correct UTF-8 handling.
        folder =
            fs::temp_directory_path() /
            fs::u8path("krs-atomic-" + std::to_string(std::random_device{}()) + "-J\xc3\xb6rg-\xe9\x9f\xb3");
        // create_directories returns false for a folder that already exists, so a name collision
        // stops the test instead of reusing old files.
        ASSERT_TRUE(fs::create_directories(folder));
    }
    void TearDown() override { fs::remove_all(folder); }

    static inline const std::string unreadable = "(unreadable)";

    static std::string contents(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        // Opening at the end makes tellg the file's size. A file that did not open gets size 0,
        // and its stream stays failed through the seek and read.
        std::string bytes(in ? static_cast<size_t>(in.tellg()) : 0, '\0');
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // An empty file gives "" because reading zero bytes succeeds; a missing file or a short
        // read gives the marker instead.
        return in ? bytes : unreadable;
    }

    static bool replace(const fs::path& file, const std::string& bytes)
    {
        return atomic_file::replace(file.u8string(), bytes.data(), bytes.size());
    }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        // The iteration order is unspecified, so compare the result only with lists of one name,
        // or sort it first.
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().u8string());
        return names;
    }

    fs::path folder;
};

TEST_F(AtomicFileReplacementTest, TheTargetHoldsExactlyTheBytesAndNothingIsLeftBeside)
{
    struct Case
    {
        const char* what;
        std::function<void(const fs::path&)> before;
        std::string bytes;
    };
    const std::string longer(100000, 'x');
    // The last case passes its length, 6, because the leading zero byte would otherwise end the
    // string; its line-ending bytes would show a text-mode write.
    const std::vector<Case> cases{
        {"no file yet", [](const fs::path&) {}, "new"},
        {"a longer file", [&](const fs::path& f) { std::ofstream(f, std::ios::binary) << longer; }, "short"},
        {"a shorter file", [](const fs::path& f) { std::ofstream(f, std::ios::binary) << "x"; }, longer},
        {"nothing to write", [](const fs::path& f) { std::ofstream(f, std::ios::binary) << "old"; }, ""},
        {"bytes of every value", [](const fs::path&) {}, std::string("\0\x01\xff\r\n\x1a", 6)},
    };
    const auto target = folder / fs::u8path("Preset \xd0\x98\xd1\x80\xd0\xb0.rcp");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears the previous case's result, so that "no file yet" is true when its turn comes.
        fs::remove(target);
        c.before(target);
        ASSERT_TRUE(replace(target, c.bytes));
        EXPECT_EQ(contents(target), c.bytes);
        EXPECT_EQ(entries(), std::vector<std::string>{target.filename().u8string()});
    }
}

TEST_F(AtomicFileReplacementTest, AFailedReplacementLeavesTheFolderAsItWas)
{
    const auto aFolder = folder / "Sub.rcp";
    ASSERT_TRUE(fs::create_directory(aFolder));
    // This file shows whether a failed call emptied or replaced the folder.
    std::ofstream(aFolder / "inside", std::ios::binary) << "kept";

    struct Case
    {
        const char* what;
        std::string path;
    };
    const std::vector<Case> cases{
        {"the empty path", ""},
        {"a folder in the target's place", aFolder.u8string()},
        {"a target in a folder that does not exist", (folder / "missing" / "x.rcp").u8string()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(atomic_file::replace(c.path, "abc", 3));
        // Also proves that "missing" was not created on the way.
        EXPECT_EQ(entries(), std::vector<std::string>{"Sub.rcp"});
        EXPECT_EQ(contents(aFolder / "inside"), "kept");
    }
}

// The temporary's name does not grow with the target's: a name the file system just takes works.
TEST_F(AtomicFileReplacementTest, ANameAtTheFileSystemsLengthLimitIsReplaced)
{
    // 251 + 4 = 255 characters, the usual limit for one name; a temporary named after the target
    // plus a suffix would not fit.
    const auto target = folder / (std::string(251, 'n') + ".rcp");
    ASSERT_TRUE(replace(target, "first"));
    ASSERT_TRUE(replace(target, "second"));
    EXPECT_EQ(contents(target), "second");
    EXPECT_EQ(entries().size(), 1u);
}

// A reader never sees a part of a replacement, nor a missing file. Windows refuses to rename over a
// file that is open for reading, and refuses an open while the rename runs: there a replacement may
// fail while the reader holds the file (the old contents stay whole), and a read may find the file
// busy, but never a part of it.
TEST_F(AtomicFileReplacementTest, AReaderSeesTheOldOrTheNewContentsNeverAPart)
{
    const auto target = folder / "model.json";
    // The two contents differ in letter and length, so a truncated or mixed read equals neither.
    const std::string a(64 * 1024, 'a');
    const std::string b(48 * 1024, 'b');
    // The target must exist before the reader starts, or early reads would count as busy.
    ASSERT_TRUE(replace(target, a));

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> busy{0};
    std::atomic<int> reads{0};
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                const auto seen = contents(target);
                if (seen == unreadable)
                    ++busy;
                else if (seen != a && seen != b)
                    ++torn;
                ++reads;
            }
        });
    int replaced = 0;
    std::string expected = a;
    for (int i = 0; i < 300; ++i)
    {
        // Even rounds write b, so the first round already changes the contents.
        const auto& next = i % 2 == 0 ? b : a;
        if (replace(target, next))
        {
            ++replaced;
            // Moves on only after a success; a refused replacement must leave the earlier
            // contents.
            expected = next;
        }
    }
    // Must come before the join, since the reader loops until it sees this. Avoid a returning
    // ASSERT while the thread runs: destroying a joinable std::thread ends the program.
    done = true;
    reader.join();

#ifdef _WIN32
    EXPECT_GT(replaced, 0);
#else
    EXPECT_EQ(replaced, 300);
    EXPECT_EQ(busy.load(), 0);
#endif
    // Without at least one read, a torn count of zero would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(contents(target), expected);
    EXPECT_EQ(entries().size(), 1u);
}
} // namespace
