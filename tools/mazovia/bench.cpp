// Throughput of the converter on 100 MB of each kind of Mazovia text: its
// conversion loops beside the per-byte loops they replaced, and the mazovia
// program beside iconv, the nearest tool users have (iconv knows code page
// 437 but not Mazovia), with the program's peak memory.
//
//     mazovia_bench MAZOVIA_PROGRAM
//
// The texts go to files without a name in TMPDIR (/tmp unless set), which
// the system removes when the benchmark ends, however it ends; at most one
// kind's files, about 600 MB, exist at a time. Figures are MB of Mazovia
// text (one byte a character, 1 MB = 10^6 bytes) per second of processor
// time; the loops, fed 64 KiB at a time as the program feeds them, the best
// of five runs, and the programs, writing to /dev/null, the best of three.

#include "convert.h"
#include "tools/charset/utf8.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace mazovia;

namespace {

constexpr std::size_t textSize = 100'000'000;
constexpr std::size_t chunk = 64 * 1024;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "mazovia_bench: %s\n", what.c_str());
    std::exit(1);
}

// A file with no name: gone as soon as the benchmark lets go of it. Other
// programs reach it as /dev/fd/N.
class ScratchFile {
public:
    ScratchFile()
    {
        std::string pattern = (fs::temp_directory_path() / "mazovia-bench.XXXXXX").string();
        fd = mkstemp(pattern.data());
        if (fd < 0)
            fail("cannot make a file in " + fs::temp_directory_path().string() + ": " + std::strerror(errno));
        unlink(pattern.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() { close(fd); }

    std::string path() const { return "/dev/fd/" + std::to_string(fd); }
    std::size_t size() const { return std::size_t(lseek(fd, 0, SEEK_END)); }
    void write(const std::string& bytes)
    {
        if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            fail(std::string("cannot write a scratch file: ") + std::strerror(errno));
    }

    int fd;
};

// Mazovia text of one kind, written in pieces of about 1 MB.
void generate(ScratchFile& file, const std::function<void(std::string&)>& appendSome)
{
    std::string text;
    for (std::size_t written = 0; written < textSize; text.clear()) {
        while (text.size() < (1 << 20))
            appendSome(text);
        text.resize(std::min(text.size(), textSize - written));
        file.write(text);
        written += text.size();
    }
}

struct Random {
    std::uint32_t state = 2463534242u;
    std::uint32_t operator()() { return state ^= state << 13, state ^= state >> 17, state ^= state << 5; }
};

// Words filled into lines of at most 72 columns that end in CR LF, as the
// text files of the time were.
std::function<void(std::string&)> prose(std::vector<std::string> words, std::string rule = "")
{
    return [words = std::move(words), rule = std::move(rule), random = Random(), column = std::size_t(0)](
               std::string& text) mutable {
        const std::uint32_t draw = random();
        if (!rule.empty() && draw % 97 == 0) {
            text += rule;
            column = 0;
        }
        const std::string& word = words[draw % words.size()];
        if (column + word.size() > 72) {
            text += "\r\n";
            column = 0;
        }
        text += word + ' ';
        column += word.size() + 1;
    };
}

std::vector<std::string> inMazovia(const std::vector<const char*>& words)
{
    Encoder encoder;
    std::vector<std::string> encoded;
    for (const char* word : words) {
        const std::size_t size = std::strlen(word);
        std::string out(Encoder::outputRoom(size), '\0');
        const auto result = encoder.encode(reinterpret_cast<const unsigned char*>(word), size, out.data(), true);
        out.resize(std::size_t(result.end - out.data()));
        encoded.push_back(out);
    }
    return encoded;
}

// Polish prose with numbers and a few box-drawing lines: mostly ASCII, one
// letter in twenty or so Polish.
std::function<void(std::string&)> polishProse()
{
    return prose(inMazovia({"Zażółć",   "gęślą",     "jaźń",   "pchnąć", "w",       "tę",     "łódź",    "jeża",
                            "lub",      "ośm",       "skrzyń", "fig",    "Dzień",   "dobry",  "proszę",  "wysłać",
                            "faktury",  "do",        "końca",  "miesiąca", "złotych", "ŻÓŁW", "Łódź",    "Kraków",
                            "Gdańsk",   "Śląsk",     "się",    "że",     "jest",    "na",     "nie",     "i",
                            "z",        "oraz",      "1993",   "tel.",   "(022)",   "str.",   "12,50",   "Ćwiczenie",
                            "Źródło",   "Ósemka",    "Ąę",     "ul.",    "Nowy",    "Świat"}),
                 "\xC3" + std::string(70, '\xC4') + "\xB4\r\n");  // ├────┤
}

// The same kind of text written without Polish letters, as many were.
std::function<void(std::string&)> asciiProse()
{
    return prose({"Zazolc", "gesla", "jazn", "pchnac", "w", "te", "lodz", "jeza", "lub", "osm", "skrzyn",
                  "fig", "Dzien", "dobry", "prosze", "wyslac", "faktury", "do", "konca", "miesiaca", "zlotych",
                  "Krakow", "Gdansk", "Slask", "sie", "ze", "jest", "na", "nie", "i", "z", "oraz", "1993",
                  "tel.", "(022)", "str.", "12,50", "Cwiczenie", "Zrodlo", "ul.", "Nowy", "Swiat"});
}

// Codes from 80h on only: letters, box drawing, Greek and mathematics.
std::function<void(std::string&)> highBytes()
{
    return [random = Random()](std::string& text) mutable { text += char(0x80 | random()); };
}

// Processor time, not time on the clock: the machine may be busy with
// other work, which would count otherwise.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Run {
    double seconds;
    double peakMegabytes;  // of the program's resident memory
};

// Runs a command with its standard output going to `output`.
Run timed(const std::vector<std::string>& command, int output)
{
    const pid_t child = fork();
    if (child == 0) {
        dup2(output, STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(command[0] + " " + command[1] + " failed");
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), double(usage.ru_maxrss) / 1024};
}

Run bestOfThree(const std::vector<std::string>& command)
{
    const int devNull = open("/dev/null", O_WRONLY);
    Run best = timed(command, devNull);
    for (int run = 1; run < 3; ++run) {
        const Run next = timed(command, devNull);
        best = {std::min(best.seconds, next.seconds), std::max(best.peakMegabytes, next.peakMegabytes)};
    }
    close(devNull);
    return best;
}

// Writes the command's output on `input` to `output`.
void convert(std::vector<std::string> command, const ScratchFile& input, const ScratchFile& output)
{
    command.push_back(input.path());
    timed(command, output.fd);
}

// The loops as they were before runs of ASCII were copied 16 bytes at a
// time: the reference for the new ones.
class PerByteDecoder {
public:
    PerByteDecoder()
    {
        for (int code = 0; code < 256; ++code) {
            const std::string bytes = utf8(toUnicode(std::uint8_t(code), ControlForm::controls));
            std::memset(characters[code].bytes, 0, 4);
            std::memcpy(characters[code].bytes, bytes.data(), bytes.size());
            characters[code].length = bytes.size();
        }
    }

