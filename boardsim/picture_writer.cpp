#include "boardsim/picture_writer.h"

#include "boardsim/options.h"
#include "boardsim/tell.h"

#include <csignal>
#include <exception>
#include <pthread.h>
#include <utility>
#include <vector>

namespace boardtools {

namespace {

// Every signal held in the calling thread for as long as it lasts, so that
// a thread started meanwhile takes none: they reach the serving thread,
// whose naps and sleeps they are meant to end.
class signals_held {
  public:
    signals_held() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &kept_);
    }
    ~signals_held() { pthread_sigmask(SIG_SETMASK, &kept_, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

  private:
    sigset_t kept_;
};

} // namespace

picture_writer::picture_writer(std::string path, bool whole, std::FILE* trace)
    : path_(std::move(path)), whole_(whole), trace_(trace) {}

picture_writer::~picture_writer() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void picture_writer::write(frame_snapshot shown, const stop_watch& stops) {
    std::unique_lock lock(mutex_);
    // The picture before is taken, or its write fails: a stop signal ends
    // the wait on its reader.
    if (!whole_)
        changed_.wait(lock, [this] { return !waiting_ || failed_; });
    if (failed_)
        return;
    waiting_ = request{std::move(shown), stops};
    if (!thread_.joinable()) {
        const signals_held held;
        thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

void picture_writer::wait_all() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_ && !busy_; });
}

bool picture_writer::holds(const frame_snapshot& shown) {
    const std::lock_guard lock(mutex_);
    return whole_ && !failed_ && written_ && same_picture(*written_, shown);
}

bool picture_writer::failed() {
    const std::lock_guard lock(mutex_);
    return failed_;
}

void picture_writer::stop_trace() {
    const std::lock_guard lock(mutex_);
    trace_ = nullptr;
}

void picture_writer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return waiting_ || ending_; });
        if (!waiting_)
            return;
        request asked = std::move(*waiting_);
        waiting_.reset();
        busy_ = true;
        // A pipe's next picture may be asked for now.
        changed_.notify_all();
        lock.unlock();
        std::string reason;
        bool done = false;
        // What the encoding cannot get (its memory) ends the pictures, told
        // as any failed write is, rather than the whole run from this thread.
        try {
            done = write_one(asked, reason);
        } catch (const std::exception& failure) {
            reason = failure.what();
        }
        lock.lock();
        busy_ = false;
        if (!done) {
            fail(reason);
        } else {
            if (trace_ != nullptr)
                std::fprintf(trace_, "boardsim: png %s %dx%d\n", path_.c_str(), asked.shown.width,
                             asked.shown.height);
            if (whole_)
                written_ = std::move(asked.shown);
        }
        changed_.notify_all();
    }
}

bool picture_writer::write_one(const request& asked, std::string& reason) const {
    std::vector<std::uint8_t> png;
    if (!encode_picture(asked.shown, png, reason))
        return false;
    // Written here rather than by the encoder, so that a failure is told in
    // the system's words, and whole, so that a failure leaves the earlier
    // picture.
    if (path_ != PNG_TO_STANDARD_OUTPUT)
        return replace_whole(path_, png.data(), png.size(), asked.stops, reason);
    output_file out;
    return out.open_standard_output(reason) &&
           out.write_all(png.data(), png.size(), asked.stops, reason) && out.close(reason);
}

void picture_writer::fail(const std::string& reason) {
    if (failed_)
        return;
    failed_ = true;
    waiting_.reset();
    tell_failure("png", path_.c_str(), reason);
}

} // namespace boardtools
