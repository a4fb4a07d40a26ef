// Pictures of the worst-case set: the time and peak resident memory of --render, run as a user
// runs it, beside the baseline way of making the same picture (bench/picture/baseline.h) run the
// same way, with the PNG bytes of the two compared.
//
//     render_figures VELLORI
//
// Drawn with the console fonts when they are installed, else with a font of full blocks.
#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/picture/baseline.h"
#include "bench/support.h"
#include "mapset/save/save.h"
#include "picture/fontfile.h"
#include "tests/wait_status.h"

namespace {

using namespace vellori;

// A PSF 2 font of 256 glyphs of 8x16, every one a full block, for machines without the fonts.
std::vector<std::uint8_t> block_font() {
    std::vector<std::uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
    // Each value goes out low byte first: 256 becomes 00 01 00 00. The 4 bytes above and these 7 *
    // 4 make the 32 bytes of header that the second value gives.
    for (std::uint32_t v : {0u, 32u, 0u, 256u, 16u, 16u, 8u}) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // A row 8 pixels wide is one byte, so a glyph takes 16 bytes and all 256 take 4096.
    out.resize(out.size() + 256 * 16, 0xFF);
    return out;
}

// The code tables of the worst case as code files.
void write_code_file(const char* name, const CodeTable& table) {
    std::FILE* file = std::fopen(name, "w");
    if (file == nullptr) std::abort();
    for (int c = 0; c < kCodes; ++c)
        std::fprintf(file, "%02x %02x %02x Code_%02x\n", c, table[c].glyph, table[c].attr, c);
    std::fclose(file);
}

struct Run {
    double seconds = 0;
    long peak_kib = 0;
};

// Runs argv with its output thrown away; exits when it fails.
Run run(const std::vector<std::string>& args) {
    // The pointers lead into the strings of args, which outlive the call. The list is built before
    // the fork, so the child has nothing to allocate, and execv needs the null at its end.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The clock starts before the fork and stops after the wait, so the time includes starting and
    // ending the process.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        // Only standard output is thrown away; error messages still reach the terminal.
        dup2(null, STDOUT_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves the stdio buffers copied from the parent
        // unflushed, so nothing is printed twice, and 127 makes the parent's check below fail.
        _exit(127);
    }
    rusage usage{};
    int status = 0;
    // wait4 reports the usage of this one child, where getrusage would give the largest peak among
    // all children waited for. On Linux ru_maxrss is in KiB.
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ended_by_exit(status) || exit_code(status) != 0) {
        std::fprintf(stderr, "render_figures: %s failed\n", args[0].c_str());
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

// The picture's pixels, three bytes each, after its width and height; empty when it does not read.
std::vector<std::uint8_t> pixels_of(const char* path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) return {};
    // Set between the two read calls: libpng converts to this format, and PNG_IMAGE_SIZE below
    // depends on it.
    image.format = PNG_FORMAT_RGB;
    // The 8 bytes in front hold width and height, so that a 2x3 and a 3x2 picture, both 18 bytes
    // of pixels, do not compare equal.
    std::vector<std::uint8_t> rgb(8 + PNG_IMAGE_SIZE(image));
    for (int i = 0; i < 4; ++i) {
        rgb[i] = static_cast<std::uint8_t>(image.width >> (8 * i));
        rgb[4 + i] = static_cast<std::uint8_t>(image.height >> (8 * i));
    }
    if (png_image_finish_read(&image, nullptr, rgb.data() + 8, 0, nullptr) == 0) return {};
    return rgb;
}

struct Case {
    const char* name;
    int level;  // 1..10, 0 for all ten
    int scale;
    int runs;       // of each, more for the quick ones, whose medians a busy moment moves most
    bool baseline;  // false where the baseline refused the picture
};

// One time for each run, and the highest peak of any run. Where a case has no baseline, base stays
// empty.
struct Figures {
    std::vector<double> ours, base;
    long ours_kib = 0, base_kib = 0;
};

// Sorts its own copy and takes the middle: index 10 of 21 values. An even count would give the
// upper of the two middle ones. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The program also runs itself as the baseline, so that both ways are timed and measured as
    // processes of their own. An empty font argument keeps the count at 6 and means the console
    // fonts.
    if (argc == 6 && std::string(argv[1]) == "--baseline") {
        const std::string font = argv[4];
        return bench::baseline_render(std::atoi(argv[2]), std::atoi(argv[3]), font.empty() ? nullptr : font.c_str(),
                                      argv[5]);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_figures VELLORI\n");
        return 2;
    }
    // Made absolute before the scratch directory is entered, where a relative path would no longer
    // lead to the program.
    const std::string vellori = std::filesystem::absolute(argv[1]).string();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    bench::ScratchDir dir{"vellori-render-figures"};
    auto store = std::make_unique<LevelStore>();
    bench::fill_worst_case(*store);
    CodeTables codes;
    bench::worst_case_codes(codes);
    if (save_maps(*store) != SaveStatus::Saved) return 1;
    write_code_file("MAPCODE.cdt", codes.map_codes);
    write_code_file("OBJCODE.cdt", codes.obj_codes);
    Fonts fonts;
    std::string paths, error, font;
    if (!read_console_fonts(fonts, paths, error)) {
        const std::vector<std::uint8_t> bytes = block_font();
        // The temporary stream closes at the end of the statement, so the font file is complete
        // before any run reads it.
        std::ofstream("blocks.psf", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        font = "blocks.psf";
        paths = "a font of full blocks";
    }
    std::printf("fonts: %s\n", paths.c_str());

    const Case cases[] = {
        {"one level, scale 1", 1, 1, 21, true},
        {"one level, scale 8", 1, 8, 5, true},
        {"all ten, scale 1", 0, 1, 9, true},
        {"all ten, scale 8", 0, 8, 1, false},  // over the 64 million pixels the baseline refused
    };
    std::vector<Figures> figures(std::size(cases));
    std::vector<std::string> same(std::size(cases), "-");
    std::vector<std::size_t> png_bytes(std::size(cases), 0);
    std::vector<std::size_t> base_bytes(std::size(cases), 0);
    const int most_runs = std::max_element(std::begin(cases), std::end(cases), [](const Case& a, const Case& b) {
                              return a.runs < b.runs;
                          })->runs;
    // Going round by round spreads a busy spell over the cases. With 21, 5, 9 and 1 runs, round 0
    // takes all four, rounds 1 to 4 the first three, rounds 5 to 8 the first and third, and the
    // rest only the first.
    for (int rep = 0; rep < most_runs; ++rep) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            if (rep >= c.runs) continue;
            std::vector<std::string> ours = {vellori, "--render", ".", "--scale", std::to_string(c.scale),
                                             "--out", "ours.png"};
            if (c.level > 0) ours.insert(ours.end(), {"--level", std::to_string(c.level)});
            if (!font.empty()) ours.insert(ours.end(), {"--font", font});
            const std::vector<std::string> base = {self, "--baseline", std::to_string(c.level), std::to_string(c.scale),
                                                   font, "base.png"};
            // The two take turns at going first, so that neither always meets the other's leavings.
            for (int turn = 0; turn < 2; ++turn) {
                // In even rounds --render goes on turn 0 and the baseline on turn 1; in odd rounds
                // the other way about. Without a baseline the other turn does nothing.
                if ((turn == 0) == (rep % 2 == 0)) {
                    const Run r = run(ours);
                    figures[i].ours.push_back(r.seconds);
                    figures[i].ours_kib = std::max(figures[i].ours_kib, r.peak_kib);
                } else if (c.baseline) {
                    const Run r = run(base);
                    figures[i].base.push_back(r.seconds);
                    figures[i].base_kib = std::max(figures[i].base_kib, r.peak_kib);
                }
            }
            // Both turns of the round are over, so both pictures exist. Sizes and pixels are taken
            // once, outside the timed part.
            if (rep == 0) {
                png_bytes[i] = std::filesystem::file_size("ours.png");
                if (c.baseline) {
                    base_bytes[i] = std::filesystem::file_size("base.png");
                    const std::vector<std::uint8_t> ours_pixels = pixels_of("ours.png");
                    // Two unreadable pictures would both give an empty list and compare equal,
                    // hence the check for empty first.
                    same[i] = !ours_pixels.empty() && ours_pixels == pixels_of("base.png") ? "yes" : "NO";
                }
            }
        }
    }
    // The fallback of 8x16 is the cell of the block font.
    const int cell_width = fonts.empty() ? 8 : fonts.front().width;
    const int cell_height = fonts.empty() ? 16 : fonts.front().height;
    std::printf(
        "--render as a process beside the baseline (the whole picture drawn and enlarged in memory, libpng's\n"
        "one-call writer called twice), median times (runs of the two interleaved); peak resident memory, the\n"
        "most of any run; the two pictures decoded and their pixels compared\n");
    std::printf("%-20s %11s | %-19s | %-31s | %-23s | %s\n", "", "", "PNG bytes", "time (ms)", "peak resident (KiB)",
                "same");
    std::printf("%-20s %11s %9s %9s %4s %9s %9s %6s %11s %11s %7s\n", "picture", "pixels", "baseline", "--render",
                "runs", "baseline", "--render", "ratio", "baseline", "--render", "pixels");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The size is worked out from the cell, not read from the PNG, and multiplied by the scale
        // only for printing.
        const int width = c.level > 0 ? kLevelSide * cell_width : set_picture_width(cell_width);
        const int height = c.level > 0 ? kLevelSide * cell_height : set_picture_height(cell_height);
        char pixels[48];
        std::snprintf(pixels, sizeof pixels, "%dx%d", width * c.scale, height * c.scale);
        const double ours = median(figures[i].ours) * 1e3;
        if (c.baseline) {
            // Taken inside this branch because base has no values in a case without a baseline.
            const double base = median(figures[i].base) * 1e3;
            // The ratio is --render's time over the baseline's, so 0.5 means half the time.
            std::printf("%-20s %11s %9zu %9zu %4d %9.1f %9.1f %6.3f %11ld %11ld %7s\n", c.name, pixels, base_bytes[i],
                        png_bytes[i], c.runs, base, ours, ours / base, figures[i].base_kib, figures[i].ours_kib,
                        same[i].c_str());
        } else {
            std::printf("%-20s %11s %9s %9zu %4d %9s %9.1f %6s %11s %11ld %7s  (the baseline refused it)\n", c.name,
                        pixels, "-", png_bytes[i], c.runs, "-", ours, "-", "-", figures[i].ours_kib, "-");
        }
    }
    // The aims are only printed: the program returns 0 whatever the figures say.
    std::printf("aims: --render at most 0.5x the baseline's time, and under 16384 KiB resident at every scale\n");
    return 0;
}
