// Nodes of one board on one pest.dat: built doors in one folder, each with its
// own telnet caller, adding, editing and deleting at once; some killed mid-change.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "door_process.h"
#include "tests/door/drop_file_builders.h"
#include "tests/e2e/pestlist_run.h"
#include "tests/support/loopback.h"

namespace e2e {
namespace {

constexpr size_t record_size = 426;
constexpr const char* menu_prompt = "Add/Edit Command? > ";

// A caller's own records: first name to last name.
using Records = std::map<std::string, std::string>;
// The whole list as (first name, last name) pairs, however ordered.
using List = std::multiset<std::pair<std::string, std::string>>;

std::string field(const std::string& record, size_t offset, size_t width) {
    std::string text = record.substr(offset, width);
    return text.substr(0, text.find('\0'));
}

List list_of(const std::string& file) {
    List list;
    for (size_t at = 0; at + record_size <= file.size(); at += record_size) {
        const std::string record = file.substr(at, record_size);
        list.insert({field(record, 0, 12), field(record, 12, 12)});
    }
    return list;
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string node_door_sys(int node) {
    return drop_files::crlf_lines(
        drop_files::door_sys_lines(31,
                                   {{1, "COM1:"},
                                    {4, std::to_string(node)},
                                    {10, "CALLER " + std::to_string(node)},
                                    {11, "TAMPA, FL"},
                                    {19, "60"},
                                    {26, "7"}}));
}

bool told_saved(const std::string& shown) {
    for (const char* refusal : {" ERROR: Can't Open File PEST.DAT",
                                " Record changed on another node",
                                " You've reached 100 Pests.  "}) {
        if (shown.find(refusal) != std::string::npos) return false;
    }
    return true;
}

struct Run {
    int nodes;
    int operations_per_node;
    int own_records_at_most;  // keeps the condensed list on one screen
    unsigned seed;
    bool kills;  // each node is killed at a random instant of one change
};

// One node: its door, its caller, and what the door told the caller it saved.
struct Node {
    int number = 0;
    std::unique_ptr<DoorProcess> door;
    std::unique_ptr<Caller> caller;
    Records own;
    bool killed = false;
    Records own_if_applied;  // of the change the kill cut off
    std::string failure;
    int saved = 0;
};

// Types `keys` and reads until the door shows `until`; what it showed meanwhile.
bool run_keys(Node& node, const std::string& keys, const std::string& until, std::string& shown) {
    const size_t mark = node.caller->received.size();
    node.caller->types(keys);
    const bool ok = node.caller->receives(until, mark);
    shown = node.caller->received.substr(mark);
    return ok;
}

// The condensed list from the Add/Edit menu: first name to (number, last name).
bool list_rows(Node& node, std::map<std::string, std::pair<int, std::string>>& rows) {
    std::string shown;
    if (!run_keys(node, "4", "> to continue...", shown)) return false;
    static const std::regex row_pattern(R"(^ *([0-9]+)   ([A-Z0-9]*), ([A-Z0-9]+))");
    for (int row = 9; row <= 22; ++row) {
        std::smatch m;
        const std::string text = node.caller->screen.row_text(row);
        if (std::regex_search(text, m, row_pattern)) rows[m[3]] = {std::stoi(m[1]), m[2]};
    }
    return run_keys(node, " ", menu_prompt, shown);
}

// Kills the door at a random instant after its caller typed a change: at
// once when its scratch file shows up, else after a random number of looks.
void kill_during_change(Node& node, std::mt19937& random, const std::string& folder) {
    const std::string scratch = folder + "/PEST" + std::to_string(node.number) + ".$$$";
    const int looks = int(random() % 4000);
    struct stat st {};
    for (int i = 0; i < looks && ::stat(scratch.c_str(), &st) != 0; ++i) {
    }
    ::kill(node.door->pid(), SIGKILL);
    node.door->exit_code();
    node.killed = true;
}

void drive(Node& node, const Run& run, const std::string& folder) {
    std::mt19937 random(run.seed * 7919u + unsigned(node.number));
    const int kill_at = run.kills ? int(random() % unsigned(run.operations_per_node)) : -1;
    int next_name = 0;
    for (int op = 0; op < run.operations_per_node && node.failure.empty(); ++op) {
        std::string keys;
        Records after = node.own;
        const bool add = node.own.empty() ||
                         (int(node.own.size()) < run.own_records_at_most && random() % 2 == 0);
        if (add) {
            const std::string first =
                "N" + std::to_string(node.number) + "R" + std::to_string(next_name++);
            keys = "1" + first + "\rL\r" + std::string(9, '\r') + "\r";
            after[first] = "L";
        } else {
            std::map<std::string, std::pair<int, std::string>> rows;
            if (!list_rows(node, rows)) {
                node.failure = "the condensed list did not come";
                break;
            }
            for (const auto& [first, last] : node.own) {
                if (!rows.contains(first) || rows[first].second != last) {
                    node.failure = "the list shows " + first + " as \"" +
                                   (rows.contains(first) ? rows[first].second : "(none)") +
                                   "\", saved as \"" + last + "\"";
                }
            }
            if (!node.failure.empty()) break;
            auto chosen = std::next(node.own.begin(), long(random() % node.own.size()));
            const std::string number = std::to_string(rows[chosen->first].first);
            // A deletion stands 1.5 seconds on the caller's screen: one change in ten.
            if (random() % 10 == 0) {
                keys = "3" + number + "\r";
                after.erase(chosen->first);
            } else {
                const std::string last = "E" + std::to_string(op);
                keys = "2" + number + "\rl" + last + "\rq\rq\r";
                after[chosen->first] = last;
            }
        }
        if (op == kill_at) {
            node.own_if_applied = after;
            node.caller->types(keys);
            kill_during_change(node, random, folder);
            return;
        }
        std::string shown;
        if (!run_keys(node, keys, menu_prompt, shown)) {
            node.failure = "no menu after a change";
            break;
        }
        if (told_saved(shown)) {
            node.own = after;
            ++node.saved;
        }
    }
}

// Whole records only, every one of them a record somebody wrote.
void watch_file(const std::string& path, const std::atomic<bool>& done, std::string& failure,
                int& looks) {
    static const std::regex known(R"(S[0-9]|N[0-9]+R[0-9]+)");
    while (!done && failure.empty()) {
        const std::string file = read_whole(path);
        ++looks;
        if (file.size() % record_size != 0) {
            failure = "pest.dat of " + std::to_string(file.size()) + " bytes";
        }
        for (const auto& [first, last] : list_of(file)) {
            if (!std::regex_match(first, known)) failure = "a record named \"" + first + "\"";
        }
        std::this_thread::yield();
    }
}

// The node's door started on its configuration, its caller in the Add/Edit menu.
bool start_node(const DoorFolder& folder, Node& node) {
    node.door = std::make_unique<DoorProcess>(
        folder,
        std::vector<std::string>{"PEST" + std::to_string(node.number) + ".CFG"},
        std::map<std::string, std::string>{{"PEST_COM1", "listen:0"}, {"PEST_DISPLAY", "none"}});
    node.caller = std::make_unique<Caller>(
        pest_test::dial_loopback(uint16_t(node.door->listening_port())), true);
    if (!node.caller->sees("> to continue  ")) return false;
    node.caller->types(" ");
    if (!node.caller->sees("Pest List Command? > ")) return false;
    node.caller->types("4");
    return node.caller->sees(menu_prompt);
}

// Through the main menu's Quit, without waiting for the door to end.
void quit(Node& node) {
    std::string shown;
    run_keys(node, "q", "Pest List Command? > ", shown);
    run_keys(node, "q", "Quit to BBS? (Y/n) > ", shown);
    node.caller->types("\r");
}

void expect_gone(Node& node) {
    EXPECT_TRUE(node.caller->hung_up()) << "node " << node.number;
    EXPECT_EQ(node.door->exit_code(), 0) << "node " << node.number;
}

void run_nodes(const Run& run) {
    ::signal(SIGPIPE, SIG_IGN);  // a killed door's socket
    DoorFolder folder({"drop_file_path=DOOR.SYS"});
    std::string seeded;
    List expected;
    for (int i = 1; i <= 3; ++i) {
        const std::string first = "S" + std::to_string(i);
        seeded += pest_record(first, "SEED", "N/A", "SYSOP ", "03/05/92");
        expected.insert({first, "SEED"});
    }
    folder.write("pest.dat", seeded);

    std::vector<Node> nodes(size_t(run.nodes));
    for (int n = 1; n <= run.nodes; ++n) {
        Node& node = nodes[size_t(n - 1)];
        node.number = n;
        const std::string config = "PEST" + std::to_string(n) + ".CFG";
        // Each node's board writes its drop file into a folder of the node's.
        const std::string node_folder = "NODE" + std::to_string(n);
        std::filesystem::create_directory(folder.path() + "/" + node_folder);
        ASSERT_TRUE(folder.configure(config,
                                     {"drop_file_path=" + node_folder + "\\DOOR.SYS",
                                      "editor_name_1=ALL",
                                      "bulletin_path=PESTBLT"}));
        folder.write(node_folder + "/DOOR.SYS", node_door_sys(n));
        ASSERT_TRUE(start_node(folder, node))
            << "node " << n << ": " << node.caller->screen.text() << node.door->notices();
    }

    std::atomic<bool> done = false;
    std::string file_failure;
    int looks = 0;
    std::thread watcher(watch_file,
                        folder.path() + "/pest.dat",
                        std::cref(done),
                        std::ref(file_failure),
                        std::ref(looks));
    std::vector<std::thread> callers;
    for (Node& node : nodes) {
        callers.emplace_back(drive, std::ref(node), std::cref(run), folder.path());
    }
    for (std::thread& t : callers) t.join();
    done = true;
    watcher.join();
    EXPECT_EQ(file_failure, "");
    EXPECT_GT(looks, 0);

    // The callers leave, the last one after all the others have gone: his
    // bulletin shows the list as every node left it.
    int saved = 0;
    std::vector<Node*> leaving;
    for (Node& node : nodes) {
        EXPECT_EQ(node.failure, "") << "node " << node.number;
        saved += node.saved;
        if (!node.killed) leaving.push_back(&node);
    }
    for (size_t i = 0; i + 1 < leaving.size(); ++i) quit(*leaving[i]);
    for (size_t i = 0; i + 1 < leaving.size(); ++i) expect_gone(*leaving[i]);
    if (!leaving.empty()) {
        quit(*leaving.back());
        expect_gone(*leaving.back());
    }
    EXPECT_GE(saved, run.kills ? 1 : run.nodes * run.operations_per_node / 2);

    // Every change the doors said they saved is there and nothing else; a
    // change cut off by a kill is there whole or not at all.
    const std::string file = folder.read("pest.dat");
    ASSERT_EQ(file.size() % record_size, 0u);
    const List found = list_of(file);
    std::vector<Node*> killed;
    for (Node& node : nodes) {
        if (node.killed) killed.push_back(&node);
    }
    bool matched = false;
    // Each bit of `applied`: whether that killed node's last change landed.
    for (unsigned applied = 0; applied < (1u << killed.size()) && !matched; ++applied) {
        List want = expected;
        for (const Node& node : nodes) {
            for (const auto& record : node.own) want.insert(record);
        }
        for (size_t k = 0; k < killed.size(); ++k) {
            if ((applied >> k & 1u) == 0) continue;
            for (const auto& record : killed[k]->own) want.erase(want.find(record));
            for (const auto& record : killed[k]->own_if_applied) want.insert(record);
        }
        matched = found == want;
    }
    EXPECT_TRUE(matched) << found.size() << " records in pest.dat";
    if (run.kills) {
        // The killed node's next visit saves, whatever its scratch file was left as.
        ASSERT_FALSE(killed.empty());
        Node& again = *killed.front();
        ASSERT_TRUE(start_node(folder, again));
        std::string shown;
        ASSERT_TRUE(
            run_keys(again, "1AGAIN\rL\r" + std::string(9, '\r') + "\r", menu_prompt, shown));
        EXPECT_TRUE(told_saved(shown));
        List want = found;
        want.insert({"AGAIN", "L"});
        EXPECT_EQ(list_of(folder.read("pest.dat")), want);
        EXPECT_FALSE(folder.has("PEST" + std::to_string(again.number) + ".$$$"));
        quit(again);
        expect_gone(again);
        return;
    }
    const std::string bulletin = folder.read("PESTBLT");
    for (const auto& [first, last] : found) {
        EXPECT_NE(bulletin.find(last + ", " + first), std::string::npos) << first;
    }
}

TEST(SharedList, TwoNodesChangeTheListAtOnceAndLoseNothing) { run_nodes({2, 70, 4, 1, false}); }

TEST(SharedList, EightNodesChangeTheListAtOnceAndLoseNothing) { run_nodes({8, 40, 1, 2, false}); }

TEST(SharedList, NodesKilledMidChangeLeaveAWholeListBeforeOrAfterTheirChange) {
    for (unsigned seed : {3u, 4u}) {
        SCOPED_TRACE(seed);
        run_nodes({4, 12, 2, seed, true});
    }
}

// A node's caller adds records while the sysop, at the shell, imports other
// boards' lists and deletes records with pestlist: each saves under the
// lock the other takes, so every change either of them said it saved is in
// the list at the end, and nothing else.
TEST(SharedList, PestlistImportAndDeleteBesideANodeLoseNothing) {
    ::signal(SIGPIPE, SIG_IGN);
    DoorFolder folder({"drop_file_path=DOOR.SYS"});
    std::string seeded;
    List expected;
    // The sysop's rounds go on while the caller adds, within the 100 records.
    constexpr int rounds_at_most = 25;
    for (int i = 0; i < rounds_at_most + 5; ++i) {
        const std::string first = "S" + std::to_string(i);
        seeded += pest_record(first, "SEED", "N/A", "SYSOP ", "03/05/92");
        expected.insert({first, "SEED"});
    }
    folder.write("pest.dat", seeded);
    ASSERT_TRUE(folder.configure(
        "PEST1.CFG", {"drop_file_path=DOOR.SYS", "editor_name_1=ALL", "bulletin_path=PESTBLT"}));
    folder.write("DOOR.SYS", node_door_sys(1));
    Node node;
    node.number = 1;
    ASSERT_TRUE(start_node(folder, node)) << node.caller->screen.text() << node.door->notices();

    constexpr int node_additions = 12;
    std::atomic<bool> caller_done = false;
    std::thread caller([&] {
        for (int i = 0; i < node_additions && node.failure.empty(); ++i) {
            const std::string first = "N1R" + std::to_string(i);
            std::string shown;
            if (!run_keys(node,
                          "1" + first + "\rL\r" + std::string(9, '\r') + "\r",
                          menu_prompt,
                          shown)) {
                node.failure = "no menu after an addition";
            } else if (told_saved(shown)) {
                node.own[first] = "L";
            }
        }
        caller_done = true;
    });
    std::string sysop_failure;
    List imported, deleted;
    int rounds = 0;
    for (; rounds < rounds_at_most && (rounds < 3 || !caller_done); ++rounds) {
        const int round = rounds;
        std::string csv = "first_name,last_name\n";
        for (int k = 0; k < 3; ++k)
            csv += "I" + std::to_string(round) + "R" + std::to_string(k) + ",NET\n";
        folder.write("net.csv", csv);
        ListRun import = run_pestlist(folder.path(), "import net.csv");
        if (import.code != 0) sysop_failure += "import: " + import.err;
        for (int k = 0; k < 3; ++k) {
            const std::string first = "I" + std::to_string(round) + "R" + std::to_string(k);
            if (import.out.find("added: " + first + " NET,") != std::string::npos)
                imported.insert({first, "NET"});
        }
        // Record 1 is always the first seed left: the node and the imports append.
        ListRun removal = run_pestlist(folder.path(), "delete 1");
        std::smatch m;
        static const std::regex said(R"(^deleted 1: (S[0-9]+) SEED)");
        if (removal.code != 0 || !std::regex_search(removal.out, m, said)) {
            sysop_failure += "delete: " + removal.out + removal.err;
        } else {
            deleted.insert({m[1], "SEED"});
        }
    }
    caller.join();
    EXPECT_EQ(node.failure, "");
    EXPECT_EQ(sysop_failure, "");
    EXPECT_EQ(imported.size(), size_t(3 * rounds));
    EXPECT_EQ(deleted.size(), size_t(rounds));
    EXPECT_EQ(node.own.size(), size_t(node_additions));
    quit(node);
    expect_gone(node);

    List want;
    for (const auto& record : expected)
        if (!deleted.contains(record)) want.insert(record);
    for (const auto& record : imported) want.insert(record);
    for (const auto& [first, last] : node.own) want.insert({first, last});
    const std::string file = folder.read("pest.dat");
    ASSERT_EQ(file.size() % record_size, 0u);
    EXPECT_EQ(list_of(file), want);
}

}  // namespace
}  // namespace e2e
