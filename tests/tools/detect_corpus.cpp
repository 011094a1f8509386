#include "detect_corpus.h"

#include "tools/charset/charset.h"
#include "tools/charset/utf8.h"
#include "tools/mazovia/detect/letter_classes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace corpus {

namespace {

namespace fs = std::filesystem;
using mazovia::detect::polishCapital;
using mazovia::detect::polishLetters;
using mazovia::detect::polishSmall;

const fs::path fortunes = "/usr/share/games/fortunes/pl", manualPages = "/usr/share/man/pl";

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("detect corpus: " + what); }

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string gunzip(const fs::path& path)
{
    const gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        fail("cannot read " + path.string());
    std::string text;
    char buffer[1 << 16];
    for (int size; (size = gzread(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(size));
    gzclose(file);
    return text;
}

// Text that is not UTF-8 is left out whole.
std::u32string decode(const std::string& bytes)
{
    std::u32string text;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = at + bytes.size();
    while (at != end) {
        const mazovia::Utf8Sequence sequence =
            *at < 0x80 ? mazovia::Utf8Sequence{*at, 1, true, false} : mazovia::readUtf8(at, end, true);
        if (!sequence.complete)
            return {};
        text += sequence.character;
        at += sequence.taken;
    }
    return text;
}

std::vector<fs::path> filesUnder(const fs::path& folder, const std::string& package)
{
    if (!fs::is_directory(folder))
        fail(folder.string() + " is missing: install the Debian package " + package);
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The fortunes, each a saying, joke or quotation between lines of "%".
std::vector<std::u32string> readFortunes()
{
    std::vector<std::u32string> all;
    for (const fs::path& file : filesUnder(fortunes, "fortunes-pl")) {
        if (file.extension() == ".dat" || file.extension() == ".u8")
            continue;
        const std::u32string text = decode(readFile(file));
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find(U"\n%\n", start);
            if (end == std::u32string::npos)
                end = text.size();
            std::u32string fortune = text.substr(start, end - start);
            if (fortune.find_first_not_of(U" \t\n%") != std::u32string::npos)
                all.push_back(fortune + U"\n");
            start = end + 3;
        }
    }
    return all;
}

// A manual page's text without its roff markup: requests dropped, but the
// words of headings and font requests kept; escapes of fonts, sizes and
// spacing dropped, those of characters written as the characters.
std::u32string plainText(const std::u32string& roff)
{
    static const std::map<std::u32string, std::u32string> named = {
        {U"em", U"—"}, {U"en", U"–"}, {U"aq", U"'"}, {U"dq", U"\""}, {U"bu", U"•"}, {U"co", U"©"},
        {U"lq", U"„"}, {U"rq", U"”"}, {U"oq", U"‘"}, {U"cq", U"’"}, {U"hy", U"-"}, {U"mi", U"-"},
    };
    std::u32string text;
    std::size_t lineStart = 0;
    while (lineStart < roff.size()) {
        std::size_t lineEnd = roff.find(U'\n', lineStart);
        if (lineEnd == std::u32string::npos)
            lineEnd = roff.size();
        std::u32string line = roff.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) {
            const std::size_t space = line.find(U' ');
            const std::u32string request = line.substr(1, space == std::u32string::npos ? space : space - 1);
            static const std::u32string withWords[] = {U"SH", U"SS", U"B", U"I", U"BI", U"BR", U"IB", U"IR", U"RB", U"RI", U"SM"};
            if (space == std::u32string::npos || std::find(std::begin(withWords), std::end(withWords), request) == std::end(withWords))
                continue;
            line = line.substr(space + 1);
            line.erase(std::remove(line.begin(), line.end(), U'"'), line.end());
        }
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 == line.size()) {
                text += line[i];
                continue;
            }
            const char32_t escape = line[++i];
            if (escape == 'f' || escape == 's' || escape == '*') {  // \fB \f(CW \s-1 \*(Tm
                if (i + 1 < line.size() && line[i + 1] == '(')
                    i += 3;
                else if (i + 1 < line.size() && line[i + 1] == '[')
                    i = line.find(U']', i);
                else
                    i += escape == 's' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == '+') ? 2 : 1;
            } else if (escape == '(' && i + 2 < line.size()) {
                const auto found = named.find(line.substr(i + 1, 2));
                if (found != named.end())
                    text += found->second;
                i += 2;
            } else if (escape == '[') {
                i = line.find(U']', i);
            } else if (escape == '-' || escape == 'e' || escape == '\\') {
                text += escape == '-' ? U'-' : U'\\';
            } else if (escape == '~' || escape == ' ') {
                text += U' ';
            }  // \& \| \^ \, \/ and the rest: nothing
            if (i == std::u32string::npos)
                break;
        }
        text += U'\n';
    }
    return text;
}

