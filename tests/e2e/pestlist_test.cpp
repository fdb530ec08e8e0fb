// pestlist on real files: every verb, what it prints, what pest.dat holds after it, its refusals.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "door_process.h"
#include "tests/e2e/pestlist_run.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
// The size of pest.dat divided by this is its number of records.
constexpr size_t record_size = 426;

// The comment has quotes and a comma, the characters that force CSV to quote a field and double
// the quotes inside it.
const std::string john = list_record("JOHN", "DOE", "555-1234", "HIVE", "said \"hi\", left");
const std::string mary = list_record("MARY", "ROE", "N/A");
// Byte 82h is the letter é in code page 437. The blank after it also ends the hex escape, which
// would otherwise take in further hex digits.
const std::string carl = list_record("CARL", "POE", "555-9999", "N/A", "caf\x82 owner");

const char* const csv_header =
    "first_name,last_name,alias,data_phone,home_phone,dl_number,entered_by,bbs_id,"
    "comment_1,comment_2,comment_3,comment_4,entry_date\r\n";

// Each test has a door folder of its own and writes the pest.dat it needs. pestlist runs inside
// that folder and so finds the list without being told its path, and list() gives the raw bytes to
// compare with the records put in.
class Pestlist : public ::testing::Test {
  protected:
    ListRun pestlist(const std::string& arguments, const std::string& input = "") {
        return run_pestlist(folder.path(), arguments, input);
    }
    std::string list() const { return folder.read("pest.dat"); }
    DoorFolder folder{{"drop_file_path=DOOR.SYS"}};
};

