// The MAZOVIA iconv module from build/gconv (GCONV_PATH), used as programs
// use it: through iconv(3) in this process and through iconv(1). Its table
// must be the converter's, and its errors those of glibc's own single-byte
// modules, which the tests run side by side with it.

#include "tools/mazovia/convert.h"
#include "tools/charset/utf8.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <random>

namespace {

namespace fs = std::filesystem;

std::string allCodes()
{
    std::string codes;
    for (int code = 0; code < 256; ++code)
        codes += char(code);
    return codes;
}

// What one iconv(3) conversion of a whole input gave.
struct Conversion {
    std::string output;
    std::size_t result = 0;  // iconv's return: the irreversible count, or -1
    int error = 0;           // errno when it returned -1
    std::size_t consumed = 0;
};

// Converts `input` with one iconv call (output room to spare), then flushes,
// as a program converting a small buffer does.
Conversion convert(const std::string& to, const std::string& from, const std::string& input)
{
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == iconv_t(-1)) {
        ADD_FAILURE() << "iconv_open(" << to << ", " << from << "): " << std::strerror(errno);
        return {};
    }
    std::string output(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    Conversion conversion;
    errno = 0;
    conversion.result = iconv(cd, &in, &inLeft, &out, &outLeft);
    conversion.error = conversion.result == std::size_t(-1) ? errno : 0;
    conversion.consumed = input.size() - inLeft;
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    output.resize(output.size() - outLeft);
    conversion.output = output;
    iconv_close(cd);
    return conversion;
}

std::string convertAll(const std::string& to, const std::string& from, const std::string& input)
{
    const Conversion conversion = convert(to, from, input);
    EXPECT_EQ(conversion.error, 0) << from << " -> " << to;
    return conversion.output;
}

struct Ran {
    int status;
    std::string out, err;
};

class Scratch : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "mazovia-gconv.XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs a shell command on `input` (as the file `in` in the scratch directory).
    Ran run(const std::string& command, const std::string& input)
    {
        std::ofstream(dir / "in", std::ios::binary) << input;
        const std::string line = "cd '" + dir.string() + "' && " + command + " < in > out 2> err";
        const int status = std::system(line.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(dir / "out"), read(dir / "err")};
    }

    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
};

const std::string mazovia = MAZOVIA_PROGRAM;

// All 256 codes, through the converter, through iconv(1) and through
// iconv(3): the same UTF-8 from each, and from that UTF-8, in either form of
// the control codes, the same 256 bytes back.
using AllCodes = Scratch;

TEST_F(AllCodes, DecodeAsTheConverterDoes)
{
    const Ran converter = run(mazovia + " decode", allCodes());
    ASSERT_EQ(converter.status, 0) << converter.err;
    const Ran tool = run("iconv -f MAZOVIA -t UTF-8", allCodes());
    ASSERT_EQ(tool.status, 0) << tool.err;
    EXPECT_EQ(tool.out, converter.out);
    EXPECT_EQ(convertAll("UTF-8", "MAZOVIA", allCodes()), converter.out);
}

TEST_F(AllCodes, EncodeAsTheConverterDoes)
{
    for (const char* form : {"", " --graphics"}) {
        SCOPED_TRACE(form);
        const std::string text = run(mazovia + " decode" + form, allCodes()).out;
        const Ran converter = run(mazovia + " encode", text);
        ASSERT_EQ(converter.status, 0) << converter.err;
        EXPECT_EQ(converter.out, allCodes());
        const Ran tool = run("iconv -f UTF-8 -t MAZOVIA", text);
        ASSERT_EQ(tool.status, 0) << tool.err;
        EXPECT_EQ(tool.out, converter.out);
        EXPECT_EQ(convertAll("MAZOVIA", "UTF-8", text), converter.out);
    }
}

