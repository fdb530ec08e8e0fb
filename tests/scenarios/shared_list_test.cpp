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

constexpr const char* add_one_record = "NEW\rONE\r\r\r\r\r\r\r\r\r\r\r";

// Adds the record NEW ONE from the Add/Edit menu and waits for the menu again.
void add_new_one(DoorVisit& visit, int menus_before) {
    visit.caller_types("1").wait_for_caller_text("Comment4");
    visit.caller_types(add_one_record);
    visit.wait_until("back in the Add/Edit menu", [&visit, menus_before] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == menus_before + 1;
    });
}

// The README's set-up of a node's own folder: pest.dat a link to the
// shared list, which no save has made yet. The first save makes it.
TEST(SharedList, TheFirstSaveMakesTheFileALinkNamesThatIsNotThereYet) {
    DoorVisit visit("JOHN DOE");
    fs::create_directory(visit.drive_c() / "SHARED");
    fs::create_symlink("SHARED/list.dat", visit.drive_c() / "PEST.DAT");
    visit.enter_main_menu().enter_add_edit_menu();
    add_new_one(visit, 1);
    visit.leave_add_edit_menu().quit();
    EXPECT_EQ(visit.run_door(), 0);
    EXPECT_EQ(visit.line().received().find("ERROR"), std::string::npos) << visit.caller_text();
    EXPECT_TRUE(fs::is_symlink(visit.drive_c() / "PEST.DAT"));
    const std::string list = visit.read_file("SHARED\\LIST.DAT");
    ASSERT_EQ(list.size(), 426u);
    EXPECT_EQ(field_at(list, 0, last_name, 12), "ONE");
}

// Node A shows five records; node B deletes the second; A's addition takes
// that in and renumbers A's list. A is told, and a deletion by number then
// says which record the number names now before anything goes.
TEST(SharedList, AfterASaveTookInAnotherNodesChangeADeletionAsksAgain) {
    DoorVisit visit("JOHN DOE");
    std::vector<PestEntry> list = numbered_entries(5);
    visit.write_list(list);
    std::vector<PestEntry> theirs = {list[0], list[2], list[3], list[4]};
    visit.enter_main_menu().caller_types("2").wait_for_caller_text("LAST5, FIRST5");
    visit.wait_for_caller_text("> to continue...").caller_types(" ");
    visit.wait_for_caller_text("Pest List Command? > ");
    visit.then([&] { visit.write_list(theirs); });
    visit.enter_add_edit_menu();
    visit.caller_types("1").wait_for_caller_text("Comment4").caller_types(add_one_record);
    visit.wait_for_caller_text(" List changed on another node");
    visit.wait_until("back in the Add/Edit menu", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 2;
    });
    visit.caller_types("3").wait_for_caller_text("Enter Record # To Delete > ");
    visit.caller_types("3\r").wait_for_caller_text("#3 is now LAST4, FIRST4; delete? (y/N) > ");
    visit.caller_types("\r").wait_until("back in the Add/Edit menu", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 3;
    });
    // Seen again, the list's numbers are the caller's own: no question.
    visit.leave_add_edit_menu().caller_types("2").wait_for_caller_text("ONE, NEW");
    visit.wait_for_caller_text("> to continue...").caller_types(" ");
    visit.wait_for_caller_text("Pest List Command? > ");
    visit.enter_add_edit_menu();
    visit.caller_types("3").wait_for_caller_text("Enter Record # To Delete > ");
    visit.caller_types("3\r").wait_until("back in the Add/Edit menu", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 5;
    });
    visit.drop_carrier();
    visit.run_door();
    EXPECT_EQ(count_of(visit.line().received(), "delete? (y/N)"), 1);
    const std::string file = visit.read_file("PEST.DAT");
    ASSERT_EQ(file.size(), 426u * 4) << visit.caller_text();
    const char* kept[] = {"LAST1", "LAST3", "LAST5", "ONE"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(field_at(file, i, last_name, 12), kept[i]);
}

