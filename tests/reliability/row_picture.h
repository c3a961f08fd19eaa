// The picture of the signal tests, 64 x 32 pixels, no two neighbours equal:
// every row is one packet of one literal run, so the packets are known by
// heart and a cut between two of them can be told from one inside a packet.
#pragma once

#include "tests/support/board_run.h"

#include <cstddef>
#include <string>

constexpr int ROW_WIDTH = 64;
constexpr int ROW_COUNT = 32;
// Tag, y, first_x and last_x, the run's count byte, then the pixels.
constexpr std::size_t ROW_PACKET_SIZE = 8 + ROW_WIDTH;

inline int row_pixel(int x, int y) {
    return (x * 7 + y * 13) % 251;
}

inline bmp_fixture row_picture() {
    return bmp_picture(
        ROW_WIDTH, ROW_COUNT, bmp_palette([](int k) {
            const auto c = static_cast<std::uint8_t>(k);
            return rgb{c, static_cast<std::uint8_t>(255 - c), static_cast<std::uint8_t>(c * 7)};
        }),
        row_pixel);
}

// What bmpload sends before the rows, and then the rows.
inline std::string before_rows() {
    return lut_commands(row_picture().palette) + "DI 0\n" + "CX\n";
}

inline std::string rows() {
    std::string packets;
    for (int y = 0; y < ROW_COUNT; ++y) {
        packets += {'\xD9', static_cast<char>(y), '\0', '\0',
                    '\0',   ROW_WIDTH - 1,        '\0', static_cast<char>(0x7F + ROW_WIDTH)};
        for (int x = 0; x < ROW_WIDTH; ++x)
            packets += static_cast<char>(row_pixel(x, y));
    }
    return packets;
}

// True when sent is what bmpload sends up to the end of a row packet (or of
// the palette's commands), never inside one.
inline bool ends_between_packets(const std::string& sent) {
    const std::string traffic = before_rows() + rows();
    const std::size_t start = before_rows().size();
    return sent.size() >= start && sent.size() <= traffic.size() &&
           sent == traffic.substr(0, sent.size()) && (sent.size() - start) % ROW_PACKET_SIZE == 0;
}

// True when sent is what bmpload sends up to the end of a command of the
// palette or the switch to the rows, or of a row packet, never inside one.
inline bool ends_between_commands(const std::string& sent) {
    const std::string text = before_rows();
    if (sent.size() > text.size())
        return ends_between_packets(sent);
    return sent == text.substr(0, sent.size()) && (sent.empty() || sent.back() == '\n');
}
