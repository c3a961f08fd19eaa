#include "bmpload/row_packet.h"

#include "bmpload/bmp_input.h"
#include "tests/support/board_row.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace boardtools;

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t v = 0x11, w = 0x22, p = 0x31, q = 0x32, r = 0x33;

bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bytes times(std::size_t n, std::uint8_t value) {
    return bytes(n, value);
}

bytes alternating(std::size_t n, std::uint8_t first, std::uint8_t second) {
    bytes row;
    for (std::size_t i = 0; i < n; ++i)
        row.push_back(i % 2 == 0 ? first : second);
    return row;
}

bytes header(std::uint16_t y, std::uint16_t last_x) {
    return {
        0xD9, static_cast<std::uint8_t>(y & 0xFF),      static_cast<std::uint8_t>(y >> 8),     0x00,
        0x00, static_cast<std::uint8_t>(last_x & 0xFF), static_cast<std::uint8_t>(last_x >> 8)};
}

// A literal run of the given values.
bytes literal(const bytes& values) {
    return bytes{static_cast<std::uint8_t>(0x7F + values.size())} + values;
}

std::uint8_t row_buffer[ROW_BUFFER_SIZE];
row_encoder encoder;

// The packet for one stored row. The rest of row_buffer repeats the row's last
// pixel, so a fill byte read by mistake would lengthen a run and show.
bytes packet_for(const bytes& row, std::int32_t height, std::int32_t rows_left) {
    const picture_size size{static_cast<std::int32_t>(row.size()), height};
    std::fill(std::begin(row_buffer), std::end(row_buffer), row.empty() ? 0 : row.back());
    std::copy(row.begin(), row.end(), row_buffer);
    std::memset(encoder.packet_buffer, 0xAA, sizeof encoder.packet_buffer);
    encoder.begin_row_packet(rows_left, size);
    encoder.encode_row(row_view{row_buffer, size.width});
    const bytes packet(encoder.packet_buffer, encoder.packet_buffer + encoder.packet_length);
    encoder.packet_length = 0;
    return packet;
}

TEST(row_packet, packets_for_rows) {
    struct packet_case {
        const char* name;
        bytes row;
        bytes expected;
        std::int32_t height = 1;
        std::int32_t rows_left = 1;
    };
    const bytes two_hundred = alternating(200, v, w);
    const bytes widest = alternating(1024, v, w);
    const bytes alternation = alternating(128, v, w);
    bytes widest_runs;
    for (int run = 0; run < 8; ++run)
        widest_runs = widest_runs + literal(alternation);
    const packet_case cases[] = {
        {"v", {v}, header(0, 0) + bytes{0x80, v}},
        {"v v", {v, v}, header(0, 1) + bytes{0x81, v, v}},
        {"p q", {p, q}, header(0, 1) + bytes{0x81, p, q}},
        {"v v v", {v, v, v}, header(0, 2) + bytes{0x02, v}},
        {"p q q", {p, q, q}, header(0, 2) + bytes{0x82, p, q, q}},
        {"v w v w", {v, w, v, w}, header(0, 3) + bytes{0x83, v, w, v, w}},
        {"p q r r", {p, q, r, r}, header(0, 3) + bytes{0x83, p, q, r, r}},
        {"v v w w", {v, v, w, w}, header(0, 3) + bytes{0x83, v, v, w, w}},
        {"v v v w", {v, v, v, w}, header(0, 3) + bytes{0x02, v, 0x80, w}},
        {"v v v v v", times(5, v), header(0, 4) + bytes{0x04, v}},
        {"p q r r r", {p, q, r, r, r}, header(0, 4) + bytes{0x81, p, q, 0x02, r}},
        {"v v w w w", {v, v, w, w, w}, header(0, 4) + bytes{0x81, v, v, 0x02, w}},
        {"v v v w w", {v, v, v, w, w}, header(0, 4) + bytes{0x02, v, 0x81, w, w}},
        {"128 times v", times(128, v), header(0, 127) + bytes{0x7F, v}},
        {"129 times v", times(129, v), header(0, 128) + bytes{0x7F, v, 0x80, v}},
        {"130 times v", times(130, v), header(0, 129) + bytes{0x7F, v, 0x81, v, v}},
        {"131 times v", times(131, v), header(0, 130) + bytes{0x7F, v, 0x02, v}},
        {"256 times v", times(256, v), header(0, 255) + bytes{0x7F, v, 0x7F, v}},
        {"257 times v", times(257, v), header(0, 256) + bytes{0x7F, v, 0x7F, v, 0x80, v}},
        {"no pixels", {}, header(0, 0xFFFF)},
        {"200 alternating", two_hundred,
         header(0, 199) + literal(bytes(two_hundred.begin(), two_hundred.begin() + 128)) +
             literal(bytes(two_hundred.begin() + 128, two_hundred.end()))},
        {"1024 alternating, the largest packet", widest, header(0, 1023) + widest_runs},
        {"128 alternating then r r r", alternation + times(3, r),
         header(0, 130) + literal(alternation) + bytes{0x02, r}},
        {"128 alternating then w w w", alternation + times(3, w),
         header(0, 130) + literal(bytes(alternation.begin(), alternation.end() - 1)) +
             bytes{0x03, w}},
        {"first of three rows", {p, q, r}, header(0, 2) + bytes{0x82, p, q, r}, 3, 3},
        {"second of three rows", {p, q, r}, header(1, 2) + bytes{0x82, p, q, r}, 3, 2},
        {"third of three rows", {p, q, r}, header(2, 2) + bytes{0x82, p, q, r}, 3, 1},
        {"row 65535", {v}, header(0xFFFF, 0) + bytes{0x80, v}, 70000, 70000 - 65535},
        {"row 65536 wraps to 0", {v}, header(0, 0) + bytes{0x80, v}, 70000, 70000 - 65536},
    };
    for (const packet_case& c : cases)
        EXPECT_EQ(packet_for(c.row, c.height, c.rows_left), c.expected) << c.name;
}

