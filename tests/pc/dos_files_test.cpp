// DOS files over host folders: paths, handles, access and sharing modes.
#include "pc/dos_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pc {
namespace {

namespace fs = std::filesystem;
using dos::Access;
using dos::Share;

// Runs DosFileSystem on real files in a temporary folder mapped as drive C, and checks both the
// DOS error codes and the state of the host files. put() and get() reach the files directly, while
// read_all() and write_text() go through DOS handles. A second DosFileSystem on the same folder
// plays another machine, and a forked child plays another process. Host files are often made in
// lower case and opened in upper case, so matching without regard to case is exercised throughout.
struct DosFilesFixture : ::testing::Test {
    fs::path root;
    DosFileSystem files;

    DosFilesFixture() {
        char pattern[] = "/tmp/pest-dos-files-XXXXXX";
        root = ::mkdtemp(pattern);
        files.map_drive('C', root.string());
        files.set_current_drive('C');
    }
    ~DosFilesFixture() override {
        // Done ahead of the removal, so that no handle is still open on a file being deleted.
        files.close_all();
        fs::remove_all(root);
    }

    void put(const std::string& relative, const std::string& bytes) {
        fs::create_directories((root / relative).parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the next DOS call looks.
        std::ofstream(root / relative, std::ios::binary) << bytes;
    }
    std::string get(const std::string& relative) {
        std::ifstream in(root / relative, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string read_all(dos::Handle h) {
        std::string bytes;
        // So small that a text of more than seven bytes takes several reads, which tests the
        // handle's position as well. A read of zero bytes is the end of the file; an error ends
        // the loop too, and shows as missing contents.
        char buffer[7];
        uint16_t done = 0;
        while (files.read(h, buffer, sizeof buffer, done) == dos::dos_ok && done != 0)
            bytes.append(buffer, done);
        return bytes;
    }
    uint16_t write_text(dos::Handle h, const std::string& text) {
        uint16_t done = 0;
        const uint16_t result = files.write(h, text.data(), uint16_t(text.size()), done);
        // The count is checked only when the write succeeded. On an error the size is compared
        // with itself, and the caller judges the returned code.
        EXPECT_EQ(result == dos::dos_ok ? done : text.size(), text.size());
        return result;
    }
};

TEST_F(DosFilesFixture, PathsResolveAsOnDos) {
    put("pest.dat", "list");
    put("nodes/node1/pcboard.sys", "node 1");
    // A missing last name is "file not found". A missing folder on the way, a file used as a
    // folder, an unmapped drive or a wildcard is "path not found". Opening a folder itself is
    // "access denied".
    struct Case {
        const char* path;
        uint16_t result;
        const char* contents;
    } cases[] = {
        {"PEST.DAT", dos::dos_ok, "list"},
        {"C:\\PEST.DAT", dos::dos_ok, "list"},
        {"c:pest.dat", dos::dos_ok, "list"},
        {"\\NODES\\Node1\\PCBOARD.SYS", dos::dos_ok, "node 1"},
        {"C:/nodes/NODE1/pcboard.sys", dos::dos_ok, "node 1"},
        {"NODES\\.\\NODE1\\..\\NODE1\\PCBOARD.SYS", dos::dos_ok, "node 1"},
        {"..\\..\\..\\PEST.DAT", dos::dos_ok, "list"},  // no way above the drive's root
        {"MISSING.DAT", dos::dos_file_not_found, ""},
        {"NODES\\NODE2\\PCBOARD.SYS", dos::dos_path_not_found, ""},
        {"PEST.DAT\\X", dos::dos_path_not_found, ""},
        {"D:\\PEST.DAT", dos::dos_path_not_found, ""},
        {"NODES", dos::dos_access_denied, ""},
        {"PEST*.DAT", dos::dos_path_not_found, ""},
    };
    for (const Case& c : cases) {
        // Reset for each case, so the check after a failure shows that open left it alone.
        dos::Handle h = dos::no_handle;
        EXPECT_EQ(files.open(c.path, Access::read, Share::deny_none, h), c.result) << c.path;
        if (c.result == dos::dos_ok) {
            EXPECT_EQ(read_all(h), c.contents) << c.path;
            EXPECT_EQ(files.close(h), dos::dos_ok);
        } else {
            EXPECT_EQ(h, dos::no_handle) << c.path;
        }
    }
    // An existing file comes back in the host's own spelling.
    EXPECT_EQ(files.resolve("NODES\\NODE1\\PCBOARD.SYS"),
              (root / "nodes/node1/pcboard.sys").string());
    // For a name that does not exist yet, the folders take the host's spelling and the last part
    // stays as given. Without the folder there is no host path, and the result is empty.
    EXPECT_EQ(files.resolve("NODES\\NODE1\\NEW.TXT"), (root / "nodes/node1/NEW.TXT").string());
    EXPECT_EQ(files.resolve("NOPE\\NEW.TXT"), "");
}

// Whether a second open is allowed while a first is held, as SHARE decides.
struct ShareCase {
    Access first_access;
    Share first_share;
    Access second_access;
    Share second_share;
    bool allowed;
};

// The test works both ways: the first open's share mode must permit the second's access, and the
// second's share mode must permit the access the first already has. So a reader that denies
// writing is refused while a read-write handle is open, even though that handle denies nothing.
const ShareCase share_cases[] = {
    {Access::read, Share::deny_all, Access::read, Share::deny_none, false},
    {Access::read_write, Share::deny_all, Access::read, Share::compatibility, false},
    {Access::read, Share::deny_none, Access::read, Share::deny_all, false},
    {Access::read, Share::deny_write, Access::read, Share::deny_none, true},
    {Access::read, Share::deny_write, Access::write, Share::deny_none, false},
    {Access::read, Share::deny_write, Access::read, Share::deny_write, true},
    {Access::write, Share::deny_read, Access::write, Share::deny_none, true},
    {Access::write, Share::deny_read, Access::read, Share::deny_none, false},
    {Access::read_write, Share::deny_none, Access::read, Share::deny_write, false},
    {Access::read_write, Share::deny_none, Access::read_write, Share::deny_none, true},
    {Access::read, Share::compatibility, Access::read_write, Share::compatibility, true},
};

std::string describe(const ShareCase& c) {
    return "first " + std::to_string(int(c.first_access)) + "/" +
           std::to_string(int(c.first_share)) + " second " + std::to_string(int(c.second_access)) +
           "/" + std::to_string(int(c.second_share));
}

TEST_F(DosFilesFixture, SharingModesHoldBetweenHandlesAndBetweenMachines) {
    put("pcboard.sys", "x");
    DosFileSystem other_machine;
    other_machine.map_drive('C', root.string());
    for (const ShareCase& c : share_cases) {
        dos::Handle first = dos::no_handle;
        ASSERT_EQ(files.open("PCBOARD.SYS", c.first_access, c.first_share, first), dos::dos_ok)
            << describe(c);
        // Each case is tried from the same object and from a separate one, so a refusal cannot
        // rest on the first object's own handles alone.
        for (DosFileSystem* second_side : {&files, &other_machine}) {
            dos::Handle second = dos::no_handle;
            const uint16_t result =
                second_side->open("PCBOARD.SYS", c.second_access, c.second_share, second);
            EXPECT_EQ(result, c.allowed ? dos::dos_ok : dos::dos_sharing_violation) << describe(c);
            // Closed at once, or it would count as a holder when the other side tries.
            if (result == dos::dos_ok) second_side->close(second);
        }
        files.close(first);
    }
}

TEST_F(DosFilesFixture, DenyAllHoldsAgainstAnotherProcessUntilClosed) {
    put("pcboard.sys", "x");
    dos::Handle h = dos::no_handle;
    ASSERT_EQ(files.open("PCBOARD.SYS", Access::read_write, Share::deny_all, h), dos::dos_ok);
    const auto second_door = [&] {
        // The child reports the DOS error as its exit status. It leaves by _exit, which runs no
        // destructors, so the fixture's folder is not deleted under the parent.
        const pid_t child = ::fork();
        if (child == 0) {
            DosFileSystem node2;
            node2.map_drive('C', root.string());
            dos::Handle other = dos::no_handle;
            ::_exit(node2.open("C:\\PCBOARD.SYS", Access::read, Share::deny_none, other));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // -1 stands for a child that did not exit normally, and matches no expected code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(second_door(), dos::dos_sharing_violation);
    files.close_all();  // the program ended without closing
    EXPECT_EQ(second_door(), dos::dos_ok);
}

TEST_F(DosFilesFixture, AccessModeLimitsWhatAHandleMayDo) {
    put("data.txt", "abc");
    dos::Handle reader = dos::no_handle, writer = dos::no_handle;
    ASSERT_EQ(files.open("DATA.TXT", Access::read, Share::deny_none, reader), dos::dos_ok);
    ASSERT_EQ(files.open("DATA.TXT", Access::write, Share::deny_none, writer), dos::dos_ok);
    // Set to 9 so that the check shows a refused write reporting zero bytes.
    uint16_t done = 9;
    EXPECT_EQ(files.write(reader, "x", 1, done), dos::dos_access_denied);
    EXPECT_EQ(done, 0);
    char buffer[4];
    EXPECT_EQ(files.read(writer, buffer, 4, done), dos::dos_access_denied);
    // Opening for write does not truncate: two bytes replace the first two, and the c remains.
    EXPECT_EQ(write_text(writer, "XY"), dos::dos_ok);
    EXPECT_EQ(files.commit(writer), dos::dos_ok);
    EXPECT_EQ(read_all(reader), "XYc");
    EXPECT_EQ(get("data.txt"), "XYc");

    // Without write permission bits the file is read-only, as DOS's
    // attribute makes it, also for a machine that runs as root.
    ::chmod((root / "data.txt").c_str(), 0444);
    dos::Handle h = dos::no_handle;
    EXPECT_EQ(files.open("DATA.TXT", Access::read_write, Share::deny_none, h),
              dos::dos_access_denied);
    // create would empty the file, so the refusal has to come first; the contents are checked
    // next.
    EXPECT_EQ(files.create("DATA.TXT", h), dos::dos_access_denied);
    EXPECT_EQ(get("data.txt"), "XYc");
    // DOS knows the access modes 0, 1 and 2. The number 3 gets an error of its own, even on a file
    // that is read-only.
    EXPECT_EQ(files.open("DATA.TXT", static_cast<Access>(3), Share::deny_none, h),
              dos::dos_invalid_access);
}

TEST_F(DosFilesFixture, CreateSeekAndZeroByteWriteShapeTheFile) {
    put("old.txt", "old contents");
    dos::Handle h = dos::no_handle;
    ASSERT_EQ(files.create("OLD.TXT", h), dos::dos_ok);
    EXPECT_EQ(get("old.txt"), "");
    EXPECT_EQ(write_text(h, "0123456789"), dos::dos_ok);
    uint32_t position = 0;
    // Ten bytes less 4 is position 6.
    EXPECT_EQ(files.seek(h, -4, dos::SeekFrom::end, position), dos::dos_ok);
    EXPECT_EQ(position, 6u);
    uint16_t done = 0;
    // In DOS a write of zero bytes sets the file's end at the current position, so 6789 is cut
    // off.
    EXPECT_EQ(files.write(h, "", 0, done), dos::dos_ok);  // truncates here
    EXPECT_EQ(files.seek(h, 0, dos::SeekFrom::end, position), dos::dos_ok);
    EXPECT_EQ(position, 6u);
    EXPECT_EQ(files.seek(h, 2, dos::SeekFrom::start, position), dos::dos_ok);
    // 2 from the start plus 1 is 3, and the rest of 012345 from there is 345.
    EXPECT_EQ(files.seek(h, 1, dos::SeekFrom::current, position), dos::dos_ok);
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(read_all(h), "345");
    // A position before the start of the file is refused.
    EXPECT_EQ(files.seek(h, -1, dos::SeekFrom::start, position), dos::dos_invalid_function);
    EXPECT_EQ(files.close(h), dos::dos_ok);
    EXPECT_EQ(get("old.txt"), "012345");

    ASSERT_EQ(files.create("NEW.TXT", h), dos::dos_ok);
    EXPECT_TRUE(fs::exists(root / "NEW.TXT"));
    EXPECT_EQ(files.close(h), dos::dos_ok);
    // After the first close the number no longer names an open file.
    EXPECT_EQ(files.close(h), dos::dos_invalid_handle);
    EXPECT_EQ(files.create("NOPE\\NEW.TXT", h), dos::dos_path_not_found);
}

TEST_F(DosFilesFixture, CreateRefusedWhileAnotherHoldsTheFileLeavesItWhole) {
    put("pest.dat", "records");
    dos::Handle holder = dos::no_handle, h = dos::no_handle;
    ASSERT_EQ(files.open("PEST.DAT", Access::read, Share::deny_write, holder), dos::dos_ok);
    // The holder denies writing, which create needs. The refusal must come before the truncation,
    // or the holder would lose the records it is reading.
    EXPECT_EQ(files.create("PEST.DAT", h), dos::dos_sharing_violation);
    EXPECT_EQ(get("pest.dat"), "records");
}

TEST_F(DosFilesFixture, RenameReplacesTheTargetAndRemoveSparesOpenFiles) {
    put("pest.dat", "old");
    put("pest.tmp", "new");
    // The target exists and is replaced, where DOS's own rename call would refuse.
    EXPECT_EQ(files.rename("PEST.TMP", "PEST.DAT"), dos::dos_ok);
    EXPECT_EQ(get("pest.dat"), "new");
    EXPECT_FALSE(fs::exists(root / "pest.tmp"));
    // The first rename used up the source, so the same call now finds nothing to move.
    EXPECT_EQ(files.rename("PEST.TMP", "PEST.DAT"), dos::dos_file_not_found);
    EXPECT_EQ(files.rename("PEST.DAT", "NOPE\\PEST.DAT"), dos::dos_path_not_found);

    dos::Handle h = dos::no_handle;
    ASSERT_EQ(files.open("PEST.DAT", Access::read, Share::deny_none, h), dos::dos_ok);
    // The host would allow an open file to be unlinked, so this refusal has to come from the file
    // system class.
    EXPECT_EQ(files.remove("PEST.DAT"), dos::dos_access_denied);
    files.close(h);
    EXPECT_EQ(files.remove("pest.DAT"), dos::dos_ok);
    EXPECT_FALSE(fs::exists(root / "pest.dat"));
    EXPECT_EQ(files.remove("PEST.DAT"), dos::dos_file_not_found);
}

TEST_F(DosFilesFixture, CreateNewRefusesAnExistingFile) {
    put("pest.dat", "records");
    dos::Handle h = dos::no_handle;
    // Unlike create, this call never empties a file that is there.
    EXPECT_EQ(files.create_new("PEST.DAT", h), dos::dos_file_exists);
    EXPECT_EQ(get("pest.dat"), "records");
    ASSERT_EQ(files.create_new("NEW.DAT", h), dos::dos_ok);
    EXPECT_EQ(write_text(h, "n"), dos::dos_ok);
    files.close(h);
    EXPECT_EQ(get("NEW.DAT"), "n");
}

TEST_F(DosFilesFixture, CreateNewThroughALinkToAFileNotThereYetMakesThatFile) {
    fs::create_directory(root / "shared");
    // The target is relative to the link's own folder and does not exist yet. create_new follows
    // such a link and makes the file it names, while create, in the next test, refuses one.
    fs::create_symlink("shared/list.dat", root / "pest.dat");
    dos::Handle h = dos::no_handle;
    ASSERT_EQ(files.create_new("PEST.DAT", h), dos::dos_ok);
    EXPECT_EQ(write_text(h, "made"), dos::dos_ok);
    files.close(h);
    EXPECT_TRUE(fs::is_symlink(root / "pest.dat"));
    EXPECT_EQ(get("shared/list.dat"), "made");
    // Made now, it exists.
    EXPECT_EQ(files.create_new("PEST.DAT", h), dos::dos_file_exists);
}

// A name that reaches another file, by a symbolic link or as a second hard
// link, is never truncated by create, and a link is never moved by rename.
TEST_F(DosFilesFixture, CreateAndRenameNeverActThroughALink) {
    put("precious", "the sysop's");
    fs::create_symlink("precious", root / "soft.$$$");
    // Nothing but a link count of 2 tells this name from an ordinary file.
    fs::create_hard_link(root / "precious", root / "hard.$$$");
    fs::create_symlink("missing", root / "dangling.$$$");
    dos::Handle h = dos::no_handle;
    EXPECT_EQ(files.create("SOFT.$$$", h), dos::dos_access_denied);
    EXPECT_EQ(files.create("HARD.$$$", h), dos::dos_access_denied);
    EXPECT_EQ(files.create("DANGLING.$$$", h), dos::dos_access_denied);
    // A create that followed the dangling link would have made this file.
    EXPECT_FALSE(fs::exists(root / "missing"));
    EXPECT_EQ(get("precious"), "the sysop's");
    put("pest.dat", "records");
    // The source is a link, so it is not moved and the target keeps its records.
    EXPECT_EQ(files.rename("SOFT.$$$", "PEST.DAT"), dos::dos_access_denied);
    EXPECT_FALSE(fs::is_symlink(root / "pest.dat"));
    EXPECT_EQ(get("pest.dat"), "records");
    // Removed, the names are free again.
    EXPECT_EQ(files.remove("SOFT.$$$"), dos::dos_ok);
    EXPECT_EQ(files.remove("HARD.$$$"), dos::dos_ok);
    ASSERT_EQ(files.create("SOFT.$$$", h), dos::dos_ok);
    files.close(h);
    EXPECT_EQ(get("precious"), "the sysop's");
}

// What the door's save lock rests on across machines: a record lock of
// fcntl (an open-file-description one), which NFSv4 carries to the server,
// and not flock, which an NFS client may keep to itself.
TEST_F(DosFilesFixture, ARegionLockIsAnFcntlRecordLockNotAnFlock) {
    put("pest.dat", "records");
    dos::Handle h = dos::no_handle;
    ASSERT_EQ(files.open("PEST.DAT", Access::read_write, Share::deny_none, h), dos::dos_ok);
    // The region lies far beyond the seven bytes of data; a lock need not cover bytes that exist.
    ASSERT_EQ(files.lock(h, 0x7FFF0000, 1), dos::dos_ok);

    // Such locks belong to an open file description, and one never conflicts with itself. The
    // probe therefore needs an open of its own.
    const int other = ::open((root / "pest.dat").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // Cleared as a whole because the F_OFD commands require l_pid to be 0.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x7FFF0000;
    probe.l_len = 1;
    // This takes no lock. It overwrites the probe with the lock that stands in the way, or sets
    // l_type to F_UNLCK if there is none.
    ASSERT_EQ(::fcntl(other, F_OFD_GETLK, &probe), 0);
    EXPECT_EQ(probe.l_type, F_WRLCK);
    EXPECT_EQ(probe.l_start, 0x7FFF0000);
    EXPECT_EQ(probe.l_len, 1);

    // /proc/locks names its kind: OFDLCK, on this file's inode.
    struct stat st {};
    ASSERT_EQ(::fstat(other, &st), 0);
    std::ifstream locks("/proc/locks");
    // The colon and the space bound the number, so inode 123 does not match 1234 or 9123.
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    bool listed = false;
    for (std::string line; std::getline(locks, line);) {
        // All locks on this inode are looked at, since the open file may hold others beside the
        // region lock. None may be an flock.
        if (line.find(inode) == std::string::npos) continue;
        EXPECT_EQ(line.find("FLOCK"), std::string::npos) << line;
        // The table gives the first and last byte of a lock. 7FFF0000h is 2147418112, and a region
        // of one byte starts and ends there.
        listed = listed || (line.find("OFDLCK") != std::string::npos &&
                            line.find(" 2147418112 2147418112") != std::string::npos);
    }
    EXPECT_TRUE(listed);
    ::close(other);
    files.close(h);
}

TEST_F(DosFilesFixture, RegionLocksHoldBetweenHandlesAndMachinesAndEndWithTheHandle) {
    put("pest.dat", "records");
    DosFileSystem node2;
    node2.map_drive('C', root.string());
    // Two writers on different machines, and a handle that may only read.
    dos::Handle mine = dos::no_handle, other = dos::no_handle, reader = dos::no_handle;
    ASSERT_EQ(files.open("PEST.DAT", Access::read_write, Share::deny_none, mine), dos::dos_ok);
    ASSERT_EQ(node2.open("C:\\PEST.DAT", Access::read_write, Share::deny_none, other), dos::dos_ok);
    ASSERT_EQ(files.open("PEST.DAT", Access::read, Share::deny_none, reader), dos::dos_ok);
    EXPECT_EQ(files.lock(mine, 0x7FFF0000, 1), dos::dos_ok);
    EXPECT_EQ(node2.lock(other, 0x7FFF0000, 1), dos::dos_lock_violation);
    // The regions are neighbours but do not overlap, so both locks stand.
    EXPECT_EQ(node2.lock(other, 0x7FFF0001, 1), dos::dos_ok);  // another region
    // The lock is exclusive and needs a handle that may write.
    EXPECT_EQ(files.lock(reader, 0, 1), dos::dos_access_denied);
    EXPECT_EQ(read_all(reader), "records");  // a lock past the data holds up no reader
    EXPECT_EQ(files.unlock(mine, 0x7FFF0000, 1), dos::dos_ok);
    EXPECT_EQ(node2.lock(other, 0x7FFF0000, 1), dos::dos_ok);
    // The same conflict with the roles exchanged.
    EXPECT_EQ(files.lock(mine, 0x7FFF0000, 1), dos::dos_lock_violation);
    // Nothing unlocked the region; closing the handle is what frees it.
    node2.close_all();  // the other program ended
    EXPECT_EQ(files.lock(mine, 0x7FFF0000, 1), dos::dos_ok);
}

TEST_F(DosFilesFixture, ALockOnAFileReplacedSinceItsOpenIsRefused) {
    put("pest.dat", "old");
    dos::Handle stale = dos::no_handle, fresh = dos::no_handle;
    ASSERT_EQ(files.open("PEST.DAT", Access::read_write, Share::deny_none, stale), dos::dos_ok);
    put("pest.new", "new");
    ASSERT_EQ(files.rename("PEST.NEW", "PEST.DAT"), dos::dos_ok);
    // The stale handle still leads to the old file, which no longer has the name. A lock there
    // would hold off nobody who opens PEST.DAT now, so it is refused although no one else holds
    // the region.
    EXPECT_EQ(files.lock(stale, 0x7FFF0000, 1), dos::dos_lock_violation);
    ASSERT_EQ(files.open("PEST.DAT", Access::read_write, Share::deny_none, fresh), dos::dos_ok);
    EXPECT_EQ(files.lock(fresh, 0x7FFF0000, 1), dos::dos_ok);
    EXPECT_EQ(read_all(fresh), "new");
}

TEST_F(DosFilesFixture, FileVersionChangesWithEveryWriteOrReplacement) {
    put("pest.dat", "old");
    // Opens the name afresh on each call, so the version is that of the file the name leads to at
    // that moment.
    const auto version = [&] {
        dos::Handle h = dos::no_handle;
        dos::FileVersion v{};
        EXPECT_EQ(files.open("PEST.DAT", Access::read, Share::deny_none, h), dos::dos_ok);
        EXPECT_EQ(files.file_version(h, v), dos::dos_ok);
        files.close(h);
        return v;
    };
    const dos::FileVersion first = version();
    // Two looks with no change between them must agree, or every look would seem a change.
    EXPECT_TRUE(dos::same_version(first, version()));
    put("pest.new", "new");  // same size, another file
    ASSERT_EQ(files.rename("PEST.NEW", "PEST.DAT"), dos::dos_ok);
    const dos::FileVersion replaced = version();
    // Old and new are both three bytes long, so the size alone could not tell them apart.
    EXPECT_FALSE(dos::same_version(first, replaced));
    // The access time is left as it is and the modification time set to one second after 1970. It
    // is still the same file with the same size, so the time has to make the difference.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
    ::utimensat(AT_FDCWD, (root / "pest.dat").c_str(), times, 0);
    EXPECT_FALSE(dos::same_version(replaced, version()));
}

// pest.dat shared through a link into a folder of the board's, made 0600.
TEST_F(DosFilesFixture, RenameOverALinkReplacesTheFileItNamesKeepingModeAndLink) {
    // A folder beside the fixture's own, which the fixture does not remove; the test does so at
    // its end.
    const fs::path shared = root.string() + "-shared";
    fs::create_directory(shared);
    std::ofstream(shared / "list.dat", std::ios::binary) << "old";
    ::chmod((shared / "list.dat").c_str(), 0600);
    // Only root may give a file to another owner, so the owner is checked just for that case.
    const bool may_give_away = ::geteuid() == 0;
    if (may_give_away) {
        ASSERT_EQ(::chown((shared / "list.dat").c_str(), 4321, 4321), 0);
    }
    fs::create_symlink(shared / "list.dat", root / "pest.dat");
    // The replacement arrives with mode 0644, so a plain move would loosen the 0600 of the file it
    // replaces.
    put("pest1.$$$", "new");
    ::chmod((root / "pest1.$$$").c_str(), 0644);
    EXPECT_EQ(files.rename("PEST1.$$$", "PEST.DAT"), dos::dos_ok);
    EXPECT_TRUE(fs::is_symlink(root / "pest.dat"));
    EXPECT_EQ(get("pest.dat"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((shared / "list.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (may_give_away) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4321u);
    }
    EXPECT_FALSE(fs::exists(root / "pest1.$$$"));
    // One entry means that the replacement left no working file beside list.dat.
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);

    // Frozen by the sysop: the file the link names is not replaced.
    ::chmod((shared / "list.dat").c_str(), 0444);
    put("pest1.$$$", "newer");
    EXPECT_EQ(files.rename("PEST1.$$$", "PEST.DAT"), dos::dos_access_denied);
    EXPECT_EQ(get("pest.dat"), "new");
    // A refused rename leaves the source as well, so the new contents are not lost.
    EXPECT_EQ(get("pest1.$$$"), "newer");
    fs::remove_all(shared);
}

// Bytes that tell each position from its neighbours.
std::string patterned(size_t size) {
    std::string bytes(size, '\0');
    // 251 is prime, so the steps of 7 repeat only after 251 bytes, and the second term shifts the
    // pattern by one in each further 64 KB. Byte 1 is 7; byte 65536 is (458752 + 1) % 251 = 176. A
    // piece written twice or in the wrong place therefore shows.
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 65536) % 251);
    return bytes;
}

// A new file of megabytes written as a DOS program writes, 64 KB at most a
// call, is whole to the machine's next call: its size, another handle's
// read, another machine's read once the writer closes it.
TEST_F(DosFilesFixture, ANewFileWrittenInPiecesIsWholeToTheNextCall) {
    const std::string bytes = patterned(2'500'000);
    dos::Handle writer = dos::no_handle;
    ASSERT_EQ(files.create("NEW.DAT", writer), dos::dos_ok);
    // 65535 is the most a 16-bit count can hold. 2,500,000 bytes take 38 full writes and a last
    // one of 9,670.
    for (size_t at = 0; at < bytes.size(); at += 65535)
        ASSERT_EQ(write_text(writer, bytes.substr(at, 65535)), dos::dos_ok) << at;
    dos::FileVersion version{};
    // Asked while the writer is open and has neither committed nor closed.
    ASSERT_EQ(files.file_version(writer, version), dos::dos_ok);
    EXPECT_EQ(version.size, bytes.size());
    dos::Handle reader = dos::no_handle;
    ASSERT_EQ(files.open("NEW.DAT", Access::read, Share::deny_none, reader), dos::dos_ok);
    // Written after the reader opened, which must still find it when it reads to the end.
    ASSERT_EQ(write_text(writer, "tail"), dos::dos_ok);
    EXPECT_EQ(read_all(reader), bytes + "tail");
    // No commit follows, so the close alone must bring these bytes to the file for the other
    // machine.
    ASSERT_EQ(write_text(writer, "more"), dos::dos_ok);
    EXPECT_EQ(files.close(writer), dos::dos_ok);

    DosFileSystem other_machine;
    other_machine.map_drive('C', root.string());
    other_machine.set_current_drive('C');
    ASSERT_EQ(other_machine.open("C:\\NEW.DAT", Access::read, Share::deny_none, reader),
              dos::dos_ok);
    uint32_t end = 0;
    EXPECT_EQ(other_machine.seek(reader, 0, dos::SeekFrom::end, end), dos::dos_ok);
    // Eight more for tail and more.
    EXPECT_EQ(end, bytes.size() + 8);
    EXPECT_EQ(get("NEW.DAT"), bytes + "tailmore");
}

// A file that cannot grow (here the process's file size limit, as a full
// disk): a program that writes it and commits is told, at the write or at
// the commit, never left believing it is on the disk.
TEST_F(DosFilesFixture, ANewFileThatCannotGrowFailsByItsCommitAtTheLatest) {
    const std::string bytes = patterned(60'000);
    // The size limit holds for a whole process, so it is set in a child and the test runner keeps
    // its own.
    const pid_t child = ::fork();
    if (child == 0) {
        // By default this signal ends a process that writes past the limit. Ignored, it lets the
        // write fail with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100'000, 100'000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        dos::Handle h = dos::no_handle;
        // Exit 2 means the set-up failed, 1 that every call claimed success, and 0 that a failure
        // was reported.
        if (files.create("FULL.DAT", h) != dos::dos_ok) ::_exit(2);
        bool failed = false;
        // Three writes ask for 180,000 bytes of the 100,000 allowed: the first fits, the second
        // crosses the limit and the third finds no room.
        for (int i = 0; i < 3; ++i) {
            uint16_t done = 0;
            // A short count is a failure too, even with dos_ok. The earlier result comes last in
            // the condition, so that the write is made in any case.
            failed = files.write(h, bytes.data(), uint16_t(bytes.size()), done) != dos::dos_ok ||
                     done != bytes.size() || failed;
        }
        // The commit stands first for the same reason: after a failed write it is still called.
        failed = files.commit(h) != dos::dos_ok || failed;
        ::_exit(failed ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "every write and the commit said the file was written";
}

TEST_F(DosFilesFixture, HandlesRunOutAtFifteenFilesAndStandardHandlesAreNotFiles) {
    put("a.txt", "a");
    std::vector<dos::Handle> handles;
    // DOS gives a program 20 handles, and 0 to 4 are the standard ones, which leaves 5 to 19 for
    // files.
    for (int i = 0; i < 15; ++i) {
        dos::Handle h = dos::no_handle;
        ASSERT_EQ(files.open("A.TXT", Access::read, Share::deny_none, h), dos::dos_ok);
        EXPECT_EQ(h, 5 + i);
        handles.push_back(h);
    }
    dos::Handle h = dos::no_handle;
    EXPECT_EQ(files.open("A.TXT", Access::read, Share::deny_none, h), dos::dos_too_many_open_files);
    files.close(handles[3]);
    EXPECT_EQ(files.open("A.TXT", Access::read, Share::deny_none, h), dos::dos_ok);
    // The freed number, 8, is given out again.
    EXPECT_EQ(h, handles[3]);

    uint16_t done = 0;
    char c;
    // Standard handles, then the first number past the table, then a negative one: none of them
    // may reach a file.
    for (dos::Handle standard : {0, 1, 2, 4, 20, -1})
        EXPECT_EQ(files.read(dos::Handle(standard), &c, 1, done), dos::dos_invalid_handle)
            << standard;
}

}  // namespace
}  // namespace pc