// Every character of the Basic Multilingual Plane: the module writes the code
// the converter's encoder writes, and refuses what it refuses.
TEST(EveryCharacter, EncodesAsTheConverterDoes)
{
    iconv_t cd = iconv_open("MAZOVIA", "UTF-8");
    ASSERT_NE(cd, iconv_t(-1));
    int differences = 0;
    for (char32_t character = 1; character < 0x10000; ++character) {
        if (character >= 0xD800 && character < 0xE000)
            continue;
        // after an "A", so that U+FEFF is a character, not a byte-order mark
        const std::string text = "A" + mazovia::utf8(character);
        std::string encoded(2 * text.size(), '\0');  // room for any encoder's output
        mazovia::Encoder encoder;
        const auto expected = encoder.encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                             encoded.data(), true);

        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char got[8];
        char* out = got;
        std::size_t outLeft = sizeof got;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool converted = iconv(cd, &in, &inLeft, &out, &outLeft) == 0;
        const bool same = expected.refusal ? !converted && errno == EILSEQ
                                           : converted && out - got == 2 && got[1] == encoded[1];
        if (!same && ++differences <= 10)
            ADD_FAILURE() << "U+" << std::hex << unsigned(character) << ": the converter "
                          << (expected.refusal ? "refuses it" : "writes it");
    }
    iconv_close(cd);
    EXPECT_EQ(differences, 0);
}

TEST(Names, AliasesAndAnySpelling)
{
    for (const char* name : {"MAZOVIA", "mazovia", "CP620", "cp620", "620"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(convertAll("UTF-8", name, "Za\xA7\xA2\x92\x8D"), "Zażółć");
        EXPECT_EQ(convertAll(name, "UTF-8", "gęślą"), "g\x91\x9El\x86");
    }
}

// Between two charsets that both come from modules, the module is loaded
// next to one of glibc's own in the same chain, in both orders.
TEST(Chains, WithAnotherModule)
{
    const std::string polish = "Za\xBE\xA2\x88\x86 g\xA9\x98l\xA5 ja\xAB\xE4";  // IBM852
    const std::string mazoviaText = convertAll("MAZOVIA", "IBM852", polish);
    EXPECT_EQ(convertAll("UTF-8", "MAZOVIA", mazoviaText), "Zażółć gęślą jaźń");
    EXPECT_EQ(convertAll("IBM852", "MAZOVIA", mazoviaText), polish);
}

// Errors as glibc's own single-byte modules give them. Each input's
// characters outside ASCII are either in both Mazovia and the reference
// charset or in neither, so both must do the same; the outputs are compared
// as UTF-8, each read back through its own charset.
struct ErrorCase {
    const char* input;
    const char* reference;
};

const ErrorCase errorCases[] = {
    {"a\u20ACb", "IBM437"},                           // euro sign: in neither
    {"\u00BD \u00B1 \u2030 \u00E9", "IBM437"},        // per mille: in neither
    {"\u201ESolidarno\u015B\u0107\u201D \u2014 ok", "IBM852"},  // quotes and dash: in neither
    {"x\U0001F600y", "IBM437"},                       // outside the BMP
    {"tag\U000E0041\U000E007Fx", "IBM437"},           // language tags: dropped
    {"a\xFF" "b", "IBM437"},                          // not UTF-8
    {"a\xC4", "IBM437"},                              // cut off in a character
};

const char* const errorModes[] = {"", "//TRANSLIT", "//IGNORE", "//TRANSLIT//IGNORE"};

std::string readBack(const Conversion& conversion, const std::string& charset)
{
    return convertAll("UTF-8", charset, conversion.output);
}

TEST(Errors, AsGlibcSingleByteModulesThroughIconv3)
{
    for (const ErrorCase& errorCase : errorCases) {
        for (const char* mode : errorModes) {
            SCOPED_TRACE(std::string(errorCase.input) + " to " + errorCase.reference + mode);
            const Conversion ours = convert(std::string("MAZOVIA") + mode, "UTF-8", errorCase.input);
            const Conversion theirs = convert(std::string(errorCase.reference) + mode, "UTF-8", errorCase.input);
            EXPECT_EQ(ours.result, theirs.result);
            EXPECT_EQ(ours.error, theirs.error);
            EXPECT_EQ(ours.consumed, theirs.consumed);
            EXPECT_EQ(readBack(ours, "MAZOVIA"), readBack(theirs, errorCase.reference));
        }
    }
    // and the plain case is what users of iconv(3) expect
    const Conversion euro = convert("MAZOVIA", "UTF-8", "a\u20ACb");
    EXPECT_EQ(euro.error, EILSEQ);
    EXPECT_EQ(euro.consumed, 1u);
}

// Each iconv(3) call's errno (0 for none) and output, with `room` bytes of
// output each time, until the input is used up or a call fails otherwise
// than for room.
std::vector<std::pair<int, std::string>> convertInRooms(const std::string& to, const std::string& from,
                                                        const std::string& input, std::size_t room)
{
    std::vector<std::pair<int, std::string>> calls;
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == iconv_t(-1)) {
        ADD_FAILURE() << "iconv_open(" << to << ", " << from << "): " << std::strerror(errno);
        return calls;
    }
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (calls.size() < 100) {
        std::string output(room, '\0');
        char* out = output.data();
        std::size_t outLeft = room;
        errno = 0;
        const int error = iconv(cd, &in, &inLeft, &out, &outLeft) == std::size_t(-1) ? errno : 0;
        output.resize(room - outLeft);
        calls.emplace_back(error, output);
        if (error != E2BIG)
            break;
    }
    iconv_close(cd);
    return calls;
}

