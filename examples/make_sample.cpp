// make_sample: writes the demo picture, examples/sample.bmp: a 160 x 120
// landscape with 256 colours, flat sky bands and a sun for long repeat runs,
// and a textured field, a rainbow and a checkerboard for literal runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int WIDTH = 160;
constexpr int HEIGHT = 120;
constexpr int HORIZON = 70;
constexpr int SNOW_LINE = 16; // rows above the horizon
constexpr int CUBE_LEVELS = 6;
constexpr int GREYS = 256 - CUBE_LEVELS * CUBE_LEVELS * CUBE_LEVELS;
// A stored row is padded to a multiple of 4 bytes; this width needs no padding.
static_assert(WIDTH % 4 == 0);

struct rgb {
    std::uint8_t red, green, blue;
};

// Entries 0 to 215 are a 6 x 6 x 6 colour cube, 216 to 255 a grey ramp.
rgb palette_entry(int k) {
    if (k < CUBE_LEVELS * CUBE_LEVELS * CUBE_LEVELS) {
        const auto level = [](int l) { return static_cast<std::uint8_t>(l * 51); };
        return {level(k / 36), level(k / 6 % 6), level(k % 6)};
    }
    const auto grey = static_cast<std::uint8_t>((k - 216) * 255 / (GREYS - 1));
    return {grey, grey, grey};
}

int cube(int red, int green, int blue) {
    return red * 36 + green * 6 + blue;
}

int grey(int step) {
    return 216 + step;
}

// The same texture on every run, so the committed picture can be made again.
unsigned noise(int x, int top) {
    unsigned n = static_cast<unsigned>(x) * 73856093U ^ static_cast<unsigned>(top) * 19349663U;
    n ^= n >> 13;
    n *= 0x5bd1e995U;
    return n ^ n >> 15;
}

int sky(int x, int top) {
    constexpr int bands[][3] = {{0, 0, 2}, {0, 1, 3}, {0, 2, 4}, {1, 3, 5},
                                {2, 4, 5}, {3, 5, 5}, {4, 5, 5}};
    const int dx = x - 122, dy = top - 24;
    const int distance = dx * dx + dy * dy;
    if (distance <= 13 * 13)
        return cube(5, 5, 0);
    if (distance <= 16 * 16)
        return cube(5, 3, 0);
    const int* band = bands[top / 10];
    return cube(band[0], band[1], band[2]);
}

// Two peaks, snow-capped above the snow line.
int mountain(int x, int top) {
    const int first = 30 - std::abs(x - 45);
    const int second = 22 - std::abs(x - 95);
    const int height = first > second ? first : second;
    if (HORIZON - top > height)
        return -1;
    return HORIZON - top >= SNOW_LINE ? grey(GREYS - 1) : grey(18);
}

int ground(int x, int top) {
    if (top >= 100 && top < 110)
        return cube(5 - (x + top) / 8 % 6, (x + top) / 16 % 6, (x + top) / 4 % 6);
    if (top >= 110 && x < 40)
        return (x / 2 + top / 2) % 2 == 0 ? grey(0) : grey(GREYS - 1);
    return cube(0, 2 + static_cast<int>(noise(x, top) % 3), static_cast<int>(noise(top, x) % 2));
}

// Stored row y is picture row HEIGHT - 1 - y from the top: the bottom row is stored first.
int pixel(int x, int y) {
    const int top = HEIGHT - 1 - y;
    if (top >= HORIZON)
        return ground(x, top);
    const int peak = mountain(x, top);
    return peak >= 0 ? peak : sky(x, top);
}

void append_u16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

void append_u32(std::string& out, std::uint32_t value) {
    append_u16(out, value & 0xFFFF);
    append_u16(out, value >> 16);
}

// The BMP file: its 14-byte header, the 40-byte information header, 256
// palette entries (blue, green, red, 0), then the rows, the bottom one first.
std::string bmp_file() {
    constexpr std::uint32_t PIXELS_AT = 14 + 40 + 256 * 4;
    constexpr std::uint32_t PIXEL_BYTES = WIDTH * HEIGHT;
    std::string file = "BM";
    append_u32(file, PIXELS_AT + PIXEL_BYTES);
    append_u32(file, 0);
    append_u32(file, PIXELS_AT);
    append_u32(file, 40);
    append_u32(file, WIDTH);
    append_u32(file, HEIGHT);
    append_u16(file, 1); // planes
    append_u16(file, 8); // bits a pixel
    append_u32(file, 0); // uncompressed
    append_u32(file, PIXEL_BYTES);
    append_u32(file, 2835); // 72 dots per inch
    append_u32(file, 2835);
    append_u32(file, 0); // colours used: all 256
    append_u32(file, 0);
    for (int k = 0; k < 256; ++k) {
        const rgb c = palette_entry(k);
        file +=
            {static_cast<char>(c.blue), static_cast<char>(c.green), static_cast<char>(c.red), '\0'};
    }
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            file += static_cast<char>(pixel(x, y));
    return file;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_sample OUT.bmp\n", stderr);
        return 2;
    }
    const std::string bytes = bmp_file();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
