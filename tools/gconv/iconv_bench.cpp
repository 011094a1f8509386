// Throughput of the MAZOVIA iconv module beside glibc's own IBM437 module on
// the same 100 MB of Mazovia text: through iconv(3) in this process, the
// module's step alone (to and from WCHAR_T, glibc's internal UCS-4) and with
// UTF-8, and through iconv(1) on a file in a temporary folder. Then both
// beside each other in 1, 4 and 8 threads converting short lines to CP1250,
// another module, as a server converts requests.
//
//     GCONV_PATH=build/gconv iconv_bench
//
// Figures are MB/s of single-byte text (1 MB = 10^6 bytes), and seconds for
// the threads, the best of five runs, taken in turns with IBM437's.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iconv.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t textSize = 100'000'000;

// Converts all of `input`, a buffer of output at a time, as programs do,
// handing each buffer's worth to `take`.
void convert(const char* to, const char* from, const std::string& input,
             const std::function<void(const char*, std::size_t)>& take)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) {
        std::fprintf(stderr, "iconv_bench: %s to %s: %s\n", from, to, std::strerror(errno));
        std::exit(1);
    }
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    static char buffer[64 * 1024];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == std::size_t(-1) && errno != E2BIG) {
            std::fprintf(stderr, "iconv_bench: %s to %s: %s\n", from, to, std::strerror(errno));
            std::exit(1);
        }
        take(buffer, std::size_t(out - buffer));
    }
    iconv_close(cd);
}

std::string converted(const char* to, const char* from, const std::string& input)
{
    std::string output;
    convert(to, from, input, [&](const char* bytes, std::size_t size) { output.append(bytes, size); });
    return output;
}

// Polish prose in Mazovia with CR LF line ends and a box-drawing rule under
// every three lines, as the text files of the time were.
std::string mazoviaText()
{
    const std::string paragraph =
        "Zażółć gęślą jaźń. Pchnąć w tę łódź jeża lub ośm skrzyń fig. Dzień dobry,\r\n"
        "proszę wysłać faktury do końca miesiąca: 1993 zł, tel. (022) 12-50.\r\n"
        "Źródło: Ósemka, ul. Nowy Świat 12, Łódź, Gdańsk, Kraków, Śląsk, ŻÓŁW.\r\n"
        "├──────────────────────────────────────────────────────────────────┤\r\n";
    const std::string encoded = converted("MAZOVIA", "UTF-8", paragraph);
    std::string text;
    text.reserve(textSize);
    while (text.size() + encoded.size() <= textSize)
        text += encoded;
    text.append(encoded, 0, textSize - text.size());
    return text;
}

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// Times both the same way, in turns, so that a change in the machine's load
// falls on both; prints the best of five of each.
void compare(const char* what, const std::function<void()>& ours, const std::function<void()>& theirs)
{
    double bestOurs = 1e9, bestTheirs = 1e9;
    for (int run = 0; run < 5; ++run) {
        bestOurs = std::min(bestOurs, seconds(ours));
        bestTheirs = std::min(bestTheirs, seconds(theirs));
    }
    const double megabytes = double(textSize) / 1e6;
    const double ratio = bestTheirs / bestOurs;
    std::printf("  %-34s MAZOVIA %7.1f MB/s, IBM437 %7.1f MB/s: %.2fx%s\n", what, megabytes / bestOurs,
                megabytes / bestTheirs, ratio, ratio >= 1 ? "" : "  BELOW BUDGET (at least as fast as IBM437)");
}

// `threads` threads, each with its own descriptor, converting `line` with
// `calls` iconv(3) calls, started together: the seconds until the last ends.
double convertInThreads(const char* to, const char* from, const std::string& line, int threads, int calls)
{
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int thread = 0; thread < threads; ++thread) {
        workers.emplace_back([&] {
            iconv_t cd = iconv_open(to, from);
            if (cd == iconv_t(-1)) {
                std::fprintf(stderr, "iconv_bench: %s to %s: %s\n", from, to, std::strerror(errno));
                std::exit(1);
            }
            ++ready;
            while (!go)
                std::this_thread::yield();
            char buffer[256];
            for (int call = 0; call < calls; ++call) {
                char* in = const_cast<char*>(line.data());
                std::size_t inLeft = line.size();
                char* out = buffer;
                std::size_t outLeft = sizeof buffer;
                if (iconv(cd, &in, &inLeft, &out, &outLeft) == std::size_t(-1)) {
                    std::fprintf(stderr, "iconv_bench: %s to %s: %s\n", from, to, std::strerror(errno));
                    std::exit(1);
                }
            }
            iconv_close(cd);
        });
    }
    while (ready < threads)
        std::this_thread::yield();
    const double took = seconds([&] {
        go = true;
        for (std::thread& worker : workers)
            worker.join();
    });
    return took;
}

