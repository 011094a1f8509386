// Throughput of the MAZOVIA iconv module beside glibc's own IBM437 module on
// the same 100 MB of Mazovia text: through iconv(3) in this process, the
// module's step alone (to and from WCHAR_T, glibc's internal UCS-4) and with
// UTF-8, and through iconv(1) on scratch files. Then both beside each other
// in 1, 4 and 8 threads converting short lines to CP1250, another module, as
// a server converts requests.
//
//     GCONV_PATH=build/gconv iconv_bench
//
// Figures are MB/s of single-byte text, the best of five runs taken in turns
// with IBM437's; for the threads, seconds on the clock until the last
// thread ends, since waiting for a lock is what they show.

#include "bench.h"

#include <atomic>
#include <iconv.h>
#include <thread>

using bench::ScratchFile;

namespace {

constexpr std::size_t textSize = 100'000'000;

[[noreturn]] void failed(const char* from, const char* to)
{
    bench::fail(std::string("iconv from ") + from + " to " + to + ": " + std::strerror(errno));
}

// Converts all of `input`, a buffer of output at a time, as programs do,
// handing each buffer's worth to `take`.
void convert(const char* to, const char* from, const std::string& input,
             const std::function<void(const char*, std::size_t)>& take)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        failed(from, to);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    static char buffer[64 * 1024];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == std::size_t(-1) && errno != E2BIG)
            failed(from, to);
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

// Polish prose, with a box-drawing line now and then, in Mazovia.
std::string mazoviaText()
{
    return bench::text(bench::polishProse([](const char* word) { return converted("MAZOVIA", "UTF-8", word); }),
                       textSize);
}

// MB/s of each, taken in turns: MAZOVIA must be at least as fast as IBM437.
void compare(bench::Budgets& budgets, const char* what, const std::function<double()>& ours,
             const std::function<double()>& theirs)
{
    const auto [oursSeconds, theirsSeconds] = bench::bestInTurns(5, ours, theirs);
    const double megabytes = double(textSize) / 1e6;
    std::printf("  %-34s MAZOVIA %7.1f MB/s, IBM437 %7.1f MB/s\n", what, megabytes / oursSeconds,
                megabytes / theirsSeconds);
    budgets.atLeast(std::string(what) + " MAZOVIA beside IBM437", theirsSeconds / oursSeconds, 1.0, "x");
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
            if (cd == iconv_t(-1))
                failed(from, to);
            ++ready;
            while (!go)
                std::this_thread::yield();
            char buffer[256];
            for (int call = 0; call < calls; ++call) {
                char* in = const_cast<char*>(line.data());
                std::size_t inLeft = line.size();
                char* out = buffer;
                std::size_t outLeft = sizeof buffer;
                if (iconv(cd, &in, &inLeft, &out, &outLeft) == std::size_t(-1))
                    failed(from, to);
            }
            iconv_close(cd);
        });
    }
    while (ready < threads)
        std::this_thread::yield();
    const double start = bench::wallSeconds();
    go = true;
    for (std::thread& worker : workers)
        worker.join();
    return bench::wallSeconds() - start;
}

// MAZOVIA and IBM437 to CP1250 in 1, 4 and 8 threads: glibc shares the steps
// of a conversion between all descriptors, so a module that takes a lock on
// every call stops scaling; it must scale as glibc's own module does.
void compareThreads(bench::Budgets& budgets)
{
    constexpr int calls = 200'000;
    // 80 bytes of prose each, every letter in CP1250 too
    const std::string polish = converted("MAZOVIA", "UTF-8",
                                         "Zażółć gęślą jaźń, pchnąć w tę łódź jeża. Źródło: Łódź, Śląsk, Gdańsk, rok 93.\r\n");
    const std::string german = converted("IBM437", "UTF-8",
                                         "Größe: Müller, Bäcker, Köhler, Französisch, Äpfel, Öl, Übung, Straße, Jahr 93.\r\n");
    if (polish.size() != 80 || german.size() != 80)
        bench::fail("the lines are " + std::to_string(polish.size()) + " and " + std::to_string(german.size()) +
                    " bytes, not 80");
    std::printf("\nthreads, each %d iconv(3) calls of 80 bytes to CP1250, seconds, best of 5:\n", calls);
    for (const int threads : {1, 4, 8}) {
        const auto [ours, theirs] =
            bench::bestInTurns(5, [&] { return convertInThreads("CP1250", "MAZOVIA", polish, threads, calls); },
                               [&] { return convertInThreads("CP1250", "IBM437", german, threads, calls); });
        std::printf("  %d thread%s %-24s MAZOVIA %7.3f s,    IBM437 %7.3f s:    %.2fx\n", threads,
                    threads == 1 ? ": " : "s:", "", ours, theirs, ours / theirs);
        if (threads == 8)
            budgets.atMost("8 threads, MAZOVIA's time beside IBM437's", ours / theirs, 1.5, "x");
    }
}

}  // namespace

int main()
{
    const std::string text = mazoviaText();
    const std::string ourUtf8 = converted("UTF-8", "MAZOVIA", text), theirUtf8 = converted("UTF-8", "IBM437", text);

    std::printf("iconv module, %.0f MB of Mazovia text (%.0f MB as UTF-8), best of 5:\n", double(textSize) / 1e6,
                double(ourUtf8.size()) / 1e6);
    bench::Budgets budgets;
    auto conversion = [](const char* to, const char* from, const std::string& input) {
        return [=, &input] {
            return bench::processorSecondsOf([&] { convert(to, from, input, [](const char*, std::size_t) {}); });
        };
    };
    compare(budgets, "iconv(3) decode to WCHAR_T:", conversion("WCHAR_T", "MAZOVIA", text),
            conversion("WCHAR_T", "IBM437", text));
    {
        // each encoder reads what its own decoder wrote
        const std::string ourWide = converted("WCHAR_T", "MAZOVIA", text), theirWide = converted("WCHAR_T", "IBM437", text);
        compare(budgets, "iconv(3) encode from WCHAR_T:", conversion("MAZOVIA", "WCHAR_T", ourWide),
                conversion("IBM437", "WCHAR_T", theirWide));
    }
    compare(budgets, "iconv(3) decode to UTF-8:", conversion("UTF-8", "MAZOVIA", text),
            conversion("UTF-8", "IBM437", text));
    compare(budgets, "iconv(3) encode from UTF-8:", conversion("MAZOVIA", "UTF-8", ourUtf8),
            conversion("IBM437", "UTF-8", theirUtf8));

    const ScratchFile textFile(text), ourFile(ourUtf8), theirFile(theirUtf8);
    auto tool = [](const char* from, const char* to, const ScratchFile& file) {
        return [=, &file] { return bench::bestRun(1, {"iconv", "-f", from, "-t", to, file.path()}).seconds; };
    };
    compare(budgets, "iconv(1) decode to UTF-8:", tool("MAZOVIA", "UTF-8", textFile),
            tool("IBM437", "UTF-8", textFile));
    compare(budgets, "iconv(1) encode from UTF-8:", tool("UTF-8", "MAZOVIA", ourFile),
            tool("UTF-8", "IBM437", theirFile));

    compareThreads(budgets);
    std::printf("\n");
    return budgets.exitCode();
}
