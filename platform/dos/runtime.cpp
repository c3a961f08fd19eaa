// The C++ side of the start-up: static constructors, the arguments from the
// command tail in the PSP, the program's entry and its exit. Also the few
// functions the compiler may call on its own.

#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/program.h"

#include <cstddef>
#include <cstdint>

namespace boardtools {

namespace {

// The command tail: a length byte at offset 0x80 of the PSP, then the text.
constexpr std::uintptr_t TAIL_LENGTH = 0x80;
constexpr std::size_t TAIL_SIZE = 127;
constexpr int MAX_ARGUMENTS = 28;

bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Splits the tail, copied into text, in place: no quoting, at most
// MAX_ARGUMENTS after the empty argument 0.
int split_tail(char* text, std::size_t length, char** argv) {
    static char empty[1] = {};
    int argc = 0;
    argv[argc++] = empty;
    std::size_t i = 0;
    while (i < length && argc <= MAX_ARGUMENTS) {
        while (i < length && is_separator(text[i])) {
            ++i;
        }
        if (i == length) {
            break;
        }
        argv[argc++] = text + i;
        while (i < length && !is_separator(text[i])) {
            ++i;
        }
        text[i++] = '\0';
    }
    argv[argc] = nullptr;
    return argc;
}

using constructor = void (*)();

} // namespace

[[noreturn]] void exit_program(int status) {
    flush_output();
    dos::terminate(static_cast<std::uint8_t>(status));
}

} // namespace boardtools

extern "C" boardtools::constructor __init_array_start[];
extern "C" boardtools::constructor __init_array_end[];

extern "C" [[noreturn]] void dos_start() {
    using namespace boardtools;
    for (constructor* c = __init_array_start; c != __init_array_end; ++c) {
        (*c)();
    }
    static char tail[TAIL_SIZE + 1];
    static char* argv[MAX_ARGUMENTS + 2];
    const volatile std::uint8_t* psp_tail =
        reinterpret_cast<const volatile std::uint8_t*>(TAIL_LENGTH);
    std::size_t length = psp_tail[0];
    if (length > TAIL_SIZE) {
        length = TAIL_SIZE;
    }
    for (std::size_t i = 0; i < length; ++i) {
        tail[i] = static_cast<char>(psp_tail[1 + i]);
    }
    int argc = split_tail(tail, length, argv);
    exit_program(program_main(argc, argv));
}

// The compiler turns copies and fills into calls of these. They use the
// string instructions, so that no loop here is turned back into a call.
// Four bytes a move, then the rest one at a time: a 386 moves a double
// word in the time of a byte.
extern "C" void* memcpy(void* to, const void* from, std::size_t count) {
    void* d = to;
    std::size_t words = count / 4;
    std::size_t rest = count % 4;
    asm volatile("rep movsl\n\t"
                 "movl %[rest], %%ecx\n\t"
                 "rep movsb"
                 : "+D"(d), "+S"(from), "+c"(words)
                 : [rest] "r"(rest)
                 : "memory");
    return to;
}

extern "C" void* memset(void* to, int value, std::size_t count) {
    void* d = to;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return to;
}

extern "C" void* memmove(void* to, const void* from, std::size_t count) {
    if (to <= from || count == 0) {
        return memcpy(to, from, count);
    }
    // Overlapping with the target above: copy from the last byte down.
    void* d = static_cast<char*>(to) + count - 1;
    const void* s = static_cast<const char*>(from) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return to;
}

extern "C" int memcmp(const void* a, const void* b, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < count; ++i) {
        if (p[i] != q[i]) {
            return p[i] < q[i] ? -1 : 1;
        }
    }
    return 0;
}

// A pure virtual function called through an object under construction or
// destruction: a fault of the program, which ends it.
extern "C" [[noreturn]] void __cxa_pure_virtual() {
    boardtools::write_text(boardtools::stream::error, "pure virtual function called\n");
    boardtools::exit_program(255);
}

extern "C" std::size_t strlen(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}
