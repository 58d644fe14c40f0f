/*
 * Exercises the real POSIX file system through its IFile and seam interfaces, each test working in
 * its own temporary directory. The tests cover how each open disposition treats a present or
 * missing file, and positioned I/O and resizing past the end. They also cover the errno and path
 * carried by raised errors, the refusal of anything but a regular file, and lexical path
 * expansion. Two helpers wrap the open: one returns the file, the other the errno of the raised
 * EPlatformError.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/path_names.h"
#include "platform/testing/file_text.h"
#include "platform/testing/temp_dir.h"

namespace tlvx {
namespace {

using test::ReadAll;
using test::WriteText;

std::unique_ptr<IFile> OpenRW(const std::string& path, TDisposition d) {
    return RealFileSystem().Open(path, TFileAccess::ReadWrite, d);
}

// Any file that does open is dropped at once; 0 means no EPlatformError was raised.
int OpenErrno(const std::string& path, TFileAccess a, TDisposition d) {
    try {
        RealFileSystem().Open(path, a, d);
    } catch (const EPlatformError& e) {
        return e.Errno();
    }
    return 0;
}

TEST(PosixFile, Dispositions) {
    TTestTempDir dir;
    const std::string path = dir.File("a.bin");
    // Neither access may create a missing file under OpenExisting, so the path stays absent.
    EXPECT_EQ(OpenErrno(path, TFileAccess::ReadWrite, TDisposition::OpenExisting), ENOENT);
    EXPECT_EQ(OpenErrno(path, TFileAccess::Read, TDisposition::OpenExisting), ENOENT);
    EXPECT_FALSE(RealFileSystem().Exists(path));

    WriteText(*OpenRW(path, TDisposition::CreateNew), "hello");
    // CreateNew made the file; a second CreateNew on the now present path fails with EEXIST.
    EXPECT_EQ(OpenErrno(path, TFileAccess::ReadWrite, TDisposition::CreateNew), EEXIST);
    {
        auto f = OpenRW(path, TDisposition::OpenAlways);  // keeps the content
        EXPECT_EQ(ReadAll(*f), "hello");
        // One byte at offset 0 overwrites the 'h' in place, so the file reads "Jello" once this
        // handle closes.
        WriteText(*f, "J", 0);
    }
    EXPECT_EQ(ReadAll(*RealFileSystem().Open(path, TFileAccess::Read, TDisposition::OpenExisting)),
              "Jello");
    EXPECT_EQ(OpenRW(path, TDisposition::CreateAlways)->Size(), 0u);  // truncates

    const std::string other = dir.File("b.bin");
    EXPECT_EQ(OpenRW(other, TDisposition::OpenAlways)->Size(), 0u);  // creates
    EXPECT_TRUE(RealFileSystem().Exists(other));
    EXPECT_EQ(OpenRW(dir.File("c.bin"), TDisposition::CreateAlways)->Size(), 0u);
    // OpenAlways creates only the file, never a missing parent directory, so the open fails with
    // ENOENT.
    EXPECT_EQ(OpenErrno(dir.File("none/x"), TFileAccess::ReadWrite, TDisposition::OpenAlways),
              ENOENT);
    // A truncating disposition with read-only access is rejected with EINVAL.
    EXPECT_EQ(OpenErrno(path, TFileAccess::Read, TDisposition::CreateAlways), EINVAL);
}

TEST(PosixFile, PositionedIoSizeAndSync) {
    TTestTempDir dir;
    auto f = OpenRW(dir.File("io.bin"), TDisposition::CreateNew);
    // Writing at offset 10 on an empty file extends it to 13 bytes.
    WriteText(*f, "abc", 10);  // a gap reads back as zeros
    EXPECT_EQ(f->Size(), 13u);
    EXPECT_EQ(ReadAll(*f), std::string(10, '\0') + "abc");
    char buf[8];
    // From offset 11 only bytes 11 and 12 remain, so an 8-byte read returns 2; a read past the end
    // returns 0 rather than raising.
    EXPECT_EQ(f->ReadAt(buf, 8, 11), 2u);  // short only at the end
    EXPECT_EQ(f->ReadAt(buf, 8, 100), 0u);
    f->SetSize(5000);
    EXPECT_EQ(f->Size(), 5000u);
    // Growing to 5000 and then shrinking to 11 keeps the first 11 bytes: ten zeros and the 'a'.
    f->SetSize(11);
    EXPECT_EQ(ReadAll(*f), std::string(10, '\0') + "a");
    f->Sync();

    // 3 << 20 bytes, with element i holding the low byte of i*7, so the values vary from byte to
    // byte.
    std::vector<uint8_t> big(3 << 20);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    f->WriteAt(big.data(), big.size(), 1);
    std::vector<uint8_t> back(big.size());
    // Offset 1 makes the transfer unaligned; for a range wholly inside the file the full count
    // must come back.
    ASSERT_EQ(f->ReadAt(back.data(), back.size(), 1), big.size());
    EXPECT_EQ(back, big);
}

TEST(PosixFile, ErrorsCarryErrnoAndSystemText) {
    TTestTempDir dir;
    const std::string path = dir.File("ro.bin");
    WriteText(*OpenRW(path, TDisposition::CreateNew), "x");
    auto f = RealFileSystem().Open(path, TFileAccess::Read, TDisposition::OpenExisting);
    try {
        WriteText(*f, "y");
        FAIL() << "write on a read-only open succeeded";
    } catch (const EPlatformError& e) {
        // The write fails in the system call on a read-only handle, so the error carries that
        // errno, the system's text for it, and the path.
        EXPECT_EQ(e.Errno(), EBADF);
        EXPECT_EQ(e.SystemText(), "Bad file descriptor");
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
    // Truncation through the read-only handle raises too, and neither failure changes the content.
    EXPECT_THROW(f->SetSize(0), EPlatformError);
    EXPECT_EQ(ReadAll(*f), "x");
}

// Only regular files open, and a named pipe is turned away without a wait
// for a writer (the test would hang); every refusal names the file.
TEST(PosixFile, OnlyRegularFilesOpenAndChecksThatCannotTellRaise) {
    TTestTempDir dir;
    const std::string pipe = dir.File("pipe"), folder = dir.File("folder");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0666));
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0777));
    // Each non-regular kind is tried with both accesses under OpenAlways, which would otherwise
    // create.
    for (const std::string& path : {pipe, folder})
        for (TFileAccess access : {TFileAccess::Read, TFileAccess::ReadWrite}) {
            try {
                RealFileSystem().Open(path, access, TDisposition::OpenAlways);
                ADD_FAILURE() << path << " opened";
            } catch (const ENotRegularFile& e) {
                EXPECT_EQ(path, e.Path());
            } catch (const EPlatformError& e) {
                EXPECT_EQ(path, folder);  // a directory may refuse O_RDWR itself
                EXPECT_EQ(EISDIR, e.Errno());
            }
        }
    EXPECT_THROW(RealFileSystem().Open(pipe, TFileAccess::Read, TDisposition::OpenExisting), ENotRegularFile);

    // Missing, also under a file, is "no"; a loop of links is no answer.
    EXPECT_FALSE(RealFileSystem().Exists(dir.File("none")));
    // A path below a named pipe cannot exist, so Exists answers false rather than raising.
    EXPECT_FALSE(RealFileSystem().Exists(pipe + "/below"));
    ASSERT_EQ(0, ::symlink("loop-b", dir.File("loop-a").c_str()));
    ASSERT_EQ(0, ::symlink("loop-a", dir.File("loop-b").c_str()));
    try {
        RealFileSystem().Exists(dir.File("loop-a"));
        ADD_FAILURE() << "a loop of links was answered";
    } catch (const EPlatformError& e) {
        EXPECT_EQ(ELOOP, e.Errno());
        EXPECT_EQ(dir.File("loop-a"), e.Path());
    }

    // A link leads to a database, but not to a file made beside one
    // (noFollow): dangling or not, it is refused, and nothing is made at its
    // end.
    const std::string target = dir.File("target"), link = dir.File("link");
    // The returned handle is a temporary, so the target is made and closed at once.
    RealFileSystem().Open(target, TFileAccess::ReadWrite, TDisposition::CreateNew);
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    ASSERT_EQ(0, ::symlink(dir.File("made").c_str(), dir.File("dangling").c_str()));
    // Without noFollow the link is followed to the regular file and opens.
    RealFileSystem().Open(link, TFileAccess::Read, TDisposition::OpenExisting);
    TFileOptions noFollow;
    noFollow.noFollow = true;
    for (const std::string& path : {link, dir.File("dangling")})
        EXPECT_THROW(RealFileSystem().Open(path, TFileAccess::ReadWrite, TDisposition::OpenAlways, noFollow),
                     ENotRegularFile);
    // OpenAlways through the dangling link did not create its end.
    EXPECT_FALSE(RealFileSystem().Exists(dir.File("made")));

    // Which file a path names: one that cannot be told raises.
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // fd is the target, so a link resolving to it counts as ThisFile; the pipe is another file, a
    // missing path is Nothing, and the loop raises.
    EXPECT_EQ(TPathNames::ThisFile, PathNamesOf(fd, link));
    EXPECT_EQ(TPathNames::AnotherFile, PathNamesOf(fd, pipe));
    EXPECT_EQ(TPathNames::Nothing, PathNamesOf(fd, dir.File("none")));
    EXPECT_THROW(PathNamesOf(fd, dir.File("loop-a")), EPlatformError);
    ::close(fd);
}

TEST(PosixFile, WriteThroughAndNoHintStillWork) {
    TTestTempDir dir;
    TFileOptions options;
    options.writeThrough = true;
    options.randomAccess = false;
    auto f = RealFileSystem().Open(dir.File("wt.bin"), TFileAccess::ReadWrite,
                                   TDisposition::CreateNew, options);
    WriteText(*f, "durable");
    EXPECT_EQ(ReadAll(*f), "durable");
}

TEST(FileSystemSeam, ExistsRemoveAndDirectorySync) {
    TTestTempDir dir;
    const std::string path = dir.File("r.bin");
    // Remove on a missing path returns false rather than raising.
    EXPECT_FALSE(FileSystem().Remove(path));
    OpenRW(path, TDisposition::CreateNew);
    EXPECT_TRUE(FileSystem().Exists(path));
    FileSystem().SyncDirectoryOf(path);
    EXPECT_TRUE(FileSystem().Remove(path));
    EXPECT_FALSE(FileSystem().Exists(path));
    EXPECT_THROW(FileSystem().SyncDirectoryOf(dir.File("missing/x")), EPlatformError);
    // With no replacement installed, the seam hands back the real file system object itself.
    EXPECT_EQ(&FileSystem(), &RealFileSystem());
}

TEST(FileSystemSeam, ExpandFileNameIsLexical) {
    // The dots are resolved by text alone: "b" goes with its "..", and "." vanishes.
    EXPECT_EQ(ExpandFileName("/a/b/../c/./d"), "/a/c/d");
    EXPECT_EQ(ExpandFileName("/a//b/"), "/a/b/");
    const std::string cwd = std::filesystem::current_path().string();
    // A relative path is joined to the current directory first, and neither it nor its folders
    // need exist.
    EXPECT_EQ(ExpandFileName("x/../y.orv"), cwd + "/y.orv");
    EXPECT_EQ(ExpandFileName("not-there/z.orv"), cwd + "/not-there/z.orv");
}

}  // namespace
}  // namespace tlvx