// A character the target skips (//IGNORE) while the caller's output room is
// small: a run of E2BIG as the room fills, as glibc's own modules give it.
TEST(Errors, IgnoredByTheNextStepInSmallRooms)
{
    const std::string text = "ab\u2510cdefgh";  // the box corner is in both code pages, not in ISO-8859-2
    for (const char* target : {"ISO-8859-2//IGNORE", "ASCII//IGNORE"}) {
        for (const std::size_t room : {1, 3, 4}) {
            SCOPED_TRACE(std::string(target) + ", room " + std::to_string(room));
            EXPECT_EQ(convertInRooms(target, "MAZOVIA", convertAll("MAZOVIA", "UTF-8", text), room),
                      convertInRooms(target, "IBM852", convertAll("IBM852", "UTF-8", text), room));
        }
    }
}

using ErrorsOfTheTool = Scratch;

TEST_F(ErrorsOfTheTool, AsGlibcSingleByteModulesThroughIconv1)
{
    for (const ErrorCase& errorCase : errorCases) {
        for (const std::string mode : {"", "//TRANSLIT", "//IGNORE", " -c"}) {
            SCOPED_TRACE(std::string(errorCase.input) + " to " + errorCase.reference + mode);
            const Ran ours = run("iconv -f UTF-8 -t MAZOVIA" + mode, errorCase.input);
            const Ran theirs = run(std::string("iconv -f UTF-8 -t ") + errorCase.reference + mode, errorCase.input);
            EXPECT_EQ(ours.status, theirs.status);
            EXPECT_EQ(ours.err, theirs.err);
            EXPECT_EQ(convertAll("UTF-8", "MAZOVIA", ours.out), convertAll("UTF-8", errorCase.reference, theirs.out));
        }
    }
    const Ran euro = run("iconv -f UTF-8 -t MAZOVIA", "abc\u20ACd");
    EXPECT_EQ(euro.status, 1);
    EXPECT_NE(euro.err.find("position 3"), std::string::npos) << euro.err;
    EXPECT_EQ(euro.out, "abc");
}

