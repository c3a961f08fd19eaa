// What the reliability tests play themselves: the board, on a window file
// whose command ring they read only as far as a case needs, so that the PC
// program is held where the case wants it; and a pseudo-terminal.
#pragma once

#include "ground/window_layout.h"
#include "link/ring.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// True while process sits in a read of its standard input: bmpload's final wait.
inline bool reading_keys(pid_t process) {
    const std::string reading = std::to_string(SYS_read) + " 0x0 ";
    return read_file("/proc/" + std::to_string(process) + "/syscall").rfind(reading, 0) == 0;
}

// True once no signal waits for process: every one sent has been handled.
inline bool signals_handled(pid_t process) {
    const std::string status = read_file("/proc/" + std::to_string(process) + "/status");
    return status.find("\nSigPnd:\t0000000000000000\n") != std::string::npos &&
           status.find("\nShdPnd:\t0000000000000000\n") != std::string::npos;
}

// The bytes past the window's used ones that each side locks.
constexpr off_t PC_LOCK_BYTE = boardtools::WINDOW_SIZE;
constexpr off_t BOARD_LOCK_BYTE = boardtools::WINDOW_SIZE + 1;

// True while some process holds the lock on byte of the window file.
inline bool locked(const std::string& window, off_t byte) {
    const int fd = open(window.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    const bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return held;
}

// Takes the board's lock on the window file, as an emulator holds it while it
// serves: a PC program that waits on an unserved window gives up. The lock
// lasts until the descriptor returned is closed.
inline int hold_board_lock(const std::string& window) {
    const int fd = open(window.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = BOARD_LOCK_BYTE;
    lock.l_len = 1;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0)
        throw std::runtime_error("cannot lock the window as its board");
    return fd;
}

// The command ring of the window file holds 255 unread bytes: the PC side
// has filled it and waits for room.
inline bool file_ring_full(const std::string& window) {
    const std::string memory = read_file(window);
    return memory.size() >= boardtools::WINDOW_SIZE &&
           static_cast<std::uint8_t>(memory[boardtools::CMD_HEAD] + 1) ==
               static_cast<std::uint8_t>(memory[boardtools::CMD_TAIL]);
}

// True once the command ring of the window file has held a byte of the rows
// of a picture whose palette is text: every byte before them is below 0x80.
inline bool rows_begun(const std::string& window) {
    const std::string memory = read_file(window);
    if (memory.size() < boardtools::RING_SIZE)
        return false;
    for (std::size_t i = boardtools::CMD_RING; i < boardtools::CMD_RING + boardtools::RING_SIZE;
         ++i)
        if (static_cast<unsigned char>(memory[i]) >= 0x80)
            return true;
    return false;
}

// A window file that this test serves as the board.
struct test_board {
    temp_dir dir;
    std::string path = dir.file("window");
    int lock = -1; // the board's lock, on the descriptor the window is mapped from
    volatile std::uint8_t* window = nullptr;
    std::string received;

    test_board() {
        write_file(path, std::string(boardtools::WINDOW_SIZE, '\0'));
        chmod(path.c_str(), 0600);
        lock = hold_board_lock(path);
        void* base =
            mmap(nullptr, boardtools::WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, lock, 0);
        if (base == MAP_FAILED)
            throw std::runtime_error("cannot map the window");
        window = static_cast<volatile std::uint8_t*>(base);
    }
    ~test_board() {
        munmap(const_cast<std::uint8_t*>(window), boardtools::WINDOW_SIZE);
        close(lock);
    }
    test_board(const test_board&) = delete;
    test_board& operator=(const test_board&) = delete;

    // Reads what the command ring holds, up to count bytes received in all.
    void receive(std::size_t count = SIZE_MAX) {
        boardtools::command_reader commands{boardtools::window_bytes(window)};
        std::uint8_t bytes[boardtools::RING_SIZE];
        const std::size_t taken = std::min(commands.unread(), count - received.size());
        commands.take(bytes, taken);
        received.append(reinterpret_cast<const char*>(bytes), taken);
    }
    // Reads the command ring until count bytes have arrived in all.
    bool receive_until(std::size_t count) {
        return eventually([&] {
            receive(count);
            return received.size() == count;
        });
    }
    // The PC side has filled the ring and waits for room.
    bool ring_full() const {
        return static_cast<std::uint8_t>(window[boardtools::CMD_HEAD] + 1) ==
               window[boardtools::CMD_TAIL];
    }
    // Put and not yet read.
    std::string unread() const {
        std::string bytes;
        for (std::uint8_t t = window[boardtools::CMD_TAIL]; t != window[boardtools::CMD_HEAD]; ++t)
            bytes += static_cast<char>(window[boardtools::CMD_RING + t]);
        return bytes;
    }
};

// A pseudo-terminal whose slave side the test keeps open, so that its modes
// can be read while a program runs on it and after it has ended.
struct terminal {
    terminal() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
    }
    ~terminal() {
        close(master);
        close(slave);
    }
    terminal(const terminal&) = delete;
    terminal& operator=(const terminal&) = delete;
    termios mode() const {
        termios now{};
        tcgetattr(slave, &now);
        return now;
    }
    bool in_key_mode() const { return (mode().c_lflag & (ICANON | ECHO)) == 0; }
    int master = -1;
    int slave = -1;
};