struct Random {
    std::uint32_t state = 2463534242u;
    std::uint32_t operator()() { return state ^= state << 13, state ^= state >> 17, state ^= state << 5; }
};

// Paragraphs of the text, and between them tables of two columns framed
// in box-drawing characters: a word of a line in the first, the rest of the
// line in the second, in the single, double and mixed frames of DOS.
std::u32string withTables(const std::u32string& text, std::size_t size)
{
    std::vector<std::u32string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(U'\n', start);
        if (end == std::u32string::npos)
            end = text.size();
        if (end - start > 12)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    struct Frame {
        char32_t top[3], middle[3], bottom[3], rule, ruleAcross, side, inner;
    };
    static const Frame frames[] = {
        {{U'┌', U'┬', U'┐'}, {U'├', U'┼', U'┤'}, {U'└', U'┴', U'┘'}, U'─', U'─', U'│', U'│'},
        {{U'╔', U'╦', U'╗'}, {U'╠', U'╬', U'╣'}, {U'╚', U'╩', U'╝'}, U'═', U'═', U'║', U'║'},
        {{U'╒', U'╤', U'╕'}, {U'╞', U'╪', U'╡'}, {U'╘', U'╧', U'╛'}, U'═', U'═', U'│', U'│'},
        {{U'╓', U'╥', U'╖'}, {U'╟', U'╫', U'╢'}, {U'╙', U'╨', U'╜'}, U'─', U'─', U'║', U'║'},
    };
    constexpr std::size_t first = 16, second = 44;
    auto cell = [](std::u32string words, std::size_t width) {
        words = words.substr(0, width);
        return U" " + words + std::u32string(width - words.size(), U' ') + U" ";
    };
    Random random;
    std::u32string out;
    for (std::size_t next = 0; out.size() < size; next %= lines.size()) {
        for (int paragraph = 0; paragraph < 3; ++paragraph)
            out += lines[next++ % lines.size()] + U"\n";
        const Frame& frame = frames[random() % std::size(frames)];
        auto rule = [&](const char32_t (&ends)[3]) {
            out += ends[0] + std::u32string(first + 2, frame.rule) + ends[1] + std::u32string(second + 2, frame.rule) +
                   ends[2] + U"\n";
        };
        rule(frame.top);
        const std::size_t rows = 4 + random() % 8;
        for (std::size_t row = 0; row < rows; ++row) {
            const std::u32string& line = lines[next++ % lines.size()];
            const std::size_t space = std::min(line.find(U' '), line.size());
            out += frame.side + cell(line.substr(0, space), first) + frame.inner +
                   cell(space < line.size() ? line.substr(space + 1) : U"", second) + frame.side + U"\n";
            if (row == 0)
                rule(frame.middle);
        }
        rule(frame.bottom);
        out += U"\n";
    }
    return out;
}

char32_t capital(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    for (int i = 0; i < polishLetters; ++i)
        if (c == polishSmall[i])
            return polishCapital[i];
    return c;
}

int countPolishLetters(const std::u32string& text)
{
    int count = 0;
    for (char32_t c : text)
        for (int i = 0; i < polishLetters; ++i)
            count += c == polishSmall[i] || c == polishCapital[i];
    return count;
}