// Something planted in the node's scratch name: a link to another file, or
// a second name of one. A save neither writes that file nor makes pest.dat
// a link.
struct PlantedScratch {
    const char* what;
    bool symbolic;
};

void PrintTo(const PlantedScratch& c, std::ostream* out) { *out << c.what; }

class ScratchName : public ::testing::TestWithParam<PlantedScratch> {};

TEST_P(ScratchName, IsNeverFollowedToAnotherFile) {
    DoorVisit visit("JOHN DOE");
    visit.write_list(numbered_entries(1));
    visit.write_file("PRECIOUS", "the sysop's own file");
    const fs::path scratch = visit.drive_c() / "PEST1.$$$";
    if (GetParam().symbolic) {
        fs::create_symlink("PRECIOUS", scratch);
    } else {
        fs::create_hard_link(visit.drive_c() / "PRECIOUS", scratch);
    }
    visit.enter_main_menu().enter_add_edit_menu();
    add_new_one(visit, 1);
    visit.drop_carrier();
    visit.run_door();
    EXPECT_EQ(visit.read_file("PRECIOUS"), "the sysop's own file");
    EXPECT_FALSE(fs::is_symlink(visit.drive_c() / "PEST.DAT"));
    EXPECT_EQ(fs::hard_link_count(visit.drive_c() / "PEST.DAT"), 1u);
    EXPECT_EQ(visit.read_file("PEST.DAT").size(), 426u * 2);
}

const PlantedScratch planted_scratches[] = {{"SymbolicLink", true}, {"HardLink", false}};

INSTANTIATE_TEST_SUITE_P(Planted, ScratchName, ::testing::ValuesIn(planted_scratches),
                         [](const auto& info) { return std::string(info.param.what); });

// A node's number is whole, on the status line, in the log and in its
// scratch file's name: node 250 never writes the scratch file of node 25
// that is still being written, nor node 12345 that of node 1234.
struct BigNode {
    const char* node;
    const char* other_nodes_scratch;
};

void PrintTo(const BigNode& c, std::ostream* out) { *out << c.node; }

class BigNodeNumber : public ::testing::TestWithParam<BigNode> {};

TEST_P(BigNodeNumber, HasItsOwnScratchFile) {
    DoorVisit visit("JOHN DOE");
    std::string door_sys = door_sys_bytes("JOHN DOE");
    const size_t node_line = door_sys.find("\r\n1\r\n") + 2;  // line 4
    door_sys.replace(node_line, 1, GetParam().node);
    visit.write_file("BBS\\DOOR.SYS", door_sys);
    visit.write_list(numbered_entries(1));
    visit.write_file(GetParam().other_nodes_scratch, "another node's save, half written");
    visit.write_file("PEST.LOG", "");
    visit.machine().set_env("PEST_LOG", "C:\\PEST.LOG");
    visit.enter_main_menu().enter_add_edit_menu();
    add_new_one(visit, 1);
    visit.drop_carrier();
    visit.run_door();
    EXPECT_EQ(visit.read_file(GetParam().other_nodes_scratch), "another node's save, half written");
    EXPECT_EQ(visit.read_file("PEST.DAT").size(), 426u * 2);
    EXPECT_NE(visit.local_row(24).find(GetParam().node), std::string::npos) << visit.local_row(24);
    EXPECT_NE(visit.read_file("PEST.LOG").find(std::string(" node=") + GetParam().node + " "),
              std::string::npos);
}

const BigNode big_nodes[] = {{"250", "PEST25.$$$"}, {"12345", "PEST1234.$$$"}};

INSTANTIATE_TEST_SUITE_P(Nodes, BigNodeNumber, ::testing::ValuesIn(big_nodes),
                         [](const auto& info) { return "Node" + std::string(info.param.node); });

}  // namespace
}  // namespace pest_test