// MAZOVIA and IBM437 to CP1250 in 1, 4 and 8 threads: glibc shares the steps
// of a conversion between all descriptors, so a module that takes a lock on
// every call stops scaling; it must scale as glibc's own module does.
void compareThreads()
{
    constexpr int calls = 200'000;
    constexpr double budget = 1.5;  // times IBM437's, with 8 threads
    // 80 bytes of prose each, every letter in CP1250 too
    const std::string polish = converted("MAZOVIA", "UTF-8",
                                         "Zażółć gęślą jaźń, pchnąć w tę łódź jeża. Źródło: Łódź, Śląsk, Gdańsk, rok 93.\r\n");
    const std::string german = converted("IBM437", "UTF-8",
                                         "Größe: Müller, Bäcker, Köhler, Französisch, Äpfel, Öl, Übung, Straße, Jahr 93.\r\n");
    if (polish.size() != 80 || german.size() != 80) {
        std::fprintf(stderr, "iconv_bench: the lines are %zu and %zu bytes, not 80\n", polish.size(), german.size());
        std::exit(1);
    }
    std::printf("threads, each %d iconv(3) calls of 80 bytes to CP1250, seconds, best of 5:\n", calls);
    for (const int threads : {1, 4, 8}) {
        double ours = 1e9, theirs = 1e9;
        for (int run = 0; run < 5; ++run) {
            ours = std::min(ours, convertInThreads("CP1250", "MAZOVIA", polish, threads, calls));
            theirs = std::min(theirs, convertInThreads("CP1250", "IBM437", german, threads, calls));
        }
        const double ratio = ours / theirs;
        const std::string label = std::to_string(threads) + (threads == 1 ? " thread:" : " threads:");
        std::printf("  %-34s MAZOVIA %7.3f s,    IBM437 %7.3f s:    %.2fx%s\n", label.c_str(), ours, theirs, ratio,
                    threads == 8 && ratio > budget ? "  OVER BUDGET (at most 1.5x IBM437's time)" : "");
    }
}

void runOrDie(const std::string& command)
{
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "iconv_bench: %s failed\n", command.c_str());
        std::exit(1);
    }
}

}  // namespace

int main()
{
    const std::string text = mazoviaText();
    const std::string ourUtf8 = converted("UTF-8", "MAZOVIA", text), theirUtf8 = converted("UTF-8", "IBM437", text);

    std::printf("iconv module, %.0f MB of Mazovia text (%.0f MB as UTF-8), best of 5:\n", double(textSize) / 1e6,
                double(ourUtf8.size()) / 1e6);
    auto conversion = [](const char* to, const char* from, const std::string& input) {
        return [=, &input] { convert(to, from, input, [](const char*, std::size_t) {}); };
    };
    compare("iconv(3) decode to WCHAR_T:", conversion("WCHAR_T", "MAZOVIA", text), conversion("WCHAR_T", "IBM437", text));
    {
        // each encoder reads what its own decoder wrote
        const std::string ourWide = converted("WCHAR_T", "MAZOVIA", text), theirWide = converted("WCHAR_T", "IBM437", text);
        compare("iconv(3) encode from WCHAR_T:", conversion("MAZOVIA", "WCHAR_T", ourWide),
                conversion("IBM437", "WCHAR_T", theirWide));
    }
    compare("iconv(3) decode to UTF-8:", conversion("UTF-8", "MAZOVIA", text), conversion("UTF-8", "IBM437", text));
    compare("iconv(3) encode from UTF-8:", conversion("MAZOVIA", "UTF-8", ourUtf8),
            conversion("IBM437", "UTF-8", theirUtf8));

    std::string pattern = (fs::temp_directory_path() / "iconv-bench.XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("iconv_bench: mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path textFile = dir / "text", ourFile = dir / "mazovia.utf8", theirFile = dir / "ibm437.utf8";
    std::ofstream(textFile, std::ios::binary) << text;
    std::ofstream(ourFile, std::ios::binary) << ourUtf8;
    std::ofstream(theirFile, std::ios::binary) << theirUtf8;
    auto tool = [](const char* from, const char* to, const fs::path& file) {
        const std::string command = std::string("iconv -f ") + from + " -t " + to + " '" + file.string() + "' > /dev/null";
        return [command] { runOrDie(command); };
    };
    compare("iconv(1) decode to UTF-8:", tool("MAZOVIA", "UTF-8", textFile), tool("IBM437", "UTF-8", textFile));
    compare("iconv(1) encode from UTF-8:", tool("UTF-8", "MAZOVIA", ourFile), tool("UTF-8", "IBM437", theirFile));
    fs::remove_all(dir);

    compareThreads();
    return 0;
}
