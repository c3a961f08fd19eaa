// bmpload run under the emulator: a small picture whose packets are known by
// heart, what the board must receive for it, and the PNG the emulator shows.
#pragma once

#include "tests/support/bmp_fixture.h"

#include <cstdio>
#include <string>
#include <vector>

// Width 5, four stored rows, each giving a different mix of runs.
inline bmp_fixture small_picture() {
    bmp_fixture picture;
    picture.width = 5;
    picture.height = 4;
    picture.palette = bmp_palette([](int k) {
        return rgb{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                   static_cast<std::uint8_t>(k * 7)};
    });
    picture.rows = std::string("\x11\x11\x11\x22\x22\xEE\xEE\xEE"
                               "\x31\x32\x33\x33\x33\xEE\xEE\xEE"
                               "\x01\x02\x03\x04\x05\xEE\xEE\xEE"
                               "\x11\x11\x11\x11\x11\xEE\xEE\xEE",
                               32);
    return picture;
}

// small_picture with no rows: bmpload goes from the palette straight to its final wait.
inline bmp_fixture rowless_picture() {
    bmp_fixture picture = small_picture();
    picture.height = 0;
    picture.rows.clear();
    return picture;
}

// The packets of small_picture's rows, in the order they are sent.
inline std::vector<std::string> small_picture_packets() {
    // Tag, y, first_x 0 and last_x 4, then the runs.
    const auto packet = [](char y, const std::string& runs) {
        return std::string{'\xD9', y, '\x00', '\x00', '\x00', '\x04', '\x00'} + runs;
    };
    return {
        packet('\x00', "\x02\x11\x81\x22\x22"),
        packet('\x01', "\x81\x31\x32\x02\x33"),
        packet('\x02', "\x84\x01\x02\x03\x04\x05"),
        packet('\x03', std::string("\x04\x11", 2)),
    };
}

// The 256 LUT commands for a palette as stored in the file.
inline std::string lut_commands(const std::string& palette) {
    std::string commands;
    for (int k = 0; k < 256; ++k) {
        const auto component = [&](int at) {
            return static_cast<std::uint8_t>(palette[k * 4 + at]) >> 4;
        };
        char line[32];
        std::snprintf(line, sizeof line, "LUT %d %d,%d,%d\n", k, component(2), component(1),
                      component(0));
        commands += line;
    }
    return commands;
}

// Everything the board receives from a run that sent the given packets.
inline std::string board_traffic(const std::string& palette,
                                 const std::vector<std::string>& packets_sent) {
    std::string traffic = lut_commands(palette) + "DI 0\n" + "CX\n";
    for (const std::string& packet : packets_sent)
        traffic += packet;
    return traffic + "CA\n" + "DI 1\n";
}
