// Image data read from named files and shared memory: only when allowed,
// only regular files outside the system's pseudo-file folders, never blocking,
// removing only marked temporary names, one answer for every failure.

#include "../TerminalTestSupport.h"
#include "Grelmark/Core/Graphics/FileTransmission.h"
#include "Grelmark/Core/Strings/Base64.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace grelmark;
namespace fs = std::filesystem;

namespace {

// A scratch folder named after the process id, so that test processes running side by side do not
// share it. It is removed with everything in it on destruction, and the error code keeps a failed
// removal from throwing.
struct Folder {
    fs::path path;
    Folder() {
        path = fs::temp_directory_path() / ("grelmark-files-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path write(const std::string& name, const std::string& bytes) const {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned. Binary mode writes them unchanged.
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

ByteSpan span(const std::string& s) {
    return ByteSpan(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Passes the name to FileTransmission::read as raw bytes, with offset and size given as asked. A
// refusal becomes nullopt, and the bytes read come back as a string.
std::optional<std::string> read(char medium, const std::string& name, int64_t offset = 0, int64_t size = 0) {
    auto bytes = FileTransmission::read(medium, span(name), offset, size);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

TEST(FileTransmission, ReadsOnlyRegularFilesOutsideSystemFolders) {
    Folder folder;
    const fs::path file = folder.write("picture.bin", "0123456789");
    EXPECT_EQ(read('f', file), "0123456789");
    // Size 0 means the whole file. Offset 2 with size 3 gives "234", and a size of 100 from offset
    // 8 is cut to the two bytes left, "89".
    EXPECT_EQ(read('f', file, 2, 3), "234");
    EXPECT_EQ(read('f', file, 8, 100), "89");
    const fs::path fifo = folder.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link itself sits in the scratch folder, so refusing it shows that the link's target is
    // what gets judged.
    fs::create_symlink("/proc/self/environ", folder.path / "link");
    const struct {
        const char* what;
        std::string name;
        int64_t offset;
    } refused[] = {
        {"a FIFO (would block)", fifo, 0},
        {"a link into /proc", folder.path / "link", 0},
        {"/proc", "/proc/self/environ", 0},
        {"a device", "/dev/zero", 0},
        {"a folder", folder.path, 0},
        {"nothing there", folder.path / "missing", 0},
        {"an offset past the end", file, 10},
        {"a negative offset", file, -1},
        {"a NUL in the name", std::string("a\0b", 3), 0},
    };
    // Each refusal runs on its own line. Offset 10 equals the file's length, so an offset that
    // leaves no byte to read is refused too.
    for (const auto& r : refused)
        EXPECT_FALSE(read('f', r.name, r.offset)) << r.what;
}

TEST(FileTransmission, RemovesOnlyMarkedTemporaryFilesItRead) {
    Folder folder;
    const fs::path plain = folder.write("picture.bin", "abc");
    // Medium 't' refuses a name without the temporary-file mark and leaves that file in place.
    EXPECT_FALSE(read('t', plain));
    EXPECT_TRUE(fs::exists(plain));
    const fs::path marked = folder.write("x-tty-graphics-protocol-1", "abc");
    EXPECT_EQ(read('t', marked), "abc");
    EXPECT_FALSE(fs::exists(marked));
}

TEST(FileTransmission, SharedMemoryIsUnlinkedOnlyWhenMarked) {
    // The marked name must be gone after the read, while the plain one can still be opened. The
    // unlink at the end cleans up both.
    for (const std::string base : {"/grelmark-tty-graphics-protocol-", "/grelmark-plain-"}) {
        const std::string name = base + std::to_string(::getpid());
        const int fd = ::shm_open(name.c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "pixels", 6), 6);
        ::close(fd);
        // Offset 1 and size 3 of "pixels" give "ixe".
        EXPECT_EQ(read('s', name, 1, 3), "ixe");
        const int again = ::shm_open(name.c_str(), O_RDONLY, 0);
        EXPECT_EQ(again >= 0, base == "/grelmark-plain-") << name;
        if (again >= 0) ::close(again);
        ::shm_unlink(name.c_str());
    }
}

TEST(FileTransmission, TheTerminalReadsFilesOnlyWhenAllowed) {
    Folder folder;
    const fs::path file = folder.write("rgb.bin", std::string(12, '\x7f')); // 2 x 2 RGB
    const std::string command =
        "\x1b_Ga=t,t=f,f=24,s=2,v=2,i=9;" + Base64::encode(span(file.string())) + "\x1b\\";
    const std::string missing =
        "\x1b_Ga=t,t=f,f=24,s=2,v=2,i=9;" + Base64::encode(span((folder.path / "none").string())) + "\x1b\\";
    {
        grelmark::testing::TestTerminal t;
        t.feed(command);
        // A terminal with default test options refuses file transmission outright.
        EXPECT_EQ(t.delegate.replies, "\x1b_Gi=9;ENOTSUP: unsupported transmission\x1b\\");
    }
    grelmark::testing::RecordingDelegate delegate;
    TerminalOptions options;
    options.allowImageFileTransmission = true;
    Terminal terminal(&delegate, options);
    terminal.feed(command);
    EXPECT_EQ(delegate.replies, "\x1b_Gi=9;OK\x1b\\");
    delegate.replies.clear();
    // A file that is not there gets the answer a file that cannot be read gets.
    terminal.feed(missing);
    // The missing file gets EINVAL, the answer any unreadable file gets, so a reply does not show
    // whether a path exists.
    EXPECT_EQ(delegate.replies, "\x1b_Gi=9;EINVAL: bad payload\x1b\\");
}
