#include "boardsim/serve.h"

#include "boardsim/catch_up.h"
#include "boardsim/idle_backoff.h"
#include "boardsim/tell.h"
#include "platform/linux/window_loss.h"

#include <algorithm>
#include <utility>

namespace boardtools {

namespace {

// After a stop signal, a board that will read nothing for longer than this
// has stalled: the drain gives up on it, as the PC side did.
constexpr std::chrono::seconds GIVEN_UP_STALL{1};

// At full speed a pass takes at most this many bytes: decoding them is
// quick, so a PC that has filled the ring finds room again while it still
// spins, instead of napping while the board decodes a whole ring.
constexpr std::size_t TAKEN_AT_ONCE = 64;
// Asleep on the doorbell, the board still wakes this often by itself.
constexpr std::chrono::seconds DOORBELL_SLEEP{1};

} // namespace

server::server(const window_bytes& w, std::string window, doorbell bell, board& model,
               command_intake& intake, pacer pace, bool stats, board_view* view)
    : commands_(w), window_(std::move(window)), bell_(bell), out_(w, OUTPUT_RING),
      err_(w, ERROR_RING), model_(model), intake_(intake), pace_(pace), stats_(stats), view_(view) {
}

void server::serve(const volatile std::sig_atomic_t& stop) {
    idle_backoff idle;
    while (stop == 0) {
        // A cut that leaves the first page raises no fault: it is looked for.
        tell_if_lost(look_at_window());
        const read_result read = read_commands();
        const bool answered = place_answers();
        if (read == read_result::read || answered) {
            idle.reset();
            continue;
        }
        // Only a board with nothing to do for a while shows its view.
        if (view_ != nullptr && (read == read_result::held_back || idle.napping()))
            view_->show(model_);
        if (read == read_result::held_back)
            pace_.nap(LONGEST_NAP);
        else if (idle.long_quiet() && bell_.present() && model_.output().empty() &&
                 model_.errors().empty())
            sleep_until_rung(stop);
        else if (idle.wait())
            intake_.quiet();
    }
}

// Sleeps until the PC puts a byte, from a long quiet with no answer waiting
// for room. The PC's look at the doorbell may come before its head is seen
// here, and then it rings nothing: the first sleep is only as long as a nap,
// so that such a byte is read as soon as a napping board would read it. A
// signal that ends the first sleep ends the second before it begins: the
// view's end (closed by the user, say) is heard before it, too.
void server::sleep_until_rung(const volatile std::sig_atomic_t& stop) {
    bell_.arm();
    if (commands_.unread() == 0) {
        bell_.sleep(LONG_QUIET_NAP);
        if (view_ != nullptr)
            view_->take_news();
        if (commands_.unread() == 0 && stop == 0)
            bell_.sleep(DOORBELL_SLEEP);
    }
    bell_.disarm();
}

void server::drain(const volatile std::sig_atomic_t& stop, bool given_up) {
    while (stop == 0) {
        const read_result read = read_commands();
        if (read == read_result::nothing)
            return;
        if (read == read_result::held_back) {
            const auto now = pacer::clock::now();
            if (given_up && pace_.next_byte_at(now) - now > GIVEN_UP_STALL)
                return;
            pace_.nap(LONGEST_NAP);
        }
        place_answers();
    }
}

bool server::finish() {
    tell_if_lost(check_window_cut());
    place_answers();
    if (stats_)
        traffic_.print(model_);
    const bool written = intake_.finish();
    warn_of_rows_outside(model_);
    return written;
}

// A look that finds the window lost has ended its use: serving ends at the
// next look at stop.
void server::tell_if_lost(const result<void>& looked) const {
    if (!looked)
        tell_failure("window", window_.c_str(), looked.error());
}

server::read_result server::read_commands() {
    const std::size_t waiting = commands_.unread();
    if (waiting == 0) {
        if (stats_)
            traffic_.found_empty(pace_);
        return read_result::nothing;
    }
    // A paced board takes what its pacing lets through.
    const std::size_t count =
        pace_.active() ? pace_.admit(waiting) : std::min(waiting, TAKEN_AT_ONCE);
    if (count == 0)
        return read_result::held_back;
    std::uint8_t bytes[RING_SIZE];
    commands_.take(bytes, count);
    if (stats_)
        traffic_.reading();
    intake_.take(bytes, count);
    let_the_pc_get_ahead(count);
    return read_result::read;
}

bool server::place_answers() {
    const bool out = out_.place(model_.output());
    const bool err = err_.place(model_.errors());
    return out || err;
}

} // namespace boardtools