// A 100 MB stream of random codes through iconv(3), fed in pieces of awkward
// sizes into output buffers of awkward sizes, decoded and encoded back: the
// codes must come back whole and in order, wherever the pieces cut.
class Stream {
public:
    Stream(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Stream() { iconv_close(cd); }
    bool isOpen() const { return cd != iconv_t(-1); }

    // Converts `input`, after what an earlier call left of a cut-off
    // character, appending to `output`; each iconv call gets the next output
    // room of the list.
    void convert(const std::string& input, std::string& output)
    {
        static constexpr std::size_t outputRooms[] = {65521, 7, 4099, 4, 32771, 13, 1021};
        pending += input;
        char* in = pending.data();
        std::size_t inLeft = pending.size();
        while (inLeft > 0) {
            char buffer[65536];
            char* out = buffer;
            std::size_t outLeft = outputRooms[calls++ % std::size(outputRooms)];
            const std::size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
            output.append(buffer, std::size_t(out - buffer));
            if (result != std::size_t(-1) || errno == EINVAL)
                break;  // all converted, or a character cut off that the next piece completes
            ASSERT_EQ(errno, E2BIG) << std::strerror(errno);
        }
        pending.erase(0, pending.size() - inLeft);
    }
    std::size_t leftOver() const { return pending.size(); }

private:
    iconv_t cd;
    std::string pending;
    std::size_t calls = 0;
};

void roundTrip(const char* through, std::uint64_t total, const std::string& alphabet)
{
    Stream decoder(through, "MAZOVIA"), encoder("MAZOVIA", through);
    ASSERT_TRUE(decoder.isOpen() && encoder.isOpen());
    const std::size_t inputPieces[] = {1, 4093, 3, 65537, 2, 999983, 17, 5};
    std::mt19937 random(20241229);
    std::mt19937 again = random;
    std::uint64_t written = 0, checked = 0;
    std::string decoded, encoded;
    for (std::size_t piece = 0; written < total; ++piece) {
        std::string codes(std::min<std::uint64_t>(inputPieces[piece % std::size(inputPieces)], total - written), '\0');
        for (char& code : codes)
            code = alphabet[random() % alphabet.size()];
        written += codes.size();
        decoder.convert(codes, decoded);
        encoder.convert(decoded, encoded);
        decoded.clear();
        for (char code : encoded) {
            if (code != alphabet[again() % alphabet.size()])
                FAIL() << "code " << checked << " came back wrong";
            ++checked;
        }
        encoded.clear();
    }
    EXPECT_EQ(checked, total);
    EXPECT_EQ(decoder.leftOver(), 0u);
    EXPECT_EQ(encoder.leftOver(), 0u);
}

TEST(Stream, HundredMegabytesThroughUtf8InAwkwardPieces) { roundTrip("UTF-8", 100'000'000, allCodes()); }

// The same through IBM852, another module, with the letters both hold.
TEST(Stream, ThroughAnotherModuleInAwkwardPieces)
{
    roundTrip("IBM852", 5'000'000, "Za\xA7\xA2\x92\x8D g\x91\x9E\x86 ja\xA6\xA4 \x8F\x90\x9C\xA5\xA3\x98\xA0\xA1\x95\r\n");
}

// Into a charset where most characters become several or none (ASCII with
// transliteration), converting in pieces must give what one call gives.
TEST(Stream, InPiecesAsInOneGoWhenCharactersChangeLength)
{
    std::mt19937 random(7);
    std::string codes(1'000'000, '\0');
    for (char& code : codes)
        code = char(random());
    const Conversion whole = convert("ASCII//TRANSLIT", "MAZOVIA", codes);
    ASSERT_EQ(whole.error, 0);
    Stream stream("ASCII//TRANSLIT", "MAZOVIA");
    ASSERT_TRUE(stream.isOpen());
    std::string pieces;
    for (std::size_t at = 0; at < codes.size(); at += 4093)
        stream.convert(codes.substr(at, 4093), pieces);
    EXPECT_EQ(stream.leftOver(), 0u);
    EXPECT_TRUE(pieces == whole.output) << pieces.size() << " bytes in pieces, " << whole.output.size() << " in one go";
}

}  // namespace
