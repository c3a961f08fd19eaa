#include "boardsim/board.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace boardtools;

namespace {

using namespace std::string_literals;

const std::string ENTER_BINARY = "CX\n";
const std::string LEAVE_BINARY = "CA\n";

void feed(board& model, const std::string& bytes) {
    model.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string take_all(answer_queue& queue) {
    std::string taken;
    for (; !queue.empty(); queue.pop())
        taken += static_cast<char>(queue.front());
    return taken;
}

struct exchange {
    std::string sent;
    std::string out;
    std::string err;
};

void PrintTo(const exchange& e, std::ostream* os) {
    *os << ::testing::PrintToString(e.sent);
}

struct text_mode_test : ::testing::TestWithParam<exchange> {};

TEST_P(text_mode_test, answers_each_line_on_the_ring_it_belongs_to) {
    board model;
    feed(model, GetParam().sent);
    EXPECT_EQ(take_all(model.output()), GetParam().out);
    EXPECT_EQ(take_all(model.errors()), GetParam().err);
}

const std::string A255(255, 'A');
const std::string A256(256, 'A');
const std::string A64_CUT = std::string(64, 'A') + "...";

INSTANTIATE_TEST_SUITE_P(
    lines, text_mode_test,
    ::testing::Values(
        exchange{"LUT 0 0,0,0\nLUT 255 15,15,15\nLUT 007 1,2,3\nDI 0\nDI 1\nCA\n", "", ""},
        exchange{"ST\n", "ST mode=text display=on rows=0 bytes=3 dropped=0 outside=0\n", ""},
        exchange{"ST\r\n", "ST mode=text display=on rows=0 bytes=4 dropped=0 outside=0\n", ""},
        exchange{"DI 0\r\nST\n", "ST mode=text display=off rows=0 bytes=9 dropped=0 outside=0\n",
                 ""},
        exchange{"CX\nCA\nST\n", "ST mode=text display=on rows=0 bytes=9 dropped=0 outside=0\n",
                 ""},
        exchange{"BOGUS\n", "", "ERR unknown command: BOGUS\n"},
        exchange{"lut 1 1,1,1\n", "", "ERR unknown command: lut 1 1,1,1\n"},
        exchange{"ST\r\r\n", "", "ERR unknown command: ST\r\n"}, exchange{"\n", "", ""},
        exchange{"ST now\n", "", "ERR bad ST: ST now\n"},
        exchange{"CX 1\n", "", "ERR bad CX: CX 1\n"}, exchange{"CA \n", "", "ERR bad CA: CA \n"},
        exchange{"DI 2\nDI\nDI 1 \n", "", "ERR bad DI: DI 2\nERR bad DI: DI\nERR bad DI: DI 1 \n"},
        exchange{"LUT 256 0,0,0\n", "", "ERR bad LUT: LUT 256 0,0,0\n"},
        exchange{"LUT 1 16,0,0\n", "", "ERR bad LUT: LUT 1 16,0,0\n"},
        exchange{"LUT 1 1,2\n", "", "ERR bad LUT: LUT 1 1,2\n"},
        exchange{"LUT 1 1,2,3 \n", "", "ERR bad LUT: LUT 1 1,2,3 \n"},
        exchange{"LUT 1  1,2,3\n", "", "ERR bad LUT: LUT 1  1,2,3\n"},
        exchange{"LUT -1 1,2,3\n", "", "ERR bad LUT: LUT -1 1,2,3\n"},
        exchange{"LUT\n", "", "ERR bad LUT: LUT\n"},
        exchange{A255 + "\n", "", "ERR unknown command: " + A64_CUT + "\n"},
        exchange{A255 + "\r\n", "", "ERR unknown command: " + A64_CUT + "\n"},
        exchange{A256 + "\n", "", "ERR line too long: " + A64_CUT + "\n"},
        exchange{A256 + "\r\n", "", "ERR line too long: " + A64_CUT + "\n"},
        exchange{A256 + "BBBB\nST\n",
                 "ST mode=text display=on rows=0 bytes=264 dropped=0 outside=0\n",
                 "ERR line too long: " + A64_CUT + "\n"}));

TEST(board_text, lut_and_di_change_the_palette_and_display) {
    board model;
    feed(model, "LUT 7 15,8,1\nDI 0\n");
    EXPECT_EQ(model.lut(7).red, 15);
    EXPECT_EQ(model.lut(7).green, 8);
    EXPECT_EQ(model.lut(7).blue, 1);
    EXPECT_FALSE(model.display_on());
    EXPECT_FALSE(model.take_display_turned_on());
    feed(model, "DI 1\n");
    EXPECT_TRUE(model.display_on());
    EXPECT_TRUE(model.take_display_turned_on());
    EXPECT_FALSE(model.take_display_turned_on());
}

TEST(board_text, a_huge_line_is_answered_once_and_the_next_line_works) {
    board model;
    feed(model, std::string(1 << 20, 'x') + "\nLUT 1 2,3,4\n");
    EXPECT_EQ(take_all(model.errors()), "ERR line too long: " + std::string(64, 'x') + "...\n");
    EXPECT_EQ(model.lut(1).blue, 4);
}

struct binary_case {
    std::string sent; // after "CX\n"
    std::string echoed;
    board_mode mode_after;
};

void PrintTo(const binary_case& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.sent);
}

struct binary_mode_test : ::testing::TestWithParam<binary_case> {};

TEST_P(binary_mode_test, echoes_raw_data_and_ends_at_ca_newline) {
    board model;
    feed(model, ENTER_BINARY + GetParam().sent);
    EXPECT_EQ(take_all(model.output()), GetParam().echoed);
    EXPECT_EQ(take_all(model.errors()), "");
    EXPECT_EQ(model.mode(), GetParam().mode_after);
}

INSTANTIATE_TEST_SUITE_P(
    framing, binary_mode_test,
    ::testing::Values(
        binary_case{"", "", board_mode::binary},
        binary_case{"\x12\x3a\x0b" + LEAVE_BINARY, "\x12\x3a\x0b", board_mode::text},
        binary_case{"\0\xff\n\r"s + LEAVE_BINARY, "\0\xff\n\r"s, board_mode::text},
        // A held prefix waits for the byte that decides it.
        binary_case{"C", "", board_mode::binary}, binary_case{"CA", "", board_mode::binary},
        // A broken prefix is raw data; the byte that broke it counts afresh.
        binary_case{"CX", "CX", board_mode::binary}, binary_case{"CAX", "CAX", board_mode::binary},
        binary_case{"CA\r\n", "CA\r\n", board_mode::binary},
        binary_case{"CCA\n", "C", board_mode::text}, binary_case{"CACA\n", "CA", board_mode::text},
        binary_case{"C\xd9\0\0\0\0\xff\xff"s + LEAVE_BINARY, "C", board_mode::text},
        // "CA\n" in the middle of raw data ends binary mode there.
        binary_case{"ab" + LEAVE_BINARY + LEAVE_BINARY, "ab", board_mode::text},
        // Inside a packet the same bytes are pixel values.
        binary_case{"\xd9\0\0\0\0\x02\0\x82"s + LEAVE_BINARY + "z", "z", board_mode::binary}));

struct row {
    int y;
    std::string pixels; // from column first_x on
    int first_x = 0;
};

struct packet_case {
    const char* what;
    std::string packets;   // after "CX\n"; a trailing "z" shows where the last packet ended
    std::vector<row> rows; // what the frame must hold
    int width, height;     // the frame's written size
    std::uint64_t packets_completed;
    std::uint64_t clipped, outside;
};

void PrintTo(const packet_case& c, std::ostream* os) {
    *os << c.what;
}

struct packet_test : ::testing::TestWithParam<packet_case> {};

TEST_P(packet_test, decodes_runs_into_the_frame_store) {
    const packet_case& c = GetParam();
    board model;
    feed(model, ENTER_BINARY + c.packets);
    for (const row& r : c.rows)
        for (std::size_t i = 0; i < r.pixels.size(); ++i)
            EXPECT_EQ(model.frame().at(r.first_x + static_cast<int>(i), r.y),
                      static_cast<std::uint8_t>(r.pixels[i]))
                << "x " << r.first_x + i << " y " << r.y;
    EXPECT_EQ(model.frame().width(), c.width);
    EXPECT_EQ(model.frame().height(), c.height);
    EXPECT_EQ(model.rows(), c.packets_completed);
    EXPECT_EQ(model.clipped_pixels(), c.clipped);
    EXPECT_EQ(model.outside_pixels(), c.outside);
    EXPECT_EQ(model.outside_rows(), c.outside > 0 ? 1u : 0u) << "each case has one such packet";
    EXPECT_EQ(take_all(model.output()), "z") << "the packet did not end where it should";
}

INSTANTIATE_TEST_SUITE_P(
    packets, packet_test,
    ::testing::Values(
        packet_case{
            "one literal pixel", "\xd9\0\0\0\0\0\0\x80\x05z"s, {{0, "\x05"}}, 1, 1, 1, 0, 0},
        packet_case{"literal then repeat, row 5",
                    "\xd9\x05\0\0\0\x04\0\x81pq\x02rz"s,
                    {{5, "pqrrr"}},
                    5,
                    6,
                    1,
                    0,
                    0},
        packet_case{"128 then 1 of one value",
                    "\xd9\0\0\0\0\x80\0\x7fv\x80vz"s,
                    {{0, std::string(129, 'v')}},
                    129,
                    1,
                    1,
                    0,
                    0},
        packet_case{"the short repeat controls 0x00 and 0x01",
                    "\xd9\x01\0\0\0\x02\0\x00\x09\x01\x08z"s,
                    {{1, "\x09\x08\x08"}},
                    3,
                    2,
                    1,
                    0,
                    0},
        packet_case{"two rows back to back",
                    "\xd9\0\0\0\0\x01\0\x01\x03\xd9\x01\0\0\0\x01\0\x81\x04\x05z"s,
                    {{0, "\x03\x03"}, {1, "\x04\x05"}},
                    2,
                    2,
                    2,
                    0,
                    0},
        packet_case{"columns from first_x on",
                    "\xd9\x02\0\x0a\0\x0b\0\x01\x07z"s,
                    {{2, "\x07\x07", 10}, {2, std::string(10, '\0')}},
                    12,
                    3,
                    1,
                    0,
                    0},
        packet_case{"width 0 is the header alone", "\xd9\0\0\0\0\xff\xffz"s, {}, 0, 0, 1, 0, 0},
        packet_case{"an overshooting repeat run is clipped",
                    "\xd9\0\0\0\0\x02\0\x04\x06z"s,
                    {{0, "\x06\x06\x06"}},
                    3,
                    1,
                    1,
                    2,
                    0},
        packet_case{"an overshooting literal run is read whole and clipped",
                    "\xd9\0\0\0\0\x01\0\x82\x01\x02\x03z"s,
                    {{0, "\x01\x02"}},
                    2,
                    1,
                    1,
                    1,
                    0},
        packet_case{"columns past 4095 are dropped",
                    "\xd9\0\0\xfe\x0f\x01\x10\x03\x04z"s,
                    {{0, "\x04\x04", 4094}},
                    4096,
                    1,
                    1,
                    0,
                    2},
        packet_case{
            "rows past 4095 are dropped", "\xd9\0\x10\0\0\x02\0\x02\x04z"s, {}, 0, 0, 1, 0, 3},
        packet_case{"columns count on modulo 65536",
                    "\xd9\0\0\xff\xff\x01\0\x82\x01\x02\x03z"s,
                    {{0, "\x02\x03"}},
                    2,
                    1,
                    1,
                    0,
                    1}),
    by_what{});

TEST(board_binary, status_counts_completed_packets) {
    board model;
    feed(model,
         ENTER_BINARY + "\xd9\0\0\0\0\0\0\x00\x01\xd9\0\0\0\0\xff\xff"s + LEAVE_BINARY + "ST\n");
    EXPECT_EQ(take_all(model.output()),
              "ST mode=text display=on rows=2 bytes=25 dropped=0 outside=0\n");
}

// A packet counts as outside when any of its pixels fell outside the frame.
TEST(board_binary, status_counts_packets_outside_the_frame) {
    board model;
    const std::string inside = "\xd9\0\0\0\0\x01\0\x01\x07"s;
    const std::string past_the_right_edge = "\xd9\x01\0\xff\x0f\x00\x10\x01\x07"s;
    const std::string above_the_top = "\xd9\0\x10\0\0\0\0\x00\x07"s;
    feed(model, ENTER_BINARY + inside + past_the_right_edge + above_the_top + inside +
                    LEAVE_BINARY + "ST\n");
    EXPECT_EQ(model.outside_rows(), 2u);
    EXPECT_EQ(take_all(model.output()),
              "ST mode=text display=on rows=4 bytes=45 dropped=0 outside=2\n");
}

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// boardsim forks its command after touching the frame, and a library may fork
// a helper: the frame's pages must stay writable in the board all the same,
// or each first write to one faults in the middle of a transfer.
TEST(board_frame, a_fork_after_the_frame_is_touched_costs_no_page_faults_later) {
    board model;
    model.allocate_frame();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    std::string rows = ENTER_BINARY;
    for (int y = 0; y < FRAME_SIDE; ++y)
        rows +=
            "\xd9"s + static_cast<char>(y & 0xff) + static_cast<char>(y >> 8) + "\0\0\0\0\x00\x07"s;
    const long before = minor_faults();
    feed(model, rows);
    EXPECT_LT(minor_faults() - before, FRAME_SIDE / 8);
    EXPECT_EQ(model.frame().at(0, FRAME_SIDE - 1), 7);
}

TEST(board_answers, a_full_queue_drops_whole_answers_and_counts_their_bytes) {
    board model;
    feed(model, ENTER_BINARY + std::string(ANSWER_QUEUE_SIZE - 10, 'r') + LEAVE_BINARY + "ST\n");
    const std::string refused = "ST mode=text display=on rows=0 bytes=4095 dropped=0 outside=0\n";
    EXPECT_EQ(model.output().size(), ANSWER_QUEUE_SIZE - 10);
    EXPECT_EQ(model.dropped_answers(), refused.size());
    feed(model, ENTER_BINARY + "1234567890" + "xy");
    EXPECT_EQ(model.output().size(), ANSWER_QUEUE_SIZE);
    EXPECT_EQ(model.dropped_answers(), refused.size() + 2);
    take_all(model.output());
    feed(model, LEAVE_BINARY + "ST\n");
    EXPECT_EQ(take_all(model.output()), "ST mode=text display=on rows=0 bytes=4116 dropped=" +
                                            std::to_string(refused.size() + 2) + " outside=0\n");
}

TEST(board_trace, prints_one_line_per_line_packet_and_raw_group) {
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* trace = open_memstream(&text, &length);
    {
        board model;
        model.set_trace(trace);
        feed(model, "LUT 1 2,3,4\nNOPE\nST\nCX\n\x01\x02"s + "\xd9\x03\0\0\0\x01\0\x03\x05"s +
                        LEAVE_BINARY);
    }
    std::fclose(trace);
    EXPECT_EQ(
        std::string(text, length),
        "boardsim: text \"LUT 1 2,3,4\"\n"
        "boardsim: text \"NOPE\" -> ERR unknown command: NOPE\n"
        "boardsim: text \"ST\" -> ST mode=text display=on rows=0 bytes=20 dropped=0 outside=0\n"
        "boardsim: text \"CX\"\n"
        "boardsim: raw 01 02\n"
        "boardsim: row y=3 x=0..1 pixels=2 clipped=2\n"
        "boardsim: CA ends binary mode\n");
    std::free(text);
}

TEST(board_bounds, random_bytes_keep_every_store_within_its_bound) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    board model;
    std::uint64_t fed = 0;
    for (int burst = 0; burst < 64; ++burst) {
        std::string bytes(1 << 15, '\0');
        for (char& c : bytes)
            c = static_cast<char>(byte(random));
        // Now and then a mode switch, so both modes see their share.
        const std::string& framing = burst % 2 == 0 ? ENTER_BINARY : LEAVE_BINARY;
        bytes.replace(bytes.size() / 2, framing.size(), framing);
        feed(model, bytes);
        fed += bytes.size();
        ASSERT_LE(model.output().size(), ANSWER_QUEUE_SIZE);
        ASSERT_LE(model.errors().size(), ANSWER_QUEUE_SIZE);
        ASSERT_LE(model.frame().width(), FRAME_SIDE);
        ASSERT_LE(model.frame().height(), FRAME_SIDE);
        if (burst % 8 == 0) {
            take_all(model.output());
            take_all(model.errors());
        }
    }
    EXPECT_EQ(model.bytes(), fed);
}

} // namespace
