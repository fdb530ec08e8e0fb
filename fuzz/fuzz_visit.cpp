// A whole visit to the door on a virtual PC, driven from a fuzzer's bytes.
#include "fuzz/fuzz_visit.h"

#include <cstdio>
#include <cstdlib>

namespace pest_fuzz {

namespace {

using pest_test::minutes;
using pest_test::seconds;

constexpr pc::Nanos key_gap = 60 * pc::nanos_per_ms;
constexpr pc::Nanos nudge_after = seconds(1);
// A queue that has not moved for this long (the door never takes the keys)
// ends with the carrier dropped all the same.
constexpr pc::Nanos stuck_limit = minutes(20);
// How long a door may run on after its caller's carrier dropped: the hang-up
// and the exit take seconds, so ten minutes is a hang.
constexpr pc::Nanos hang_limit = minutes(10);
constexpr int hang_exit_code = 0xFE;

}  // namespace

FuzzVisit::FuzzVisit(const std::string& caller, const pest_test::BoardSetup& board)
    : DoorVisit(caller, board) {
    // The fuzz visit ends itself; the scenario's own limit must never be the one that fires.
    set_time_limit(minutes(100'000));
    showing_ = std::getenv("PEST_FUZZ_SHOW") != nullptr;
    machine().add_observer([this] { feed(); });
}

void FuzzVisit::step(const std::string& keys, const std::string& text, char nudge,
                     pc::Nanos limit) {
    for (char c : keys) caller_key(uint8_t(c));
    if (!text.empty())
        queue_.push_back({Action::Kind::wait_text, uint16_t(uint8_t(nudge)), limit, text});
}

void FuzzVisit::steps_into_main_menu() {
    step("", "> to continue");
    step(" ", main_prompt);
}

void FuzzVisit::steps_to_save_form(const std::string& keys) {
    step(keys, "Save Record? (Y/n) >  ");
    step("Y\r", add_edit_prompt);
}

void FuzzVisit::steps_to_quit() {
    step("Q", "Quit to BBS? (Y/n) > ");
    step("\r", "returning to");
}

void FuzzVisit::caller_key(uint8_t byte) {
    queue_.push_back({Action::Kind::caller_key, byte, 0, {}});
}

void FuzzVisit::sysop_key(uint16_t code) {
    queue_.push_back({Action::Kind::sysop_key, code, 0, {}});
}

void FuzzVisit::pause(pc::Nanos duration) {
    queue_.push_back({Action::Kind::pause, 0, duration, {}});
}

bool FuzzVisit::door_has_taken_keys() { return line().pending() == 0; }

void FuzzVisit::type(uint8_t byte) {
    if (keys_at_ == KeysAt::line) {
        line().send(std::string(1, char(byte)));
    } else {
        machine().press_key(pest_test::key_for_character(char(byte)));
    }
}

void FuzzVisit::drop_the_carrier(pc::Nanos now) {
    carrier_dropped_ = true;
    dropped_at_ = now;
    line().set_carrier(false);
    machine().set_virtual_time_limit(now + hang_limit, hang_exit_code);
}

void FuzzVisit::feed() {
    if (carrier_dropped_) return;
    const pc::Nanos now = clock().now();
    if (now - moved_at_ > stuck_limit) return drop_the_carrier(now);
    if (now < next_at_ || !door_has_taken_keys()) return;
    if (queue_.empty()) return drop_the_carrier(now);

    Action& action = queue_.front();
    switch (action.kind) {
    case Action::Kind::caller_key: type(uint8_t(action.value)); break;
    case Action::Kind::sysop_key: machine().press_key(action.value); break;
    case Action::Kind::pause: next_at_ = now + action.duration; break;
    case Action::Kind::wait_text: {
        const std::string& received = line().received();
        if (waiting_since_ < 0) waiting_since_ = nudged_at_ = now;
        const bool seen = received.find(action.text, wait_mark_) != std::string::npos ||
                          (keys_at_ == KeysAt::keyboard && local_contains(action.text));
        if (!seen && now - waiting_since_ < action.duration) {
            if (action.value != no_nudge && now - nudged_at_ >= nudge_after) {
                nudged_at_ = now;
                type(uint8_t(action.value));
            }
            return;
        }
        if (showing_)
            std::fprintf(stderr,
                         "%8lld ms: %s \"%s\"\n",
                         static_cast<long long>(now / pc::nanos_per_ms),
                         seen ? "saw" : "gave up waiting for",
                         action.text.c_str());
        waiting_since_ = -1;
        break;
    }
    }
    if (action.kind != Action::Kind::pause) next_at_ = now + key_gap;
    queue_.pop_front();
    moved_at_ = now;
    wait_mark_ = line().received().size();
}

int FuzzVisit::run_door() {
    const int code = DoorVisit::run_door();
    if (carrier_dropped_ && clock().now() >= dropped_at_ + hang_limit) {
        std::fprintf(stderr,
                     "the door still ran %lld s after the carrier dropped\n%s",
                     static_cast<long long>(hang_limit / pc::nanos_per_second),
                     describe().c_str());
        std::abort();
    }
    // For a look at what a visit reached: PEST_FUZZ_SHOW=1 ./pest_dat_fuzzer INPUT
    if (showing_) {
        std::fprintf(stderr,
                     "exit code %d, %zu steps of the queue left\n%s",
                     code,
                     queue_.size(),
                     describe().c_str());
        if (!queue_.empty() && queue_.front().kind == Action::Kind::wait_text)
            std::fprintf(stderr, "waiting for \"%s\"\n", queue_.front().text.c_str());
    }
    return code;
}

}  // namespace pest_fuzz
