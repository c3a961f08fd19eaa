// A probe of the DOS runtime, run in DOSBox with the test board.
//
// PROBE SEND FILE STATUS [MORE...]: lists its arguments, reads FILE (size,
//   contents, a seek to offset 1), puts FILE and "probe\n" into the command
//   ring, echoes the board's answers, reports two failed opens, reads the
//   keys waiting on standard input and ends with STATUS.
// PROBE INPUT: lists the bytes of standard input, then writes a line longer
//   than the output buffer.
// PROBE PROMPT: writes a prompt without a line end, reads a byte, says so on
//   the error stream: on the screen the prompt comes first.
// PROBE LOST: makes standard output a file opened for reading only, writes
//   a line to it and tells on the error stream what finish_output says.

#include "ground/window_layout.h"
#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/program.h"
#include "platform/file.h"
#include "platform/keys.h"
#include "platform/reason.h"
#include "platform/ring_wait.h"
#include "platform/window_bytes.h"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace boardtools {

namespace {

constexpr std::size_t FILE_LIMIT = 4096;
// More keys than any fixture holds: a key test that never ends stops there.
constexpr int MAX_KEYS = 16;
constexpr int LONG_LINE = 300;

// A static constructor that cannot run at compile time (it reads the BIOS
// tick count): the start-up code must run it before the entry.
struct start_time {
    std::uint32_t ticks;
    bool taken;
    start_time() : ticks(dos::bios_ticks()), taken(true) {}
};
start_time started;

void write_number(stream s, int value) {
    char digits[12];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    write_bytes(s, digits, static_cast<std::size_t>(end - digits));
}

int parse_number(std::string_view text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The PC's waiting put: the slot first, the head once the ring has room.
// A wait that lasts past the notice time says so once and goes on.
void put_byte(const window_bytes& w, std::uint8_t byte) {
    std::uint8_t head = w.load(CMD_HEAD, std::memory_order_relaxed);
    w.store(static_cast<std::uint16_t>(CMD_RING + head), byte, std::memory_order_relaxed);
    std::uint8_t next = static_cast<std::uint8_t>(head + 1);
    if (next == w.load(CMD_TAIL, std::memory_order_acquire)) {
        ring_wait wait;
        while (next == w.load(CMD_TAIL, std::memory_order_acquire)) {
            if (wait.notice_due()) {
                write_text(stream::error, "probe: the board is not reading commands; still "
                                          "waiting (Ctrl-C to give up)\n");
            }
            static_cast<void>(wait.pause());
        }
    }
    w.store(CMD_HEAD, next, std::memory_order_release);
}

void put_bytes(const window_bytes& w, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        put_byte(w, bytes[i]);
    }
}

void drain(const window_bytes& w, std::uint16_t ring, std::uint16_t head_at, std::uint16_t tail_at,
           stream to) {
    std::uint8_t tail = w.load(tail_at, std::memory_order_relaxed);
    while (w.load(head_at, std::memory_order_acquire) != tail) {
        const std::uint16_t slot = static_cast<std::uint16_t>(ring + tail);
        write_char(to, static_cast<char>(w.load(slot, std::memory_order_relaxed)));
        tail = static_cast<std::uint8_t>(tail + 1);
        w.store(tail_at, tail, std::memory_order_release);
    }
}

void report_open(const char* path) {
    result<input_file> opened = open_input(path);
    if (opened) {
        input_file file = opened.value();
        close_input(file);
        write_text(stream::error, "opened ");
        write_text(stream::error, path);
        write_char(stream::error, '\n');
        return;
    }
    write_text(stream::error, path);
    write_text(stream::error, ": ");
    write_text(stream::error, reason_text(opened.error()));
    write_char(stream::error, '\n');
}

int send(char** argv, const window_bytes& w) {
    static std::uint8_t contents[FILE_LIMIT];
    const result<input_file> opened = open_input(argv[2]);
    if (!opened) {
        report_open(argv[2]);
        return 1;
    }
    input_file file = opened.value();
    std::uint64_t size = 0;
    bool sized = input_size(file, size);
    std::size_t count = read_input(file, contents, FILE_LIMIT);
    write_text(stream::output, "size ");
    write_number(stream::output, sized ? static_cast<int>(size) : -1);
    write_text(stream::output, " read ");
    write_number(stream::output, static_cast<int>(count));
    write_char(stream::output, '\n');
    std::uint8_t head[4];
    bool seeked = seek_input(file, 1);
    std::size_t again = read_input(file, head, sizeof head);
    close_input(file);
    write_text(stream::output, seeked ? "from 1: " : "no seek: ");
    write_bytes(stream::output, reinterpret_cast<const char*>(head), again);
    write_char(stream::output, '\n');

    put_bytes(w, contents, count);
    constexpr std::string_view line_end = "probe\n";
    put_bytes(w, reinterpret_cast<const std::uint8_t*>(line_end.data()), line_end.size());
    // The board answers in the tick in which it reads the "\n"; cmd_tail
    // catching up with cmd_head says that tick is over.
    while (w.load(CMD_TAIL, std::memory_order_acquire) !=
           w.load(CMD_HEAD, std::memory_order_relaxed)) {
    }
    drain(w, OUT_RING, OUT_HEAD, OUT_TAIL, stream::output);
    drain(w, ERR_RING, ERR_HEAD, ERR_TAIL, stream::error);

    report_open("MISSING.TXT");
    report_open("NODIR\\X.TXT");
    report_open("FOLDER");

    for (int keys = 0; keys < MAX_KEYS && key_waiting(); ++keys) {
        write_text(stream::output, "key ");
        write_number(stream::output, read_key());
        write_char(stream::output, '\n');
    }
    write_text(stream::output, read_key() == NO_KEY ? "keys end\n" : "keys go on\n");
    return parse_number(argv[3]);
}

int list_input() {
    for (int byte = standard_input().read_byte(); byte >= 0; byte = standard_input().read_byte()) {
        write_text(stream::output, "byte ");
        write_number(stream::output, byte);
        write_char(stream::output, '\n');
    }
    write_text(stream::output, "input end\n");
    for (int i = 0; i < LONG_LINE; ++i) {
        write_char(stream::output, static_cast<char>('a' + i % 26));
    }
    write_char(stream::output, '\n');
    return 0;
}

int prompt() {
    write_text(stream::output, "prompt: ");
    standard_input().read_byte();
    write_text(stream::error, "read\n");
    write_text(stream::output, "done\n");
    return 0;
}

// DOS gives the lowest free handle: DATA.TXT, opened after handle 1 is
// closed, becomes standard output, which then refuses every write.
int lose_output() {
    dos::close(dos::STDOUT);
    dos::open_read("DATA.TXT");
    write_text(stream::output, "lost\n");
    const result<void> finished = finish_output();
    write_text(stream::error, finished ? "output: kept" : "output: ");
    if (!finished)
        write_text(stream::error, reason_text(finished.error()));
    write_char(stream::error, '\n');
    return 0;
}

} // namespace

int program_main(int argc, char** argv) {
    write_text(stream::output, "probe:");
    for (int i = 0; i < argc; ++i) {
        write_text(stream::output, " [");
        write_text(stream::output, argv[i]);
        write_char(stream::output, ']');
    }
    write_char(stream::output, '\n');
    if (!started.taken) {
        write_text(stream::error, "probe: static constructors did not run\n");
        return 1;
    }
    window_bytes w;
    std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "SEND" && argc > 3) {
        return send(argv, w);
    }
    if (mode == "INPUT") {
        return list_input();
    }
    if (mode == "PROMPT") {
        return prompt();
    }
    if (mode == "LOST") {
        return lose_output();
    }
    write_text(stream::error,
               "usage: PROBE SEND FILE STATUS | PROBE INPUT | PROBE PROMPT | PROBE LOST\n");
    return 1;
}

} // namespace boardtools
