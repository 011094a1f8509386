// Throughput of mazovia beside iconv, the nearest tool users have (iconv
// knows code page 437 but not Mazovia), on the same generated 100 MB text.
//
//     mazovia_bench MAZOVIA_PROGRAM WORK_DIR
//
// Figures are MB/s of Mazovia text (one byte a character, 1 MB = 10^6 bytes),
// the best of three runs, with the output going to /dev/null.

#include "convert.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t textSize = 100'000'000;

// Polish prose with numbers and a few box-drawing lines, as the text files of
// the time were: mostly ASCII, one letter in twenty or so Polish.
void generateText(const fs::path& path)
{
    const char* words[] = {
        "Zażółć", "gęślą", "jaźń", "pchnąć", "w", "tę", "łódź", "jeża", "lub", "ośm", "skrzyń", "fig",
        "Dzień", "dobry", "proszę", "wysłać", "faktury", "do", "końca", "miesiąca", "złotych", "ŻÓŁW",
        "Łódź", "Kraków", "Gdańsk", "Śląsk", "się", "że", "jest", "na", "nie", "i", "z", "oraz", "1993",
        "tel.", "(022)", "str.", "12,50", "Ćwiczenie", "Źródło", "Ósemka", "Ąę", "ul.", "Nowy", "Świat",
    };
    mazovia::Encoder encoder;
    std::vector<std::string> encoded;
    for (const char* word : words) {
        std::string out(std::strlen(word), '\0');
        const auto result = encoder.encode(reinterpret_cast<const unsigned char*>(word), out.size(), out.data(), true);
        out.resize(std::size_t(result.end - out.data()));
        encoded.push_back(out);
    }
    const std::string rule = "\xC3" + std::string(70, '\xC4') + "\xB4\r\n";  // ├────┤

    std::ofstream file(path, std::ios::binary);
    std::string text;
    std::uint32_t state = 2463534242u;
    std::uintmax_t written = 0;
    std::size_t column = 0;
    while (written < textSize) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        if (state % 97 == 0) {
            text += rule;
            column = 0;
        }
        const std::string& word = encoded[state % encoded.size()];
        if (column + word.size() > 72) {
            text += "\r\n";
            column = 0;
        }
        text += word + ' ';
        column += word.size() + 1;
        if (text.size() > (1 << 20)) {
            const std::size_t part = std::size_t(std::min<std::uintmax_t>(text.size(), textSize - written));
            file.write(text.data(), std::streamsize(part));
            written += part;
            text.clear();
        }
    }
}

// Seconds that the command takes, its standard output going to `output`.
double timed(const std::vector<std::string>& command, const char* output = "/dev/null")
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "mazovia_bench: %s failed\n", command[0].c_str());
        std::exit(1);
    }
    return took.count();
}

double bestOfThree(const std::vector<std::string>& command)
{
    double best = timed(command);
    for (int run = 1; run < 3; ++run)
        best = std::min(best, timed(command));
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: mazovia_bench MAZOVIA_PROGRAM WORK_DIR\n", stderr);
        return 2;
    }
    const std::string mazovia = argv[1];
    const fs::path dir = argv[2];
    fs::create_directories(dir);
    const fs::path text = dir / "text-100MB.maz", ours = dir / "text-100MB.utf8", theirs = dir / "text-100MB.cp437.utf8";
    if (!fs::exists(text) || fs::file_size(text) != textSize) {
        std::printf("generating %s\n", text.c_str());
        generateText(text);
    }
    // What each encoder reads: the text as each decoder wrote it.
    timed({mazovia, "decode", text}, ours.c_str());
    timed({"iconv", "-f", "CP437", "-t", "UTF-8", text}, theirs.c_str());

    const double megabytes = double(textSize) / 1e6;
    const struct {
        const char* direction;
        double mazovia, iconv;
    } results[] = {
        {"decode", bestOfThree({mazovia, "decode", text}), bestOfThree({"iconv", "-f", "CP437", "-t", "UTF-8", text})},
        {"encode", bestOfThree({mazovia, "encode", ours}), bestOfThree({"iconv", "-f", "UTF-8", "-t", "CP437", theirs})},
    };
    std::printf("mazovia converter, %.0f MB of Mazovia text (%.0f MB as UTF-8), best of 3:\n", megabytes,
                double(fs::file_size(ours)) / 1e6);
    for (const auto& result : results) {
        const double ratio = result.iconv / result.mazovia;
        std::printf("  %s: mazovia %7.1f MB/s, iconv (code page 437) %7.1f MB/s: %.2fx iconv%s\n",
                    result.direction, megabytes / result.mazovia, megabytes / result.iconv, ratio,
                    ratio >= 1 ? "" : "  BELOW BUDGET (at least as fast as iconv)");
    }
    return 0;
}