// The characters of the upper half of a code page, as iconv reads them.
std::map<char32_t, unsigned char> upperHalf(const char* encoding)
{
    const iconv_t reader = iconv_open("UTF-32LE", encoding);
    if (reader == iconv_t(-1))
        fail(std::string("iconv does not know ") + encoding);
    std::map<char32_t, unsigned char> codes;
    for (int code = 0x80; code < 0x100; ++code) {
        char in[1] = {char(code)}, out[8];
        char *inAt = in, *outAt = out;
        std::size_t inLeft = 1, outLeft = sizeof out;
        iconv(reader, nullptr, nullptr, nullptr, nullptr);
        if (iconv(reader, &inAt, &inLeft, &outAt, &outLeft) != std::size_t(-1) && outLeft == 4) {
            char32_t character = 0;
            std::memcpy(&character, out, 4);  // little-endian, as x86 is
            codes.emplace(character, static_cast<unsigned char>(code));
        }
    }
    iconv_close(reader);
    return codes;
}

// What a file in an encoding without the character wrote instead.
std::string fallback(char32_t c)
{
    for (int i = 0; i < polishLetters; ++i) {
        if (c == polishSmall[i])
            return std::string(1, "acelnoszz"[i]);
        if (c == polishCapital[i])
            return std::string(1, "ACELNOSZZ"[i]);
    }
    switch (c) {
    case U'„': case U'“': case U'”': case U'«': case U'»': return "\"";
    case U'‚': case U'‘': case U'’': return "'";
    case U'–': case U'—': case U'─': return "-";
    case U'═': return "=";
    case U'│': case U'║': return "|";
    case U'…': return "...";
    case U'\u00A0': return " ";
    }
    return c >= 0x2500 && c < 0x2580 ? "+" : "?";
}

class Writer {
public:
    Writer()
        : pages{{Encoding::ibm852, upperHalf("IBM852")},
                {Encoding::cp1250, upperHalf("CP1250")},
                {Encoding::iso8859_2, upperHalf("ISO-8859-2")}}
    {
    }

    std::string write(const std::u32string& text, Encoding encoding) const
    {
        const bool dos = encoding == Encoding::mazovia || encoding == Encoding::ibm852 ||
                         encoding == Encoding::cp1250 || encoding == Encoding::ascii;
        std::string bytes;
        for (char32_t c : text) {
            if (c == '\n' && dos)
                bytes += '\r';
            if (c < 0x80)
                bytes += char(c);
            else if (encoding == Encoding::utf8)
                bytes += mazovia::utf8(c);
            else if (const auto code = codeOf(c, encoding))
                bytes += char(*code);
            else
                bytes += fallback(c);
        }
        return bytes;
    }

private:
    std::optional<unsigned char> codeOf(char32_t c, Encoding encoding) const
    {
        if (encoding == Encoding::ascii)
            return std::nullopt;
        if (encoding == Encoding::mazovia) {
            const auto code = mazovia::fromUnicode(c);
            return code && *code >= 0x80 ? std::optional<unsigned char>(*code) : std::nullopt;
        }
        const auto& page = pages.at(encoding);
        const auto found = page.find(c);
        return found == page.end() ? std::nullopt : std::optional<unsigned char>(found->second);
    }

    std::map<Encoding, std::map<char32_t, unsigned char>> pages;
};

// How many samples of each size: fewer of the larger.
std::size_t samplesOf(std::size_t size, int scale)
{
    const std::size_t counts[] = {300, 200, 120, 60, 20, 4, 1};
    const std::size_t at = std::size_t(std::find(std::begin(sizes), std::end(sizes), size) - std::begin(sizes));
    return std::max<std::size_t>(1, counts[at] / std::size_t(scale));
}

// Cuts of `size` characters spread over the text, each from a line start.
std::vector<std::u32string> cuts(const std::u32string& text, std::size_t size, std::size_t count)
{
    std::vector<std::u32string> all;
    if (text.size() < size)
        fail("too little text for " + std::to_string(size) + " characters");
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t start = (text.size() - size) / count * i;
        if (start != 0) {
            const std::size_t line = text.find(U'\n', start);
            start = line == std::u32string::npos || line + 1 + size > text.size() ? start : line + 1;
        }
        all.push_back(text.substr(start, size));
    }
    return all;
}

}  // namespace

