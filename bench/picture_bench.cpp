/*
 * Scores conversions to BMP by what the emulated board shows of them, then compares the time and
 * memory of boardpic with those of one shell recipe. For the scores, each photograph becomes a PNG
 * that is both the input of the methods and the original they are compared with; a method's BMP
 * goes through bmpload and boardsim, and the PNG that comes back is scored. For the costs, the two
 * converters take turns under child_usage. The methods reuse the same file names in scratch, so
 * the steps must run one after another, and two benchmarks at once need separate folders.
 */
#include "bench/picture_bench.h"

#include "bench/programs.h"
#include "tests/support/picture_quality.h"
#include "tests/support/png_reader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace boardtools {

namespace {

// Photographs that Debian's mate-backgrounds installs (the benchmark's
// photographs: install-deps installs it), made 800 pixels wide, so that no
// method narrows them, and ImageMagick's own photograph of a rose.
constexpr const char* PHOTOGRAPH_FOLDER = "/usr/share/backgrounds/mate/nature";
constexpr int PHOTOGRAPH_WIDTH = 800;
// The README's photograph and the large JPEG of the speed and memory pair.
constexpr const char* SPEED_PHOTOGRAPH = "LadyBird.jpg";
constexpr const char* SPEED_PHOTOGRAPH_SIZE = "1000x872";
// Wider than the recipe's limit of 1024, so the recipe also has to narrow this one, which it does
// not do to the 1000-pixel photograph.
constexpr const char* LARGE_JPEG_SIZE = "6000x4000";
// Both round counts are odd, so middle returns a true median: index 3 of 7 sorted values, index 1
// of 3.
constexpr int SMALL_ROUNDS = 7;
constexpr int LARGE_ROUNDS = 3;
constexpr double KILO = 1024;

// The recipes a BMP was made with before boardpic, as the README gave them.
struct recipe {
    // Goes into the table as the method; a name that begins with "pngquant" also lets
    // score_photograph skip the recipe where that tool is missing.
    const char* name;
    const char* command; // IN and OUT replaced, for sh
};
// Six levels in each of three channels give at most 6 * 6 * 6 = 216 colours, so -colors 256 has
// room for them all; 16 levels allow 4096, which it must reduce. It has a name of its own because
// pair_costs times it as well.
constexpr const char* PHOTO_RECIPE = "convert IN -resize '1024x>' -ordered-dither o8x8,6 -colors "
                                     "256 ppm:- | ppmtobmp -quiet -windows -bpp 8 >OUT";
const recipe RECIPES[] = {
    {"convert -colors 256",
     "convert IN -resize '1024x>' -colors 256 ppm:- | ppmtobmp -quiet -windows -bpp 8 >OUT"},
    {"ordered dither, 6 levels", PHOTO_RECIPE},
    {"ordered dither, 16 levels", "convert IN -resize '1024x>' -ordered-dither o8x8,16 -colors "
                                  "256 ppm:- | ppmtobmp -quiet -windows -bpp 8 >OUT"},
    {"pngquant --posterize 4",
     "pngquant --posterize 4 --force --output OUT.png 256 IN && convert OUT.png ppm:- | "
     "ppmtobmp -quiet -windows -bpp 8 >OUT"},
};

// The search goes on after the inserted text, so a path that itself contains the word is not
// replaced again and the loop ends.
std::string replaced(std::string text, const std::string& word, const std::string& by) {
    for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += by.size())
        text.replace(at, word.size(), by);
    return text;
}

// Keeps spaces and signs such as > from the shell. The path must not contain a single quote, which
// would end the quoting early.
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// With /s/out.bmp as out, OUT.png becomes '/s/out.bmp'.png, which sh joins to /s/out.bmp.png, so
// pngquant's intermediate file lands beside the BMP. IN is replaced first, so the path of in must
// not contain OUT.
std::string applied(const std::string& command, const std::string& in, const std::string& out) {
    return replaced(replaced(command, "IN", quoted(in)), "OUT", quoted(out));
}

bool shell(const std::string& command) {
    return run_program({"/bin/sh", "-c", command}).status == 0;
}

bool have(const char* tool) {
    return shell(std::string("command -v ") + tool + " >/dev/null");
}