TEST_F(Pestlist, ListShowsOneRecordALineNumberedAsCallersSeeThem) {
    folder.write("pest.dat", john + mary + carl);
    ListRun run = pestlist("list");
    ASSERT_EQ(run.code, 0) << run.err;
    // The whole table is compared, so widths and blanks count: numbers start at 1, right-aligned
    // in three places, and names read last name first.
    EXPECT_EQ(run.out,
              "No.  Name                      Date      Data phone    Home phone    BBS ID\n"
              "  1  DOE, JOHN                 03/05/92  555-1234      N/A           HIVE\n"
              "  2  ROE, MARY                 03/05/92  N/A           N/A           N/A\n"
              "  3  POE, CARL                 03/05/92  555-9999      N/A           N/A\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(Pestlist, ShowGivesEveryFieldAndCodePage437AsUtf8) {
    folder.write("pest.dat", john + mary + carl);
    ListRun run = pestlist("show 3");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("first_name: CARL\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("comment_1: caf\u00e9 owner\n"), std::string::npos) << run.out;
    // The stored text ends in a blank, and show must keep it.
    EXPECT_NE(run.out.find("entered_by: SYSOP \n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("entry_date: 03/05/92\n"), std::string::npos) << run.out;
    // Without UTF-8 in the locale the letter is not sent as bytes the terminal cannot show.
    ListRun plain = run_pestlist(folder.path(), "show 3", "", "C");
    // One question mark stands for the one stored byte, not two for the two bytes of its UTF-8
    // form.
    EXPECT_NE(plain.out.find("comment_1: caf? owner\n"), std::string::npos) << plain.out;
}

TEST_F(Pestlist, FindSearchesNamesPhonesBbsIdAndCommentsInEitherCase) {
    folder.write("pest.dat", john + mary + carl);
    struct Case {
        const char* text;
        std::vector<int> numbers;
    };
    // Each text is found by another field: the last name, the data phone, the BBS ID and twice a
    // comment. "555-" finds John and Carl but not Mary, whose phones are N/A, and the quotes round
    // HI are part of the text sought.
    for (const Case& c : {Case{"roe", {2}},
                          Case{"555-", {1, 3}},
                          Case{"hive", {1}},
                          Case{"OWNER", {3}},
                          Case{"\"HI\"", {1}}}) {
        ListRun run = pestlist(std::string("find '") + c.text + "'");
        ASSERT_EQ(run.code, 0) << c.text << run.err;
        std::string numbers;
        // Starts after the header line and goes from line to line; the newline at the end of the
        // last line takes `at` to the size, which ends the loop. stoi skips the blanks that align
        // a number, so "  2" reads as 2.
        for (size_t at = run.out.find('\n') + 1; at < run.out.size();
             at = run.out.find('\n', at) + 1)
            numbers += std::to_string(std::stoi(run.out.substr(at, 3))) + " ";
        std::string want;
        for (int n : c.numbers) want += std::to_string(n) + " ";
        EXPECT_EQ(numbers, want) << c.text;
    }
    ListRun none = pestlist("find NOBODY");
    // A search without a match exits 1, as a failure does, so that a script can tell.
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err, "pestlist: no record holds \"NOBODY\"\n");
}

TEST_F(Pestlist, ExportAsCsvGivesEveryFieldQuotedAsRfc4180Has) {
    folder.write("pest.dat", john + carl);
    ListRun run = pestlist("export");
    ASSERT_EQ(run.code, 0) << run.err;
    // Only the comment with quotes and a comma is quoted, its inner quotes doubled; the blank
    // after SYSOP calls for none. The three empty columns before the date are comment_2 to
    // comment_4. Lines end in CR LF, and é leaves as UTF-8.
    EXPECT_EQ(
        run.out,
        std::string(csv_header) +
            "JOHN,DOE,N/A,555-1234,N/A,N/A,SYSOP ,HIVE,\"said \"\"hi\"\", left\",,,,03/05/92\r\n"
            "CARL,POE,N/A,555-9999,N/A,N/A,SYSOP ,N/A,caf\u00e9 owner,,,,03/05/92\r\n");
}

TEST_F(Pestlist, ExportAsJsonWithTheBoardsIdWhereARecordHasNone) {
    folder.write("pest.dat", john + carl);
    // The ID given fills in only for N/A: Carl's record gets ANTHILL while John's keeps HIVE.
    ListRun run = pestlist("export --format json --bbs-id ANTHILL");
    ASSERT_EQ(run.code, 0) << run.err;
    nlohmann::json records = nlohmann::json::parse(run.out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["first_name"], "JOHN");
    EXPECT_EQ(records[0]["bbs_id"], "HIVE");
    EXPECT_EQ(records[0]["comment_1"], "said \"hi\", left");
    EXPECT_EQ(records[1]["bbs_id"], "ANTHILL");
    EXPECT_EQ(records[1]["comment_1"], "caf\u00e9 owner");
    // Thirteen names, as many as the CSV header has columns.
    EXPECT_EQ(records[1].size(), 13u);
    EXPECT_EQ(list(), john + carl);  // an export changes nothing

    ListRun long_id = pestlist("export --bbs-id NINECHARS");
    EXPECT_EQ(long_id.code, 1);
    EXPECT_EQ(long_id.err, "pestlist: --bbs-id holds at most 8 characters\n");
}

TEST_F(Pestlist, ExportedRecordsImportIntoAnEmptyListByteForByte) {
    folder.write("pest.dat", john + mary + carl);
    // Each format is imported into a new folder that has no pest.dat yet. The export's relative
    // name lands in `folder`, where pestlist runs; the import runs elsewhere and needs the full
    // path.
    for (const char* format : {"csv", "json"}) {
        ListRun exported = pestlist(std::string("export --format ") + format + " -o list.out");
        ASSERT_EQ(exported.code, 0) << exported.err;
        DoorFolder other({"drop_file_path=DOOR.SYS"});
        ListRun imported = run_pestlist(other.path(), "import " + folder.path() + "/list.out");
        ASSERT_EQ(imported.code, 0) << imported.err;
        EXPECT_EQ(imported.out,
                  "added: JOHN DOE, data phone 555-1234\n"
                  "added: MARY ROE, data phone N/A\n"
                  "added: CARL POE, data phone 555-9999\n"
                  "3 added, 0 skipped, 0 refused\n");
        // The comparison covers all 426 bytes of each record, so owner, date, the code page 437
        // letter and the zeros past each text must survive the trip through UTF-8. EXPECT_TRUE
        // keeps raw records out of a failure's message.
        EXPECT_TRUE(other.read("pest.dat") == john + mary + carl) << format;
    }
}

TEST_F(Pestlist, ImportAddsNewRecordsAfterTheOthersAndSkipsThoseListed) {
    folder.write("pest.dat", john + mary);
    // The header decides which column is which, so last_name may come first. John is matched in
    // spite of lower case and another BBS ID. The second Carl is skipped because the first, added
    // in the same run, already counts as listed.
    ListRun run = pestlist("import -",
                           std::string("last_name,first_name,data_phone,bbs_id\n") +
                               "doe,john,555-1234,ELSEWHRE\n"  // John Doe as listed: left alone
                               "POE,CARL,555-9999,ANTHILL\n"
                               "POE,CARL,555-9999,ANTHILL\n");  // twice in the file
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "skipped (listed already): john doe, data phone 555-1234\n"
              "added: CARL POE, data phone 555-9999\n"
              "skipped (listed already): CARL POE, data phone 555-9999\n"
              "1 added, 2 skipped, 0 refused\n");
    const std::string file = list();
    ASSERT_EQ(file.size(), 3 * record_size);
    // The records already there must keep their bytes: an import only appends.
    EXPECT_TRUE(file.substr(0, 2 * record_size) == john + mary);
    ListRun shown = pestlist("show 3");
    EXPECT_NE(shown.out.find("bbs_id: ANTHILL\n"), std::string::npos) << shown.out;
    // The input has no alias column, and the new record gets N/A rather than an empty field.
    EXPECT_NE(shown.out.find("alias: N/A\n"), std::string::npos) << shown.out;
}

TEST_F(Pestlist, ImportCountsTheLimitAtTheSaveAndSaysWhatItRefused) {
    std::string full;
    // 98 records leave room for two of the four that follow: NEW0 and NEW1 make 100, NEW2 and NEW3
    // are refused. Unlike malformed input, a full list does not undo the import: what fits is
    // saved, though the exit code is 1.
    for (int i = 0; i < 98; ++i) full += list_record("F" + std::to_string(i), "FULL", "N/A");
    folder.write("pest.dat", full);
    std::string input = "first_name,last_name\n";
    for (int i = 0; i < 4; ++i) input += "NEW" + std::to_string(i) + ",LATE\n";
    ListRun run = pestlist("import -", input);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.out.find("added: NEW1 LATE"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("refused (the list is full): NEW2 LATE"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2 added, 0 skipped, 2 refused\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "pestlist: 2 of the records refused: the list holds 100 records at most\n");
    EXPECT_EQ(list().size(), 100 * record_size);
}

// `name` becomes part of the test's name, so it may hold only letters, digits and underscores.
// `message` is the middle of the expected line; the test adds what comes before and after it.
struct Malformed {
    const char* name;
    const char* input;
    const char* message;
};

class PestlistMalformed : public Pestlist, public ::testing::WithParamInterface<Malformed> {};

// Several inputs have a good record before the bad one. That record must not reach pest.dat or be
// reported as added, so the whole input has to be checked before the list is changed.
TEST_P(PestlistMalformed, ImportChangesNothingAndNamesTheLineOrRecord) {
    folder.write("pest.dat", john);
    ListRun run = pestlist("import -", GetParam().input);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err,
              std::string("pestlist: standard input, ") + GetParam().message +
                  "; nothing imported\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(list() == john);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PestlistMalformed,
    ::testing::Values(
        Malformed{"UnclosedQuote",
                  "first_name,last_name\nA,B\nC,\"D\n",
                  "line 3: a quoted field is not closed"},
        Malformed{
            "FieldCount", "first_name,last_name\nA,B\nC\n", "line 3: 1 fields, the header names 2"},
        Malformed{"UnknownField",
                  "first_name,last_name,shoe_size\n",
                  "line 1: no field named \"shoe_size\""},
        Malformed{"NoLastName", "first_name\nA\n", "line 1: no last_name field"},
        Malformed{"TooLong",
                  "first_name,last_name\nA,B\nTWELVELETTER,C\n",
                  "line 3: first_name holds at most 11 characters"},
        Malformed{"QuotedLineBreakCounted",
                  "first_name,last_name,comment_1\nA,B,\"two\nlines\"\nC,D,\"x\"y\n",
                  "line 4: text after a closing quote"},
        Malformed{"NoCodePage437",
                  "first_name,last_name\nA,\xe2\x82\xac\n",
                  "line 2: last_name has a character that code page 437 lacks"},
        Malformed{"BadDate",
                  "first_name,last_name,entry_date\nA,B,13/01/99\n",
                  "line 2: entry_date is a date as MM/DD/YY"},
        Malformed{
            "JsonNotString",
            "[{\"first_name\":\"A\",\"last_name\":\"B\"},{\"first_name\":\"C\",\"last_name\":7}]",
            "record 2: last_name is not a string"},
        Malformed{"JsonUnknownField",
                  "[{\"first_name\":\"A\",\"last_name\":\"B\",\"x\":\"\"}]",
                  "record 1: no field named \"x\""}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

TEST_F(Pestlist, BrokenJsonIsNamedWhereItBreaks) {
    folder.write("pest.dat", john);
    ListRun run = pestlist("import -", "[{\"first_name\": \"A\",\n \"last_name\": }]");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("not JSON"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
    EXPECT_TRUE(list() == john);
}

// Two boards of a network, each exporting its list with its own ID and
// importing the other's, as their nightly cron jobs do: both end with every
// caller once, each record showing the board where he misbehaved.
TEST(PestlistNetwork, TwoBoardsExchangeTheirListsBothWays) {
    // Sam is on both lists without a BBS ID, Eli already carries a third board's ID, and John and
    // Mary are each on one list only. Together they cover the cases of adding, skipping, filling
    // in an ID and keeping one.
    DoorFolder hive({"drop_file_path=DOOR.SYS"});
    DoorFolder anthill({"drop_file_path=DOOR.SYS"});
    const std::string both = list_record("SAM", "BOTH", "555-0001");
    const std::string elsewhere = list_record("ELI", "AWAY", "555-0002", "OTHERBBS");
    hive.write("pest.dat", john + elsewhere + both);
    anthill.write("pest.dat", mary + both);
    // Each export writes straight into the other board's folder.
    const std::string outbox = anthill.path() + "/from-hive.csv";
    const std::string inbox = hive.path() + "/from-anthill.json";

    ASSERT_EQ(run_pestlist(hive.path(), "export --bbs-id HIVE -o " + outbox).code, 0);
    ListRun into_anthill = run_pestlist(anthill.path(), "import " + outbox);
    ASSERT_EQ(into_anthill.code, 0) << into_anthill.err;
    // John and Eli are new to the second board. Sam is skipped, although his exported record now
    // says HIVE, because the ID plays no part in the match.
    EXPECT_NE(into_anthill.out.find("2 added, 1 skipped, 0 refused"), std::string::npos)
        << into_anthill.out;
    ASSERT_EQ(
        run_pestlist(anthill.path(), "export --format json --bbs-id ANTHILL -o " + inbox).code, 0);
    ListRun into_hive = run_pestlist(hive.path(), "import " + inbox);
    ASSERT_EQ(into_hive.code, 0) << into_hive.err;
    // The second board's export holds four records by now, and three of them are on the first
    // board's list already. Mary alone is added, with ANTHILL filled in.
    EXPECT_NE(into_hive.out.find("1 added, 3 skipped, 0 refused"), std::string::npos)
        << into_hive.out;

    const char* header =
        "No.  Name                      Date      Data phone    Home phone    BBS ID\n";
    // Sam still shows N/A on both boards: --bbs-id changes the exported copy and not the list, and
    // a skipped record leaves the listed one untouched. New records follow the old, so the two
    // lists differ in order.
    EXPECT_EQ(run_pestlist(hive.path(), "list").out,
              std::string(header) +
                  "  1  DOE, JOHN                 03/05/92  555-1234      N/A           HIVE\n"
                  "  2  AWAY, ELI                 03/05/92  555-0002      N/A           OTHERBBS\n"
                  "  3  BOTH, SAM                 03/05/92  555-0001      N/A           N/A\n"
                  "  4  ROE, MARY                 03/05/92  N/A           N/A           ANTHILL\n");
    EXPECT_EQ(
        run_pestlist(anthill.path(), "list").out,
        std::string(header) +
            "  1  ROE, MARY                 03/05/92  N/A           N/A           N/A\n"
            "  2  BOTH, SAM                 03/05/92  555-0001      N/A           N/A\n"
            "  3  DOE, JOHN                 03/05/92  555-1234      N/A           HIVE\n"
            "  4  AWAY, ELI                 03/05/92  555-0002      N/A           OTHERBBS\n");
    // The next night's exchange brings nothing new.
    ASSERT_EQ(run_pestlist(hive.path(), "export --bbs-id HIVE -o " + outbox).code, 0);
    // All four records of the first board are known by now, so repeating the exchange lets neither
    // list grow.
    EXPECT_NE(run_pestlist(anthill.path(), "import " + outbox).out.find("0 added, 4 skipped"),
              std::string::npos);
}

TEST_F(Pestlist, DeleteTakesOutTheRecordAndKeepsTheOthersWhole) {
    folder.write("pest.dat", john + mary + carl);
    ListRun run = pestlist("delete 2");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "deleted 2: MARY ROE, data phone N/A\n");
    EXPECT_TRUE(list() == john + carl);
    // The records after a deleted one move up: Carl is now number 2 and there is no number 3.
    ListRun none = pestlist("delete 3");
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err, "pestlist: the list has no record 3 (it holds 2)\n");
    EXPECT_TRUE(list() == john + carl);
}

TEST_F(Pestlist, SetChangesFieldsAndRefusesWhatDoesNotFitAsPestcfgDoes) {
    folder.write("pest.dat", john + mary);
    // One set can change several fields. The é arrives as two bytes of UTF-8 and must be stored as
    // the single byte 82h.
    ListRun run = pestlist("set 2 'alias=THE ROE' 'comment_4=caf\u00e9'");
    ASSERT_EQ(run.code, 0) << run.err;
    std::string want = mary;
    // The alias has bytes 24 to 47. The seven characters of THE ROE and 17 zeros fill all 24, so
    // nothing of an older value may remain.
    want.replace(24, 24, std::string("THE ROE") + std::string(17, '\0'));
    want.replace(346, 4, "caf\x82");
    EXPECT_TRUE(list() == john + want);

    struct Refusal {
        const char* assignment;
        const char* message;
    };
    // The cases cover a text too long, a date without leading zeros, an unknown field and an
    // argument without an equals sign.
    for (const Refusal& r :
         {Refusal{"first_name=TWELVELETTER", "first_name holds at most 11 characters"},
          Refusal{"bbs_id=NINECHARS", "bbs_id holds at most 8 characters"},
          Refusal{"entry_date=1/2/93", "entry_date is a date as MM/DD/YY"},
          Refusal{"shoe_size=9", "no field named shoe_size"},
          Refusal{"alias", "\"alias\" is no FIELD=VALUE"}}) {
        // The first assignment is valid and only the second is refused. The unchanged file shows
        // that set saves nothing unless every assignment passes.
        ListRun refused =
            pestlist(std::string("set 1 'home_phone=555-0000' '") + r.assignment + "'");
        EXPECT_EQ(refused.code, 1) << r.assignment;
        EXPECT_EQ(refused.err, std::string("pestlist: ") + r.message + "\n");
        EXPECT_TRUE(list() == john + want) << r.assignment;
    }
}

TEST_F(Pestlist, ChangesKeepALinkedListsLinkModeAndFile) {
    fs::create_directory(folder.path() + "/shared");
    folder.write("shared/pest.dat", john + mary);
    ::chmod((folder.path() + "/shared/pest.dat").c_str(), 0640);
    // A relative target is looked up from the link's own folder, so it leads to shared/pest.dat
    // beside it.
    fs::create_symlink("shared/pest.dat", folder.path() + "/pest.dat");
    ASSERT_EQ(pestlist("delete 1").code, 0);
    ASSERT_EQ(pestlist("set 1 alias=X").code, 0);
    // Renaming a new file onto the link's own name would replace the link with a plain file and
    // leave the shared list as it was. The change has to land in the file the link leads to.
    EXPECT_TRUE(fs::is_symlink(folder.path() + "/pest.dat"));
    struct stat status = {};
    ASSERT_EQ(::stat((folder.path() + "/shared/pest.dat").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    // One of two records was deleted, which leaves 426 bytes.
    EXPECT_EQ(fs::file_size(folder.path() + "/shared/pest.dat"), record_size);
    // No scratch file may stay behind, neither beside the link nor beside the file it leads to.
    EXPECT_FALSE(fs::exists(folder.path() + "/PESTLST.$$$"));
    EXPECT_FALSE(fs::exists(folder.path() + "/shared/PESTLST.$$$"));
}

// A node whose drop file names no node writes its bulletin beside its
// scratch file PEST.$$$ without the save lock: pestlist's scratch file is
// never that one.
TEST_F(Pestlist, ANodesScratchFileIsLeftAlone) {
    folder.write("pest.dat", john + mary);
    folder.write("PEST.$$$", "a node's bulletin being written");
    // Both a delete and an import are run, so both ways of saving must leave the node's file
    // alone. Two records less one and plus one make two.
    ASSERT_EQ(pestlist("delete 1").code, 0);
    ASSERT_EQ(pestlist("import -", "first_name,last_name\nNEW,ONE\n").code, 0);
    EXPECT_EQ(folder.read("PEST.$$$"), "a node's bulletin being written");
    EXPECT_EQ(list().size(), 2 * record_size);
}

TEST_F(Pestlist, AListThatMayNotBeWrittenIsLeftAsItWasWithOneLine) {
    folder.write("pest.dat", john);
    ::chmod((folder.path() + "/pest.dat").c_str(), 0444);
    ListRun run = pestlist("delete 1");
    EXPECT_EQ(run.code, 1);
    // One message serves for a failed open, lock or write; the lock test below looks for a part of
    // the same text.
    EXPECT_EQ(run.err,
              "pestlist: cannot save pest.dat: it could not be opened, locked within five seconds "
              "or written (is it read-only?)\n");
    EXPECT_TRUE(list() == john);
}

// The lock of a save is the region every node locks: while a node holds it,
// pestlist does not change the list, and reading is never held up.
TEST_F(Pestlist, AChangeWaitsForTheLockEveryNodeTakes) {
    folder.write("pest.dat", john + mary);
    // The lock lies far past the data, since even a full list is 100 * 426 = 42600 bytes. A region
    // may be locked beyond the end of a file, so the lock covers no record.
    constexpr off_t node_save_lock = 0x7FFF0000;
    int node = ::open((folder.path() + "/pest.dat").c_str(), O_RDWR);
    ASSERT_GE(node, 0);
    // Zeroing the whole struct matters: a lock of the F_OFD kind is refused unless l_pid is 0.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = node_save_lock;
    lock.l_len = 1;
    // This lock belongs to the open file and lasts until `node` is closed. A plain F_SETLK lock
    // would be lost as soon as this process closed any other descriptor of pest.dat.
    ASSERT_EQ(::fcntl(node, F_OFD_SETLK, &lock), 0);

    ListRun held = pestlist("delete 1");
    EXPECT_EQ(held.code, 1);
    EXPECT_NE(held.err.find("locked within five seconds"), std::string::npos) << held.err;
    EXPECT_TRUE(list() == john + mary);
    // Runs while the lock is still held, and must succeed all the same.
    EXPECT_EQ(pestlist("list").code, 0);

    ::close(node);
    // Closing `node` released the lock, so the same command now goes through.
    ListRun free = pestlist("delete 1");
    EXPECT_EQ(free.code, 0) << free.err;
    EXPECT_TRUE(list() == mary);
}

TEST_F(Pestlist, TheListIsNamedByPathFolderOrFirstArgument) {
    folder.write("pest.dat", mary);
    const std::string path = folder.path() + "/pest.dat";
    // Run from the root folder, so that only the arguments can lead to the list. The option works
    // before or after the verb and takes a file or its folder; a path as first argument needs no
    // option.
    for (const std::string& arguments : {"-f " + path + " list",
                                         "--file " + folder.path() + " list",
                                         path + " list",
                                         "list --file=" + path}) {
        ListRun run = run_pestlist("/", arguments);
        EXPECT_EQ(run.code, 0) << arguments << run.err;
        EXPECT_NE(run.out.find("ROE, MARY"), std::string::npos) << arguments;
    }
    // No list.csv exists here, yet the message is about the name and not about a missing file.
    ListRun other = pestlist("-f list.csv list");
    EXPECT_EQ(other.code, 1);
    EXPECT_EQ(
        other.err,
        "pestlist: list.csv is not named pest.dat, the one name the door reads its list by\n");
}

TEST_F(Pestlist, CommandLineMistakesExitTwoWithOneLine) {
    // In turn: no verb, an unknown verb, a verb without its number, an unknown option and an
    // unknown format. Exit code 2 sets these apart from commands that were understood but failed,
    // which exit 1.
    for (const char* arguments :
         {"", "frobnicate", "show", "list --bogus", "export --format xml"}) {
        ListRun run = pestlist(arguments);
        EXPECT_EQ(run.code, 2) << arguments;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << arguments << run.err;
        // rfind from position 0 can match only at the very start, so this checks that the line
        // begins with the tool's name.
        EXPECT_EQ(run.err.rfind("pestlist: ", 0), 0u) << run.err;
    }
    ListRun help = pestlist("--help");
    EXPECT_EQ(help.code, 0);
    // The two blanks before a verb and the one after it find its own entry in the help, not the
    // same word inside a sentence.
    for (const char* verb : {"list", "show", "find", "export", "import", "delete", "set", "html"})
        EXPECT_NE(help.out.find(std::string("  ") + verb + " "), std::string::npos) << verb;
    ListRun version = pestlist("--version");
    EXPECT_EQ(version.code, 0);
    // The version is compared as a whole, so this line has to change along with the tool's
    // version.
    EXPECT_EQ(version.out, "pestlist (The Pest List Door) 1.4\n");
}

}  // namespace
}  // namespace e2e
