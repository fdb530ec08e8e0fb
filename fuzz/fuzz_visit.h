// A whole visit to the door on a virtual PC, driven from a fuzzer's bytes: the board's files, a queue of keys, the carrier dropped at the end.
//
//     FuzzVisit visit("JOHN DOE");
//     visit.write_file("PEST.DAT", bytes);
//     visit.step(" ", "Pest List Command? > ");
//     visit.step("Q", "Quit to BBS? (Y/n) > ");
//     visit.step("\r");
//     visit.run_door();
//
// Keys go out one at a time, each once the door has taken the one before.
// When the queue is empty (or has not moved for a long while) the caller's
// carrier drops; a door still running long after that is a hang, and the
// visit aborts with both screens printed, so the fuzzer keeps the input.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "tests/scenarios/door_visit.h"

namespace pest_fuzz {

constexpr char no_nudge = '\0';
constexpr pc::Nanos default_text_wait = 15 * pc::nanos_per_second;
constexpr const char* main_prompt = "Pest List Command? > ";
constexpr const char* add_edit_prompt = "Add/Edit Command? > ";

// Where the caller's keys are typed.
enum class KeysAt {
    line,      // by the caller, on COM1
    keyboard,  // at the PC's keyboard (a local visit)
};

class FuzzVisit : public pest_test::DoorVisit {
  public:
    explicit FuzzVisit(const std::string& caller = "MARY ROE",
                       const pest_test::BoardSetup& board = {});

    void set_keys_at(KeysAt where) { keys_at_ = where; }

    // ---- The queue ----
    // Types `keys`, then waits until `text` has come on the line since the
    // keys went out (or for nothing, when empty). While the door sits idle
    // without it, `nudge` is typed now and then (pagers, prompts asked
    // again; no_nudge: nothing); after a while the queue goes on regardless.
    // A local visit also looks for `text` on the PC's screen.
    void step(const std::string& keys, const std::string& text = "", char nudge = '\r',
              pc::Nanos limit = default_text_wait);
    // The usual roads: from the title screen to the main menu's prompt; from
    // an Add/Edit form's keys to its save and back to the Add/Edit menu;
    // from the main menu out through Quit, which writes both bulletins.
    void steps_into_main_menu();
    void steps_to_save_form(const std::string& keys);
    void steps_to_quit();
    void caller_key(uint8_t byte);
    void sysop_key(uint16_t code);
    void pause(pc::Nanos duration);

    // Runs the door on its configuration file; aborts on a hang.
    int run_door();

  private:
    struct Action {
        enum class Kind : uint8_t {
            caller_key,
            sysop_key,
            pause,
            wait_text
        };
        Kind kind;
        uint16_t value = 0;      // the key, or a wait's nudge
        pc::Nanos duration = 0;  // a pause's length, or how long a wait lasts at most
        std::string text;
    };

    void feed();
    bool door_has_taken_keys();
    void type(uint8_t byte);
    void drop_the_carrier(pc::Nanos now);

    std::deque<Action> queue_;
    KeysAt keys_at_ = KeysAt::line;
    pc::Nanos next_at_ = 0;
    pc::Nanos moved_at_ = 0;  // when the queue last moved on
    pc::Nanos waiting_since_ = -1;
    pc::Nanos nudged_at_ = 0;
    size_t wait_mark_ = 0;  // where on the line the awaited text may start
    bool carrier_dropped_ = false;
    pc::Nanos dropped_at_ = 0;
    bool showing_ = false;  // PEST_FUZZ_SHOW: the steps and both screens on standard error
};

}  // namespace pest_fuzz
