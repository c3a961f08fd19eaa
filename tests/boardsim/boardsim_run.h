// boardsim as its end-to-end tests run it: installed, serving real windows,
// with a test-only PC side (ring_writer) or this test process putting the
// commands; and the pictures, pipes and waits that the tests share.
#pragma once

#include "link/ring.h"
#include "platform/linux/window_map.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// --- Runs to the end -------------------------------------------------------

// The bytes as ring_writer takes them: two hexadecimal digits a byte.
std::string hex(const std::string& bytes);

// boardsim with args, to its end.
run_result boardsim(std::vector<std::string> args, const std::vector<std::string>& env = {});

// boardsim serving with options for one ring_writer that puts bytes.
run_result serve_bytes(std::vector<std::string> options, const std::string& bytes);

// What a reply ring of a window file that nobody serves any more holds unread.
std::string unread(const std::string& window, std::size_t ring, std::size_t head_at,
                   std::size_t tail_at);

// --- What the board is given -----------------------------------------------

// Every byte value, 0 to 255, times times over.
std::string all_byte_values(int times);

std::string row_packet(int y, int first_x, int last_x, const std::string& runs);

// Three colours, a row of two pixels at y 0 and a row of three at y 1.
extern const std::string TWO_ROWS;

// The PNG at path shows TWO_ROWS, row 0 at the bottom.
void expect_two_rows(const std::string& png);

// Sixteen colours in rows of 1024 pixels at random, then "DI 1": a picture
// that compresses badly.
std::string noisy_rows(int rows);

// --- boardsim in the background --------------------------------------------

// boardsim (the installed one, or program) started with args in the
// background, its standard error into the file err in dir; setup runs in
// the child after that, before the exec. Killed if the test ends before it does.
struct started_boardsim : spawned {
    started_boardsim(
        const temp_dir& dir, const std::vector<std::string>& args,
        const std::function<void()>& setup = [] {},
        const std::string& program = stage_bin("boardsim"));

    // What it has written to its standard error so far.
    std::string err() const;
    // Waits until its standard error is text, whole, or holds it; false
    // when the guard ran out first.
    bool until_err_is(const std::string& text) const;
    bool until_err_holds(const std::string& text) const;

    std::string err_file;
};

// The PC side played by this process on a window that a standalone boardsim
// serves: mapped once it is served, unmapped at the end.
class pc_side {
  public:
    explicit pc_side(const std::string& window);
    ~pc_side();
    pc_side(const pc_side&) = delete;
    pc_side& operator=(const pc_side&) = delete;

    // False when the window was never served before the guard ran out.
    bool reached() const { return link_.has_value(); }
    const boardtools::mapped_window& mapped() const { return mapped_; }

    // Puts bytes into the command ring, waiting for room.
    void put(const std::string& bytes);
    // The next line the board answers on its output ring, or what of it came
    // before the guard ran out.
    std::string out_line();

  private:
    boardtools::mapped_window mapped_;
    std::optional<boardtools::pc_link> link_;
};

// The next line that the board answers on a reply ring, read with get, or
// what of it came before the guard ran out.
std::string await_line(boardtools::pc_link& link, int (*get)(boardtools::pc_link&));

// --- Pipes -----------------------------------------------------------------

// A pipe whose write end becomes a child's standard output or error.
struct output_pipe {
    output_pipe();
    ~output_pipe();
    output_pipe(const output_pipe&) = delete;
    output_pipe& operator=(const output_pipe&) = delete;

    // For a child's setup.
    std::function<void()> as_stdout();
    std::function<void()> as_stderr();
    // Reads one line once the writer's copy in this process is closed, so that
    // a child that dies early gives an end of file rather than a hang; a child
    // that stays silent gives what it wrote before the hang guard ran out.
    std::string read_line();
    // All that is left once every writer has closed the pipe.
    std::string read_rest();
    // Closes the read end: the writers find no reader any more.
    void stop_reading();

  private:
    bool readable();

    int fds[2] = {-1, -1};
};

// The read end of a pipe or a named pipe, held by this process and read only
// when the test asks; the pipe is one page big, so that a picture fills it.
struct held_reader {
    explicit held_reader(int read_end);
    ~held_reader();
    held_reader(const held_reader&) = delete;
    held_reader& operator=(const held_reader&) = delete;
    // One picture on a named pipe: its bytes, from the first until its
    // writer closes the pipe.
    std::string read_picture() const;

    int fd;
};

// A named pipe at path whose reader is this process: writers open it at once.
int held_named_pipe(const std::string& path);

// Whether a thread of process sleeps until a pipe's reader makes room: in
// the pipe's write, or in a poll (as boardsim's outputs wait, and nothing
// else of it).
bool waits_on_its_reader(pid_t process);

// How boardsim tells an output whose write a stop signal ended.
extern const std::string INTERRUPTED;