// What the board shows of a BMP: boardsim's PNG after bmpload loaded it.
rgb_picture board_shows(const std::string& bmp, const std::string& scratch) {
    const std::string png = scratch + "/board.png";
    // A PNG left by the previous method must not be taken for this one's.
    std::filesystem::remove(png);
    if (run_program({BOARDSIM_PATH, "--png", png, "--", BMPLOAD_PATH, bmp}).status != 0)
        return {};
    return read_png(png);
}

picture_score scored(const std::string& method, const rgb_picture& original,
                     const rgb_picture& shown) {
    // The match is made pixel against pixel at the original's size, so a picture of another size
    // gets 0 for both figures instead of being compared.
    if (shown.width != original.width || shown.height != original.height)
        return {method, 0, 0};
    const picture_match match =
        blurred_match(original.rgb, shown.rgb, original.width, original.height);
    return {method, match.psnr, match.ssim};
}

// A method that fails keeps its place in the row, scored with an empty picture; a recipe is left
// out only when pngquant is missing.
photograph_scores score_photograph(const std::string& name, const std::string& png,
                                   const std::string& scratch) {
    photograph_scores row;
    row.name = name;
    const rgb_picture original = read_png(png);
    row.width = original.width;
    row.height = original.height;
    const std::string bmp = scratch + "/out.bmp";
    const bool made = run_program({BOARDPIC_PATH, png, bmp}).status == 0;
    row.scores.push_back(
        scored("boardpic", original, made ? board_shows(bmp, scratch) : rgb_picture{}));
    // The ceiling goes through neither a BMP nor the emulator: the original's pixels are dithered
    // straight to the board's colours, and the copy keeps the width and height that scored checks.
    rgb_picture ceiling = original;
    ceiling.rgb = dithered_to_board_colours(original.rgb, original.width, original.height);
    row.scores.push_back(scored("ceiling", original, ceiling));
    const bool pngquant = have("pngquant");
    for (const recipe& r : RECIPES) {
        if (std::string(r.name).starts_with("pngquant") && !pngquant)
            continue;
        std::filesystem::remove(bmp);
        const bool ran = shell(applied(r.command, png, bmp));
        row.scores.push_back(
            scored(r.name, original, ran ? board_shows(bmp, scratch) : rgb_picture{}));
    }
    return row;
}

// The photographs as PNGs in scratch, by name; empty with why set when none can be made.
std::vector<std::pair<std::string, std::string>> make_photographs(const std::string& scratch,
                                                                  std::string& why) {
    std::vector<std::pair<std::string, std::string>> made;
    const std::string rose = scratch + "/rose.png";
    if (shell("convert rose: " + quoted(rose)))
        made.push_back({"rose (ImageMagick's rose:, 70x46)", rose});
    // With an error code, a missing folder gives an empty loop instead of an exception; found then
    // stays empty and why is set below.
    std::error_code error;
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(PHOTOGRAPH_FOLDER, error))
        if (entry.path().extension() == ".jpg")
            found.push_back(entry.path());
    // A directory is listed in no particular order; sorting keeps the table's rows in the same
    // order from run to run.
    std::sort(found.begin(), found.end());
    for (const std::filesystem::path& path : found) {
        const std::string png = scratch + "/" + path.stem().string() + ".png";
        // Given a width alone, convert derives the height from the proportions: 1600x1200 becomes
        // 800x600.
        if (shell("convert " + quoted(path) + " -resize " + std::to_string(PHOTOGRAPH_WIDTH) + " " +
                  quoted(png)))
            made.push_back({path.stem().string(), png});
    }
    if (found.empty())
        why = std::string("no photographs in ") + PHOTOGRAPH_FOLDER +
              " (Debian: mate-backgrounds); the rose alone was measured";
    return made;
}

struct usage {
    bool ok = false;
    double seconds = 0;
    double megabytes = 0;
};

// One run under child_usage: its wall time and its peak resident memory.
usage measured(const std::string& command) {
    const program_run run = run_program({CHILD_USAGE_PATH, "/bin/sh", "-c", command});
    usage u;
    long kilobytes = 0;
    double cpu = 0;
    // The command writes to the same error stream, so the last match is taken: child_usage reports
    // after the command has ended.
    const std::size_t line = run.err.rfind("child_usage: maxrss=");
    // All three numbers must be read, though cpu is there only to reach wall. The other fields
    // mean something only when ok is true.
    u.ok = run.status == 0 && line != std::string::npos &&
           std::sscanf(run.err.c_str() + line, "child_usage: maxrss=%ld cpu=%lf wall=%lf",
                       &kilobytes, &cpu, &u.seconds) == 3;
    u.megabytes = static_cast<double>(kilobytes) / KILO;
    return u;
}