    char* decode(const unsigned char* in, std::size_t size, char* out) const
    {
        for (const unsigned char* end = in + size; in != end; ++in) {
            const Encoded& encoded = characters[*in];
            std::memcpy(out, encoded.bytes, 4);
            out += encoded.length;
        }
        return out;
    }

private:
    struct Encoded {
        char bytes[4];
        std::size_t length;
    };
    Encoded characters[256];
};

class PerByteEncoder {
public:
    PerByteEncoder() : codeOf(0x10000, 0)
    {
        for (int code = 0; code < 256; ++code)
            if (mazoviaGraphics[code] >= 0x80)
                codeOf[mazoviaGraphics[code]] = std::uint8_t(code);
    }

    // The bytes consumed and the end of what was written; stops at a
    // character it cannot write, which the benchmark's texts do not hold.
    std::pair<std::size_t, char*> encode(const unsigned char* in, std::size_t size, char* out, bool endOfFile)
    {
        const unsigned char* p = in;
        const unsigned char* const end = in + size;
        char* o = out;
        auto finish = [&] {
            written += std::uint64_t(o - out);
            return std::pair(std::size_t(p - in), o);
        };
        while (p != end) {
            const unsigned char byte = *p;
            if (byte < 0x80) {
                *o++ = char(byte);
                ++p;
                if (byte == '\n') {
                    ++line;
                    lineStart = written + std::uint64_t(o - out);
                }
                continue;
            }
            const Utf8Sequence sequence = readUtf8(p, end, endOfFile);
            if (sequence.cutOff)
                return finish();  // the rest comes with the next buffer
            std::uint8_t code = 0;
            if (sequence.complete && sequence.character < codeOf.size())
                code = codeOf[sequence.character];
            if (code == 0)
                return finish();
            *o++ = char(code);
            p += sequence.taken;
        }
        return finish();
    }

private:
    std::vector<std::uint8_t> codeOf;
    std::uint64_t line = 1, written = 0, lineStart = 0;
};

// Seconds that `convert` takes over the file, fed 64 KiB at a time, each
// piece beginning with what the call before left unconsumed. `convert` takes
// (in, size, endOfFile) and returns the bytes consumed and written.
struct Step {
    std::size_t consumed, written;
};

double streamed(const ScratchFile& file, const std::function<Step(const unsigned char*, std::size_t, bool)>& convert,
                std::size_t& written)
{
    static unsigned char in[3 + chunk];
    const double start = threadSeconds();
    std::size_t pending = 0;
    off_t offset = 0;
    written = 0;
    for (;;) {
        const ssize_t size = pread(file.fd, in + pending, chunk, offset);
        if (size < 0)
            fail(std::string("cannot read a scratch file: ") + std::strerror(errno));
        offset += size;
        const bool endOfFile = size == 0;
        const std::size_t available = pending + std::size_t(size);
        const Step step = convert(in, available, endOfFile);
        written += step.written;
        if (endOfFile)
            break;
        pending = available - step.consumed;
        if (pending > 3)
            fail("a loop stopped short of the end of its text");
        std::memmove(in, in + step.consumed, pending);
    }
    return threadSeconds() - start;
}

struct Comparison {
    double perByte, windowed;  // seconds
};

// The best of five runs of each loop, taken in turns so that both see the
// same load on the machine; fails unless both wrote as many bytes.
Comparison compareLoops(const ScratchFile& file, const std::function<Step(const unsigned char*, std::size_t, bool)>& old,
                        const std::function<Step(const unsigned char*, std::size_t, bool)>& current)
{
    Comparison best{1e9, 1e9};
    for (int run = 0; run < 5; ++run) {
        std::size_t oldWritten = 0, newWritten = 0;
        best.perByte = std::min(best.perByte, streamed(file, old, oldWritten));
        best.windowed = std::min(best.windowed, streamed(file, current, newWritten));
        if (oldWritten != newWritten)
            fail("the loops disagree: " + std::to_string(oldWritten) + " and " + std::to_string(newWritten) + " bytes");
    }
    return best;
}

struct KindFigures {
    const char* kind;
    double budget;  // speed-up that the new loops must reach
    Comparison loops[2];
    Run mazovia[2], iconv[2];
    double utf8Megabytes;
};

KindFigures measure(const char* kind, double budget, const std::function<void(std::string&)>& appendSome,
                    const std::string& program)
{
    KindFigures figures{kind, budget, {}, {}, {}, 0};
    ScratchFile text, ours, theirs;
    generate(text, appendSome);
    // What each encoder reads: the text as each decoder wrote it.
    convert({program, "decode"}, text, ours);
    convert({"iconv", "-f", "CP437", "-t", "UTF-8"}, text, theirs);
    figures.utf8Megabytes = double(ours.size()) / 1e6;

    static char out[Decoder::outputRoom(3 + chunk)];
    const PerByteDecoder perByteDecoder;
    Decoder decoder(ControlForm::controls);
    figures.loops[0] = compareLoops(
        text,
        [&](const unsigned char* in, std::size_t size, bool) {
            return Step{size, std::size_t(perByteDecoder.decode(in, size, out) - out)};
        },
        [&](const unsigned char* in, std::size_t size, bool endOfFile) {
            return Step{size, std::size_t(decoder.decode(in, size, out, endOfFile) - out)};
        });
    PerByteEncoder perByteEncoder;
    Encoder encoder;
    figures.loops[1] = compareLoops(
        ours,
        [&](const unsigned char* in, std::size_t size, bool endOfFile) {
            const auto [consumed, end] = perByteEncoder.encode(in, size, out, endOfFile);
            return Step{consumed, std::size_t(end - out)};
        },
        [&](const unsigned char* in, std::size_t size, bool endOfFile) {
            const Encoder::Result result = encoder.encode(in, size, out, endOfFile);
            if (result.refusal)
                fail("the encoder refused the decoded text");
            return Step{result.consumed, std::size_t(result.end - out)};
        });

    figures.mazovia[0] = bestOfThree({program, "decode", text.path()});
    figures.iconv[0] = bestOfThree({"iconv", "-f", "CP437", "-t", "UTF-8", text.path()});
    figures.mazovia[1] = bestOfThree({program, "encode", ours.path()});
    figures.iconv[1] = bestOfThree({"iconv", "-f", "UTF-8", "-t", "CP437", theirs.path()});
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: mazovia_bench MAZOVIA_PROGRAM\n", stderr);
        return 2;
    }
    const std::string program = argv[1];
    std::printf("mazovia converter, 100 MB of Mazovia text of each kind (scratch files in %s, removed), "
                "MB/s of Mazovia text:\n",
                fs::temp_directory_path().c_str());
    const KindFigures kinds[] = {
        measure("pure ASCII", 3.0, asciiProse(), program),
        measure("Polish prose", 1.3, polishProse(), program),
        measure("high bytes", 1.0, highBytes(), program),
    };