// What the board makes of a packet's runs: the row's pixels.
bytes decode_runs(const bytes& packet) {
    bytes row;
    for (std::size_t at = ROW_PACKET_HEADER_SIZE; at < packet.size();) {
        const std::uint8_t control = packet[at++];
        if (control < 0x80) {
            row.insert(row.end(), control + 1u, packet[at++]);
        } else {
            const std::size_t count = control - 0x7Fu;
            row.insert(row.end(), packet.begin() + at, packet.begin() + at + count);
            at += count;
        }
    }
    return row;
}

TEST(row_packet, random_rows_come_back_whole_within_the_size_bound) {
    std::mt19937 random(2024);
    for (int round = 0; round < 2000; ++round) {
        const std::size_t width = random() % 1025;
        // Few values make long equal stretches, many make literal runs.
        const unsigned values = 1 + random() % 4 * (random() % 64);
        bytes row(width);
        for (std::uint8_t& pixel : row)
            pixel = static_cast<std::uint8_t>(random() % values);
        const bytes packet = packet_for(row, 1, 1);
        ASSERT_EQ(decode_runs(packet), row) << "width " << width;
        ASSERT_LE(packet.size(), ROW_PACKET_HEADER_SIZE + width + (width + 127) / 128);
    }
}

// A row built from the stretches the encoder must cut right: repeats around
// the 128-pixel limit, near-threes (two equal pixels, then another),
// alternations and noise, over few values so that stretches also meet by chance.
bytes structured_row(std::mt19937& random, std::size_t width) {
    const auto value = [&] {
        return static_cast<std::uint8_t>(random() % 8 == 0 ? random() : random() % 3);
    };
    bytes row;
    while (row.size() < width) {
        const std::uint8_t a = value();
        const auto b = static_cast<std::uint8_t>(a + 1 + random() % 255);
        switch (random() % 4) {
        case 0:
            row = row + times(random() % 2 == 0 ? 1 + random() % 300 : 125 + random() % 8, a);
            break;
        case 1:
            row = row + bytes{a, a, b};
            break;
        case 2:
            row = row + alternating(1 + random() % 260, a, b);
            break;
        default:
            for (std::size_t n = 1 + random() % 20; n > 0; --n)
                row.push_back(value());
        }
    }
    row.resize(width);
    return row;
}

// The board's own decoder, written apart from the encoder, must get every row back.
TEST(row_packet, the_board_reads_back_structured_rows_of_every_width) {
    std::mt19937 random(7);
    for (std::size_t width = 0; width <= ROW_BUFFER_SIZE; ++width) {
        for (int round = 0; round < 3; ++round) {
            const bytes row = structured_row(random, width);
            const bytes packet = packet_for(row, 1, 1);
            ASSERT_LE(packet.size(), ROW_PACKET_HEADER_SIZE + width + (width + 127) / 128)
                << "width " << width;
            const auto read_back = board_row(packet.data(), packet.size(), row.data(), width);
            ASSERT_TRUE(read_back.has_value()) << "width " << width << ": not one whole packet";
            ASSERT_EQ(*read_back, row) << "width " << width;
        }
    }
}

// The runs as the rule states them, one pixel at a time: a repeat run where
// three equal pixels begin (up to 128 of them), else a literal run up to the
// next such place (up to 128 values).
bytes runs_by_the_rule(const bytes& row) {
    const std::size_t width = row.size();
    const auto three_at = [&](std::size_t i) {
        return i + 2 < width && row[i] == row[i + 1] && row[i + 1] == row[i + 2];
    };
    bytes runs;
    for (std::size_t i = 0; i < width;) {
        const std::size_t first = i;
        if (three_at(i)) {
            while (i + 1 < width && i - first + 1 < 128 && row[i + 1] == row[first])
                ++i;
            runs = runs + bytes{static_cast<std::uint8_t>(i - first), row[first]};
            ++i;
        } else {
            while (i < width && i - first < 128 && !three_at(i))
                ++i;
            runs = runs + literal(bytes(row.begin() + first, row.begin() + i));
        }
    }
    return runs;
}

// The bytes on the ring must not change with the encoder's speed: every run
// is cut where the rule cuts it, also where a word-wide scan meets the
// 128-pixel limit or the row's end.
TEST(row_packet, runs_are_cut_where_the_rule_cuts_them) {
    std::mt19937 random(11);
    for (std::size_t width = 0; width <= ROW_BUFFER_SIZE; ++width) {
        bytes noise(width);
        for (std::uint8_t& pixel : noise)
            pixel = static_cast<std::uint8_t>(random() % (width % 2 == 0 ? 256 : 3));
        for (const bytes& row : {structured_row(random, width), noise}) {
            const bytes packet = packet_for(row, 1, 1);
            ASSERT_EQ(bytes(packet.begin() + ROW_PACKET_HEADER_SIZE, packet.end()),
                      runs_by_the_rule(row))
                << "width " << width;
        }
    }
}

} // namespace