Corpus::Corpus(int scale)
{
    std::string pattern = (fs::temp_directory_path() / "mazovia-corpus.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        fail("cannot make a folder in " + fs::temp_directory_path().string());
    folder = pattern;

    const std::vector<std::u32string> sayings = readFortunes();
    std::u32string prose, notes;
    for (const std::u32string& saying : sayings)
        prose += saying + U"\n";
    std::u32string technical;
    for (const fs::path& page : filesUnder(manualPages, "manpages-pl"))
        if (page.extension() == ".gz")
            technical += plainText(decode(gunzip(page)));
    std::u32string capitals = prose.substr(0, 1200000);
    std::transform(capitals.begin(), capitals.end(), capitals.begin(), capital);

    struct Kind {
        const char* name;
        std::u32string text;
        std::size_t largest;
    };
    const Kind kinds[] = {
        {"prose", prose, 1000000},
        {"technical", technical, 1000000},
        {"notes", {}, 1000},
        {"table", withTables(technical, 1200000), 1000000},
        {"capitals", capitals, 1000000},
    };
    const Writer writer;
    for (const Kind& kind : kinds)
        for (std::size_t size : sizes) {
            if (size > kind.largest)
                continue;
            std::vector<std::u32string> texts;
            if (kind.text.empty()) {
                // notes: one saying of a few lines, or a few in a row, up to the size
                std::size_t next = 0;
                for (std::size_t i = 0; i < samplesOf(size, scale); ++i) {
                    std::u32string note;
                    while (note.size() < size) {
                        const std::u32string& saying = sayings[next++ * 7919 % sayings.size()];
                        if (saying.size() <= 400)
                            note += saying;
                    }
                    texts.push_back(note.substr(0, size));
                }
            } else {
                texts = cuts(kind.text, size, samplesOf(size, scale));
            }
            for (std::size_t i = 0; i < texts.size(); ++i)
                for (Encoding encoding : encodings) {
                    const std::string bytes = writer.write(texts[i], encoding);
                    Sample sample{kind.name, size, encoding, countPolishLetters(texts[i]),
                                  std::any_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; }),
                                  folder + "/" + kind.name + "-" + std::to_string(size) + "-" + std::to_string(i) +
                                      "." + mazovia::detect::nameOf(encoding)};
                    std::ofstream(sample.path, std::ios::binary) << bytes;
                    all.push_back(std::move(sample));
                }
        }
}

Corpus::~Corpus() { fs::remove_all(folder); }

std::vector<std::string> answers(const std::vector<std::string>& command, const std::vector<Sample>& samples)
{
    constexpr std::size_t batch = 400;
    std::vector<std::string> found;
    for (std::size_t first = 0; first < samples.size(); first += batch) {
        const std::size_t last = std::min(samples.size(), first + batch);
        int output[2];
        if (pipe(output) != 0)
            fail("no pipe");
        const pid_t child = fork();
        if (child == 0) {
            dup2(output[1], STDOUT_FILENO);
            close(output[0]);
            close(output[1]);
            std::freopen("/dev/null", "w", stderr);
            std::vector<char*> argv;
            for (const std::string& arg : command)
                argv.push_back(const_cast<char*>(arg.c_str()));
            for (std::size_t i = first; i < last; ++i)
                argv.push_back(const_cast<char*>(samples[i].path.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(output[1]);
        std::string text;
        char buffer[1 << 16];
        for (ssize_t size; (size = read(output[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, std::size_t(size));
        close(output[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
            fail(command[0] + " did not run");
        std::size_t at = 0;
        for (std::size_t i = first; i < last; ++i) {
            const std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                fail(command[0] + " answered fewer files than it was given");
            std::string line = text.substr(at, end - at);
            at = end + 1;
            const std::string prefix = samples[i].path + ": ";
            if (line.compare(0, prefix.size(), prefix) == 0)
                line.erase(0, prefix.size());
            found.push_back(line.substr(0, line.find(',')));
        }
    }
    return found;
}

}  // namespace corpus
