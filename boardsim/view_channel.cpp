#include "boardsim/view_channel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>

namespace boardtools {

namespace {

// The first byte of a packet says what it is; the rest is its text.
constexpr char WAKE = 'W';
constexpr char OPENED = 'O';
constexpr char CLOSED = 'C';
constexpr char ENDING = 'E';

// MSG_NOSIGNAL: a side that is gone is told by the next receive, not by SIGPIPE.
void send_packet(int channel, const char* bytes, std::size_t count) {
    while (send(channel, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

void send_text(int channel, char kind, const char* text) {
    char packet[1 + VIEW_TEXT_MAX];
    packet[0] = kind;
    const std::size_t length = std::min(std::strlen(text), VIEW_TEXT_MAX);
    std::memcpy(packet + 1, text, length);
    send_packet(channel, packet, 1 + length);
}

} // namespace

void tell_opened(int channel, std::chrono::nanoseconds interval) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(interval.count()));
    send_text(channel, OPENED, text);
}

void tell_closed(int channel) {
    send_text(channel, CLOSED, "");
}

void tell_ending(int channel, const char* text) {
    send_text(channel, ENDING, text);
}

bool wait_for_wake(int channel) {
    char packet[1 + VIEW_TEXT_MAX];
    for (;;) {
        const ssize_t got = recv(channel, packet, sizeof packet, 0);
        if (got > 0)
            return true;
        if (got == 0 || errno != EINTR)
            return false;
    }
}

void wake_view(int channel) {
    send_packet(channel, &WAKE, 1);
}

// A side that ended with wakes unread in its end leaves ECONNRESET for the
// first receive here, ahead of what it sent before it ended: that is read on
// after the error, and the end of the channel comes after it.
view_message take_message(int channel) {
    char packet[1 + VIEW_TEXT_MAX];
    ssize_t got = 0;
    while ((got = recv(channel, packet, sizeof packet, MSG_DONTWAIT)) < 0 &&
           (errno == EINTR || errno == ECONNRESET)) {
    }
    view_message message;
    if (got < 0) {
        message.news = errno == EAGAIN || errno == EWOULDBLOCK ? view_news::none : view_news::gone;
        return message;
    }
    if (got == 0)
        message.news = view_news::gone;
    else if (packet[0] == OPENED)
        message.news = view_news::opened;
    else if (packet[0] == CLOSED)
        message.news = view_news::closed;
    else if (packet[0] == ENDING)
        message.news = view_news::ending;
    else
        return message; // none: a kind this side does not know
    if (got > 1)
        message.text.assign(packet + 1, static_cast<std::size_t>(got - 1));
    if (message.news == view_news::opened)
        message.interval =
            std::chrono::nanoseconds(std::strtoll(message.text.c_str(), nullptr, 10));
    return message;
}

} // namespace boardtools
