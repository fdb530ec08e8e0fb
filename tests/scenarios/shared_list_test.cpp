// A list that other nodes change during the visit: fresh views, the lock, links and modes kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "door_visit.h"

namespace pest_test {
namespace {

namespace fs = std::filesystem;

constexpr int last_name = 12;

// The region of pest.dat that every node locks around its save.
constexpr off_t save_lock_offset = 0x7FFF0000;

// Another node in the middle of its save: pest.dat's save lock, held until
// release(). False from take() when the door holds it.
class OtherNodesLock {
  public:
    explicit OtherNodesLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~OtherNodesLock() { release(); }
    bool take() { return set(F_WRLCK); }
    void release() {
        if (fd_ >= 0) {
            set(F_UNLCK);
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    bool set(short type) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = save_lock_offset;
        lock.l_len = 1;
        return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
    int fd_;
};

struct ViewCase {
    const char* what;
    const char* keys;  // at the main menu
    const char* shows;
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.what; }

class FreshView : public ::testing::TestWithParam<ViewCase> {};

// Another node adds a third record after this one loaded two.
TEST_P(FreshView, ShowsWhatAnotherNodeSaved) {
    const ViewCase& c = GetParam();
    DoorVisit visit;
    std::vector<PestEntry> list = numbered_entries(3);
    visit.write_list({list[0], list[1]});
    visit.enter_main_menu();
    visit.then([&] { visit.write_list(list); });
    visit.caller_types(c.keys).wait_for_caller_text(c.shows);
    visit.drop_carrier();
    visit.run_door();
    EXPECT_TRUE(visit.caller_screen().text().find(c.shows) != std::string::npos) << c.what;
}

const ViewCase view_cases[] = {
    {"view all", "1", "of 3"},
    {"condensed list", "2", "LAST3, FIRST3"},
    {"single record", "33\r", "FIRST3 LAST3"},
};

INSTANTIATE_TEST_SUITE_P(Views, FreshView, ::testing::ValuesIn(view_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

TEST(SharedList, AnEditOfARecordAnotherNodeChangedIsRefusedInOneLine) {
    DoorVisit visit("JOHN DOE");
    std::vector<PestEntry> list = numbered_entries(2);
    visit.write_list(list);
    std::vector<PestEntry> theirs = list;
    theirs[0].last_name = "THEIRS";
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("2").caller_types("1\r").wait_for_caller_text(
        "Enter Line to Edit (Q to Quit) >  ");
    visit.then([&] { visit.write_list(theirs); });
    visit.caller_types("l").caller_types("mine\r").caller_types("q");
    visit.wait_for_caller_text("Save Record? (Y/n) >  ").caller_types("\r");
    std::string row;
    visit.wait_for_caller_text(" Record changed on another node").then([&] {
        row = visit.caller_screen().row_text(23);
    });
    visit.wait_for_caller_text("Enter Record to Edit (Q to Quit): >  ").drop_carrier();
    visit.run_door();
    EXPECT_EQ(row.substr(0, 54), "Save Record? (Y/n) >   Record changed on another node ");
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(theirs));
}

// While the door waits for the caller, another node may save; when another
// node keeps the lock, the door gives up after five seconds.
TEST(SharedList, TheLockIsFreeAtPromptsAndAHeldLockFailsTheSaveInFiveSeconds) {
    DoorVisit visit("JOHN DOE");
    visit.write_list(numbered_entries(1));
    OtherNodesLock other(visit.host_path("PEST.DAT"));
    bool free_at_prompt = false;
    pc::Nanos answered_at = 0;
    pc::Nanos refused_at = 0;
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("2").caller_types("1\r").wait_for_caller_text(
        "Enter Line to Edit (Q to Quit) >  ");
    visit.caller_types("f").caller_types("changed\r").caller_types("q");
    visit.wait_for_caller_text("Save Record? (Y/n) >  ").then([&] {
        free_at_prompt = other.take();
        answered_at = visit.clock().now();
    });
    visit.caller_types("\r").wait_for_caller_text(" ERROR: Can't Open File PEST.DAT").then([&] {
        refused_at = visit.clock().now();
        other.release();
    });
    visit.wait_for_caller_text("Enter Record to Edit (Q to Quit): >  ").drop_carrier();
    visit.run_door();
    EXPECT_TRUE(free_at_prompt);
    EXPECT_GE(refused_at - answered_at, seconds(5));
    EXPECT_LT(refused_at - answered_at, seconds(7));
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(numbered_entries(1)));
}

// The board shares the list and the bulletins through links into one
// folder, its files readable by the board's user alone.
TEST(SharedList, SavesWriteThroughLinksAndKeepEachFilesMode) {
    DoorVisit visit("JOHN DOE");
    const fs::path shared = visit.drive_c() / "SHARED";
    fs::create_directory(shared);
    // Each link, the file it names, and what the link holds.
    const char* links[][3] = {{"PEST.DAT", "list.dat", "SHARED/list.dat"},
                              {"BLT/PESTBLT", "plain.blt", "../SHARED/plain.blt"},
                              {"BLT/PESTBLTg", "ansi.blt", "../SHARED/ansi.blt"}};
    for (const auto& link : links) {
        const fs::path target = shared / link[1];
        std::ofstream(target, std::ios::binary)
            << (link[1] == std::string("list.dat") ? records_bytes(numbered_entries(1)) : "old");
        ::chmod(target.c_str(), 0600);
        fs::create_symlink(link[2], visit.drive_c() / link[0]);
    }
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("1").wait_for_caller_text("Comment4");
    visit.caller_types("NEW\rONE\r\r\r\r\r\r\r\r\r\r\r");
    visit.wait_until("back in the Add/Edit menu", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 2;
    });
    visit.leave_add_edit_menu().quit();
    EXPECT_EQ(visit.run_door(), 0);
    for (const auto& link : links) {
        const fs::path target = shared / link[1];
        EXPECT_TRUE(fs::is_symlink(visit.drive_c() / link[0])) << link[0];
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0) << link[1];
        EXPECT_EQ(st.st_mode & 07777, 0600u) << link[1];
    }
    const std::string list = visit.read_file("SHARED\\LIST.DAT");
    ASSERT_EQ(list.size(), 426u * 2);
    EXPECT_EQ(field_at(list, 1, last_name, 12), "ONE");
    EXPECT_NE(visit.read_file("SHARED\\PLAIN.BLT").find("ONE, NEW"), std::string::npos);
    EXPECT_NE(visit.read_file("SHARED\\ANSI.BLT").find("ONE, NEW"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 3);
}

// A bulletin the sysop made read-only is not replaced: the door says it
// cannot open it, as when it cannot be created.
TEST(SharedList, AReadOnlyBulletinIsAFailedOpen) {
    DoorVisit visit("JOHN DOE");
    visit.write_list(numbered_entries(1));
    visit.write_file("BLT\\PESTBLT", "frozen");
    ::chmod(visit.host_path("BLT\\PESTBLT").c_str(), 0444);
    visit.enter_main_menu().quit();
    visit.wait_for_caller_text("Can't open bulletin ");
    EXPECT_EQ(visit.run_door(), 0);
    EXPECT_EQ(visit.read_file("BLT\\PESTBLT"), "frozen");
    EXPECT_NE(visit.read_file("BLT\\PESTBLTg").find("LAST1, FIRST1"), std::string::npos);
}

}  // namespace
}  // namespace pest_test