// Sorts its own copy, so the caller's values stay in round order. An even count gives the upper of
// the two middle values, and an empty list 0.
double middle(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// boardpic and the recipe in turn, rounds times, on the same input.
conversion_costs pair_costs(const std::string& what, const std::string& in,
                            const std::string& scratch, int rounds) {
    conversion_costs costs;
    costs.input = what;
    const std::string out = scratch + "/cost.bmp";
    const std::string ours = quoted(BOARDPIC_PATH) + " " + quoted(in) + " " + quoted(out);
    const std::string theirs = applied(PHOTO_RECIPE, in, out);
    std::vector<double> our_seconds, their_seconds, our_memory, their_memory;
    // Running the two back to back lets a slow spell of the host weigh on both sides of a round's
    // ratio. Below 1 favours boardpic: 0.5 s against 2 s gives 0.25.
    for (int round = 0; round < rounds; ++round) {
        const usage a = measured(ours);
        const usage b = measured(theirs);
        // One failed run discards the earlier rounds too, and the result comes back with even its
        // input empty. The check stands before the divisions, which need both measurements.
        if (!a.ok || !b.ok)
            return {};
        our_seconds.push_back(a.seconds);
        their_seconds.push_back(b.seconds);
        our_memory.push_back(a.megabytes);
        their_memory.push_back(b.megabytes);
        costs.wall_ratios.push_back(a.seconds / b.seconds);
        costs.memory_ratios.push_back(a.megabytes / b.megabytes);
    }
    costs.boardpic_seconds = middle(our_seconds);
    costs.recipe_seconds = middle(their_seconds);
    costs.boardpic_megabytes = middle(our_memory);
    costs.recipe_megabytes = middle(their_memory);
    return costs;
}

} // namespace

picture_bench_figures run_picture_bench(const std::string& scratch) {
    picture_bench_figures figures;
    // The recipes cannot do without these two tools, so their absence skips both tables; pngquant
    // is optional and is checked for each photograph.
    if (!have("convert") || !have("ppmtobmp")) {
        figures.skipped = "ImageMagick's convert or netpbm's ppmtobmp is missing (Debian: "
                          "imagemagick netpbm)";
        figures.costs_skipped = figures.skipped;
        return figures;
    }
    std::string why;
    for (const auto& [name, png] : make_photographs(scratch, why)) {
        std::fprintf(stderr, "bench: pictures: %s...\n", name.c_str());
        figures.photographs.push_back(score_photograph(name, png, scratch));
    }
    // Can be set although photographs is not empty: without the folder, the rose may still have
    // been scored.
    figures.skipped = why;
    const std::string photograph = scratch + "/speed-photograph.png";
    const std::string source = std::string(PHOTOGRAPH_FOLDER) + "/" + SPEED_PHOTOGRAPH;
    // The ^ makes the resized picture cover the whole 1000x872 box, and -extent then cuts the
    // overhang evenly from the sides, so the size is exact without distortion.
    if (shell("convert " + quoted(source) + " -resize " + SPEED_PHOTOGRAPH_SIZE +
              "^ -gravity center -extent " + SPEED_PHOTOGRAPH_SIZE + " " + quoted(photograph)))
        figures.costs.push_back(
            pair_costs(std::string("a ") + SPEED_PHOTOGRAPH_SIZE + " photograph, PNG", photograph,
                       scratch, SMALL_ROUNDS));
    else
        figures.costs_skipped = source + " is missing (Debian: mate-backgrounds)";
    const std::string large = scratch + "/large.jpg";
    // convert generates this picture itself, so this pair can be measured without the photograph
    // folder.
    if (shell(std::string("convert -size ") + LARGE_JPEG_SIZE + " plasma:fractal " + quoted(large)))
        figures.costs.push_back(
            pair_costs(std::string("a ") + LARGE_JPEG_SIZE + " JPEG (plasma:fractal)", large,
                       scratch, LARGE_ROUNDS));
    return figures;
}

} // namespace boardtools