    const double megabytes = double(textSize) / 1e6;
    const char* const directions[] = {"decode", "encode"};
    for (int direction = 0; direction < 2; ++direction) {
        std::printf("\n  %-14s %9s %9s %8s %8s | %9s %12s %10s\n", directions[direction], "per-byte", "new loop",
                    "speed-up", "budget", "mazovia", "iconv CP437", "peak mem.");
        for (const KindFigures& kind : kinds) {
            const Comparison& loops = kind.loops[direction];
            const double speedUp = loops.perByte / loops.windowed;
            const double ratio = kind.iconv[direction].seconds / kind.mazovia[direction].seconds;
            std::printf("  %-14s %9.0f %9.0f %7.2fx %7.1fx | %9.0f %12.0f %7.1f MB%s%s\n", kind.kind,
                        megabytes / loops.perByte, megabytes / loops.windowed, speedUp, kind.budget,
                        megabytes / kind.mazovia[direction].seconds, megabytes / kind.iconv[direction].seconds,
                        kind.mazovia[direction].peakMegabytes, speedUp >= kind.budget ? "" : "  BELOW BUDGET (speed-up)",
                        ratio >= 1 ? "" : "  BELOW BUDGET (at least as fast as iconv)");
        }
    }
    std::printf("\n  as UTF-8: %.0f, %.0f and %.0f MB; the program's peak memory on an empty file: "
                "decode %.1f MB, encode %.1f MB\n",
                kinds[0].utf8Megabytes, kinds[1].utf8Megabytes, kinds[2].utf8Megabytes,
                bestOfThree({program, "decode", "/dev/null"}).peakMegabytes,
                bestOfThree({program, "encode", "/dev/null"}).peakMegabytes);
    return 0;
}
