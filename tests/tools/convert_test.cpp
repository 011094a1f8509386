/*
 * Tests the Mazovia decoder and encoder through two drivers that cut each file into pieces, call
 * the converter on each piece and join the output. One converter object, passed by value, serves
 * all files of a call, so state leaks between files would show; startFile() opens each file and a
 * call flagged as end of file closes it. The fixture wraps the drivers with defaults and runs each
 * test with both scans. Short inputs are compared with tables at many chunk sizes, long
 * pseudo-random ones with models that convert a byte at a time.
 */
#include "tools/mazovia/convert.h"
#include "tools/charset/utf8.h"
#include "per_byte_codec.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace {

using namespace mazovia;
using tools_test::allCodes;

// Decodes files `chunk` bytes at a time. The end of a file comes with a call
// of its own, as from the program, or for odd chunk sizes with the last piece.
std::string decodeFiles(Decoder decoder, const std::vector<std::string>& files, std::size_t chunk)
{
    std::string text;
    for (const std::string& file : files) {
        decoder.startFile();
        for (std::size_t next = 0;; next += chunk) {
            // For even chunks `next` can pass the end: three bytes in twos give positions 0, 2 and
            // 4, and substr() throws for a start beyond the size.
            const std::string piece = next < file.size() ? file.substr(next, chunk) : "";
            // Five bytes in chunks of 2 take calls of 2, 2 and 1 bytes and an empty one that ends
            // the file; in chunks of 3 they take 3 and 2, the second already flagged. An empty
            // file gets a single empty call either way.
            const bool endOfFile = chunk % 2 ? next + chunk >= file.size() : piece.empty();
            // The room must suffice for an empty piece too. With DOS line ends a CR that closes a
            // piece cannot be written until the next byte is known, so the final call may have
            // output although it gets no input.
            std::string out(Decoder::outputRoom(piece.size()), '\0');
            const char* end =
                decoder.decode(reinterpret_cast<const unsigned char*>(piece.data()), piece.size(), out.data(), endOfFile);
            text.append(out.data(), std::size_t(end - out.data()));
            if (endOfFile)
                break;
        }
    }
    return text;
}

// What a run of the encoder left behind. With a refusal set, `bytes` holds the output of the
// earlier files and of the text before the refused character.
struct Encoded {
    std::string bytes;
    std::optional<Refusal> refusal;
};

// Encodes files the way a reader of limited buffers does: `chunk` bytes at a
// time, each call starting with what the previous one left unconsumed.
Encoded encodeFiles(Encoder encoder, const std::vector<std::string>& files, std::size_t chunk)
{
    Encoded result;
    for (const std::string& file : files) {
        encoder.startFile();
        // The encoder does not keep the bytes of a cut-off character itself; it reports them as
        // unconsumed and the caller must present them again in front of the next piece. `pending`
        // is local to the file, so nothing is carried into the next one.
        std::string pending;
        std::size_t next = 0;
        for (;;) {
            const std::string piece = file.substr(std::min(next, file.size()), chunk);
            next += piece.size();
            // Here the end is always a call without new bytes, whatever the chunk size. Its input
            // is just `pending`, which is how a sequence cut by the end of the file gets judged.
            const bool endOfFile = piece.empty();
            const std::string in = pending + piece;
            std::string out(Encoder::outputRoom(in.size()), '\0');
            const Encoder::Result step =
                encoder.encode(reinterpret_cast<const unsigned char*>(in.data()), in.size(), out.data(), endOfFile);
            // Appended before the refusal is looked at, because a refusing call has still written
            // everything that came before the bad character.
            result.bytes.append(out.data(), std::size_t(step.end - out.data()));
            if (step.refusal) {
                result.refusal = step.refusal;
                return result;
            }
            // The longest UTF-8 character has four bytes, so an incomplete one has at most three.
            EXPECT_LE(in.size() - step.consumed, 3u) << "more left over than a cut-off character";
            if (endOfFile) {
                // At the end no more bytes can complete a sequence, so the encoder must either
                // refuse the rest or consume it, with a replacement if one is set.
                EXPECT_EQ(step.consumed, in.size());
                break;
            }
            pending = in.substr(step.consumed);
        }
    }
    return result;
}

// Buffers of every small size, so that characters of each UTF-8 length are
// cut at each of their bytes somewhere; one of the converters' window, one
// past it; and one larger than any input here.
const std::size_t chunkSizes[] = {1, 2, 3, 4, 5, 7, 16, 17, 64, 1 << 16};

// Every test runs with both scans for runs of ASCII.
class Converters : public testing::TestWithParam<Scan> {
protected:
    Scan scan() const { return GetParam(); }

    // With the default chunk every input here goes through in one call, followed by the empty one
    // that ends the file.
    std::string decode(const std::string& bytes, ControlForm form = ControlForm::controls,
                       LineEnds lineEnds = LineEnds::unchanged, std::size_t chunk = 1 << 16) const
    {
        return decodeFiles(Decoder(form, lineEnds, scan()), {bytes}, chunk);
    }

    // Without a replacement the first character that cannot be written ends the run with a
    // refusal.
    Encoded encode(const std::string& text, std::size_t chunk = 1 << 16,
                   std::optional<std::uint8_t> replacement = std::nullopt,
                   LineEnds lineEnds = LineEnds::unchanged) const
    {
        return encodeFiles(Encoder(replacement, lineEnds, scan()), {text}, chunk);
    }
};

// Becomes the suffix of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
std::string scanName(const testing::TestParamInfo<Scan>& info)
{
    return info.param == Scan::simd ? "simd" : "portable";
}

using Conversion = Converters;
using Encoding = Converters;
using DosLineEnds = Converters;
using LongText = Converters;

TEST_P(Conversion, EveryCodeRoundTripsInBothFormsWhereverTheBufferEnds)
{
    for (ControlForm form : {ControlForm::controls, ControlForm::graphics}) {
        const std::string text = decode(allCodes(), form);
        for (std::size_t chunk : chunkSizes) {
            // The encoder is not told which form the text has: it must take a control code and the
            // PC's symbol for it to the same byte.
            const Encoded back = encode(text, chunk);
            ASSERT_FALSE(back.refusal) << "chunk " << chunk;
            EXPECT_EQ(back.bytes, allCodes()) << "chunk " << chunk;
        }
    }
}

// The conversion loops keep tables of their own, built from the code page's:
// each Polish letter goes both ways through them as the code page has it.
TEST_P(Conversion, PolishLettersHaveTheirMazoviaCodes)
{
    for (const char32_t letter : std::u32string_view(U"ąĄćĆęĘłŁńŃóÓśŚźŹżŻ")) {
        const std::string code(1, char(*fromUnicode(letter)));
        SCOPED_TRACE(utf8(letter));
        EXPECT_EQ(decode(code), utf8(letter));
        EXPECT_EQ(encode(utf8(letter)).bytes, code);
    }
}

TEST_P(Conversion, ControlCodesAreControlsOrThePcSymbols)
{
    std::string codes;
    for (int code = 1; code < 0x20; ++code)
        codes += char(code);
    codes += '\x7F';
    // The string starts at code 01h, so code n is at index n - 1. The first 13h characters are
    // codes 01h to 13h, 14h and 15h are replaced by ¶ and §, and index 15h resumes at code 16h.
    EXPECT_EQ(decode(codes), codes.substr(0, 0x13) + "¶§" + codes.substr(0x15));
    EXPECT_EQ(decode(codes, ControlForm::graphics), "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂");
    // NUL has no symbol: its glyph is blank
    EXPECT_EQ(decode(std::string(1, '\0'), ControlForm::graphics), std::string(1, '\0'));
    // Symbols and real controls may be mixed: ☺, ◙ and ⌂ become 01h, 0Ah and 7Fh, while the tab
    // and the line feed pass through as themselves.
    EXPECT_EQ(encode("☺\t◙\n⌂").bytes, "\x01\t\x0A\n\x7F");
}

TEST_P(Conversion, SectionAndPilcrowSurviveBothWays)
{
    EXPECT_EQ(encode("§ 1. Umowa ¶\n").bytes, "\x15 1. Umowa \x14\n");
    EXPECT_EQ(decode("\x15 1. Umowa \x14\n"), "§ 1. Umowa ¶\n");
    // text decoded before 14h and 15h read as ¶ and § still encodes back
    EXPECT_EQ(encode("\x15\x14").bytes, "\x15\x14");
}

// One input and the refusal it must give. `character` counts for unmappable characters and `bytes`
// for invalid UTF-8; the other of the two is not compared.
struct RefusalCase {
    const char* name;
    std::string text;
    Refusal::Kind kind;
    char32_t character;  // unmappable
    std::string bytes;   // invalid UTF-8
    // Line and column start at 1, and the column counts characters, not bytes: in "łódź ☺€" six
    // characters precede the euro sign, so it is at column 7 though ten bytes come before it...
    Position position;
    std::string writtenBefore;
};

constexpr auto unmappable = Refusal::Kind::unmappable, invalid = Refusal::Kind::invalidUtf8;

// For invalid UTF-8 the refused bytes are the longest beginning of a possible character: E2 82 is
// reported whole, but of E0 80 80 only E0, since no character starts with E0 80. Literals such as
// "\x92\xA2" "d\xA6" are split because a hex escape would take the following d as another digit.
const RefusalCase refusals[] = {
    {"euro sign", "€", unmappable, 0x20AC, "", {1, 1}, ""},
    {"on a later line", "ab\ncd€", unmappable, 0x20AC, "", {2, 3}, "ab\ncd"},
    {"columns count characters", "łódź ☺€", unmappable, 0x20AC, "", {1, 7}, "\x92\xA2" "d\xA6 \x01"},
    {"CR is a character of its line", "a\r\nb\r\n\t€", unmappable, 0x20AC, "", {3, 2}, "a\r\nb\r\n\t"},
    {"outside the BMP", "x\xF0\x9F\x98\x80", unmappable, 0x1F600, "", {1, 2}, "x"},
    {"byte-order mark past the start", "a\xEF\xBB\xBF", unmappable, 0xFEFF, "", {1, 2}, "a"},
    {"byte-order mark then the first character", "\xEF\xBB\xBF€", unmappable, 0x20AC, "", {1, 1}, ""},
    {"lone continuation byte", "ab\x80", invalid, 0, "\x80", {1, 3}, "ab"},
    {"byte never in UTF-8", "\xFF", invalid, 0, "\xFF", {1, 1}, ""},
    {"sequence cut by the next character", "a\xE2\x82z", invalid, 0, "\xE2\x82", {1, 2}, "a"},
    {"sequence cut by the end of the file", "a\n\xE2\x82", invalid, 0, "\xE2\x82", {2, 1}, "a\n"},
    {"byte-order mark cut by the end", "\xEF\xBB", invalid, 0, "\xEF\xBB", {1, 1}, ""},
    {"overlong two-byte form", "\xC0\xAF", invalid, 0, "\xC0", {1, 1}, ""},
    {"overlong three-byte form", "\xE0\x80\x80", invalid, 0, "\xE0", {1, 1}, ""},
    {"surrogate", "\xED\xA0\x80", invalid, 0, "\xED", {1, 1}, ""},
    {"past 10FFFFh", "\xF4\x90\x80\x80", invalid, 0, "\xF4", {1, 1}, ""},
};

TEST_P(Encoding, RefusesWithTheKindAndPositionWhereverTheBufferEnds)
{
    for (const RefusalCase& c : refusals) {
        for (std::size_t chunk : chunkSizes) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            const Encoded result = encode(c.text, chunk);
            ASSERT_TRUE(result.refusal);
            EXPECT_EQ(result.refusal->kind, c.kind);
            if (c.kind == unmappable)
                EXPECT_EQ(result.refusal->character, c.character);
            else
                EXPECT_EQ(result.refusal->bytes, c.bytes);
            EXPECT_EQ(result.refusal->position.line, c.position.line);
            EXPECT_EQ(result.refusal->position.column, c.position.column);
            EXPECT_EQ(result.bytes, c.writtenBefore);
        }
    }
}

TEST_P(Encoding, PositionsStartAgainInEachFile)
{
    const Encoded result = encodeFiles(Encoder({}, LineEnds::unchanged, scan()), {"one\ntwo\n", "ab\ncd\xFF"}, 3);
    ASSERT_TRUE(result.refusal);
    EXPECT_EQ(result.refusal->position, (Position{2, 3}));
    EXPECT_EQ(result.bytes, "one\ntwo\nab\ncd");
}

TEST_P(Encoding, OnlyTheFirstByteOrderMarkOfEachFileIsSkipped)
{
    const std::string mark = "\xEF\xBB\xBF";
    // Chunks of 2 cut each three-byte mark, so it has to be recognised across calls. If
    // startFile() did not make the second file's mark a first character again, it would be refused
    // as unmappable, like the mark past the start in the table above.
    const Encoded result = encodeFiles(Encoder({}, LineEnds::unchanged, scan()), {mark + "a", mark + "b"}, 2);
    EXPECT_FALSE(result.refusal);
    EXPECT_EQ(result.bytes, "ab");
}

TEST_P(Encoding, ReplacementStandsForEachUnmappableCharacterAndEachInvalidSequence)
{
    const struct {
        std::string text, expected;
    } cases[] = {
        {"a€b", "a?b"},
        {"\xF0\x9F\x98\x80!", "?!"},        // one character outside the BMP
        {"\xE2\x82z", "?z"},                // a cut-off sequence is one error
        {"\xC0\xAF", "??"},                 // an invalid lead byte does not swallow what follows
        {"\xED\xA0\x80", "???"},            // neither does a surrogate's
        {"ł\xFF\nż\xE2\x82", "\x92?\n\xA7?"},  // cut by the end of the file
    };
    for (const auto& c : cases)
        for (std::size_t chunk : chunkSizes) {
            // With a replacement no input is refused, and the count of question marks must not
            // depend on where a piece ends.
            const Encoded result = encode(c.text, chunk, std::uint8_t('?'));
            EXPECT_FALSE(result.refusal);
            EXPECT_EQ(result.bytes, c.expected) << c.text << ", chunk " << chunk;
        }
}

TEST_P(Encoding, RefusesC1ControlsThoughTheyShareTheNumbersOfCodes)
{
    // C1 controls share their numbers with Mazovia codes but are not them
    const Encoded c1 = encode("\xC2\x92");
    // C2 92 is U+0092, while the byte 92h is ł in Mazovia. An encoder that let small character
    // numbers through unchanged would turn this control into a letter.
    ASSERT_TRUE(c1.refusal);
    EXPECT_EQ(c1.refusal->character, U'\x92');
}

TEST_P(DosLineEnds, DecodeReadsCrLfAsLfAndDropsTheCtrlZThatEndsTheFile)
{
    // A CR goes only if the very next byte is LF, so "\r\r\n" keeps its first CR. The long case
    // puts its first CR LF at offset 20 and its second at 53, past the first 16 bytes, where runs
    // of ASCII lead up to them.
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r", "a\rb\r"},                  // CR alone stays
        {"a\r\r\n\n", "a\r\n\n"},
        {"\r\n\r\n\r\n", "\n\n\n"},
        {"end\r\n\x1A", "end\n"},
        {"a\x1A" "b\x1A", "a\x1A" "b"},        // only the Ctrl-Z at the very end goes
        {"\x1A\x1A", "\x1A"},
        {"\r\x1A", "\r"},
        {"\x1A\r\n", "\x1A\n"},
        {"\x1A", ""},
        {"", ""},
        {std::string(20, 'x') + "\r\n" + std::string(30, 'y') + "\r\r\x92\r\n\x1A",
         std::string(20, 'x') + "\n" + std::string(30, 'y') + "\r\rł\n"},
    };
    for (const auto& c : cases)
        for (std::size_t chunk : chunkSizes) {
            // PrintToString escapes the control codes, which would otherwise garble the trace.
            SCOPED_TRACE(testing::PrintToString(c.bytes) + ", chunk " + std::to_string(chunk));
            EXPECT_EQ(decode(c.bytes, ControlForm::controls, LineEnds::dos, chunk), c.text);
            // Unchanged line ends must give the same text however the input is cut; the check
            // after the loop pins down what that text is.
            EXPECT_EQ(decode(c.bytes, ControlForm::controls, LineEnds::unchanged, chunk), decode(c.bytes));
        }
    EXPECT_EQ(decode("a\r\n\x1A"), "a\r\n\x1A") << "without DOS line ends the bytes pass as they are";
}

TEST_P(DosLineEnds, EachFileEndsOnItsOwn)
{
    for (std::size_t chunk : chunkSizes) {
        SCOPED_TRACE(chunk);
        // The CR that ends the first file must be written at that end and not pair with the LF
        // that opens the second. Ctrl-Z is dropped at the end of both files that have one, not
        // just of the last.
        EXPECT_EQ(decodeFiles(Decoder(ControlForm::controls, LineEnds::dos, scan()), {"a\r", "\nb\x1A", "c\x1A"}, chunk),
                  "a\r\nbc");
        // The LF that opens the second file gets a CR of its own, although the byte written just
        // before it, by the first file, is a CR.
        const Encoded encoded = encodeFiles(Encoder({}, LineEnds::dos, scan()), {"a\r", "\nb"}, chunk);
        EXPECT_EQ(encoded.bytes, "a\r\r\nb");
    }
}

TEST_P(DosLineEnds, EncodeWritesCrLfForEachLfAndKeepsCrLfAsItIs)
{
    // In "\n\n\r\n\n" the first, second and fourth LF gain a CR and the third keeps the one it
    // has, so five characters become eight bytes.
    const struct {
        std::string text, bytes;
    } cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"\n\n\r\n\n", "\r\n\r\n\r\n\r\n"},
        {"a\rb\r", "a\rb\r"},
        {"a\r\r\n", "a\r\r\n"},
        {"\xEF\xBB\xBF\nż\n", "\r\n\xA7\r\n"},
        {std::string(40, 'x') + "\n" + std::string(15, 'y') + "\r\n§\n", std::string(40, 'x') + "\r\n" +
                                                                            std::string(15, 'y') + "\r\n\x15\r\n"},
    };
    for (const auto& c : cases)
        for (std::size_t chunk : chunkSizes) {
            SCOPED_TRACE(testing::PrintToString(c.text) + ", chunk " + std::to_string(chunk));
            // With chunk 1 a CR and its LF arrive in different calls, so the encoder has to
            // remember across them that the last byte it wrote was a CR.
            const Encoded result = encode(c.text, chunk, std::nullopt, LineEnds::dos);
            EXPECT_FALSE(result.refusal);
            EXPECT_EQ(result.bytes, c.bytes);
        }
}

// Every LF written follows a CR, also one that --replace writes or that the
// PC's symbol for 0Ah (◙) stands for; a CR written just before it, whatever
// it came from (CR, ♪, --replace), is the one.
TEST_P(DosLineEnds, EveryLineFeedWrittenFollowsACr)
{
    // The rule looks at the bytes written, not at the characters read. In "a\r€b\xFF" the euro
    // sign becomes an LF behind the CR already there and gets no other, while the LF for FFh
    // follows b and does. In "€\n€" the first replacement is itself the CR of the LF.
    const struct {
        std::string text;
        std::optional<std::uint8_t> replacement;
        std::string bytes;
    } cases[] = {
        {"a€b€", '\n', "a\r\nb\r\n"},
        {"a\r€b\xFF", '\n', "a\r\nb\r\n"},  // after a CR, and for bytes that are not UTF-8
        {"€\n€", '\r', "\r\n\r"},
        {"a\u25D9b", std::nullopt, "a\r\nb"},
        {"\u266A\u25D9\u266A\n", std::nullopt, "\r\n\r\n"},  // CR LF as the PC shows them
        {std::string(20, 'x') + "\u25D9\u25D9" + std::string(20, 'y'), std::nullopt,
         std::string(20, 'x') + "\r\n\r\n" + std::string(20, 'y')},
    };
    for (const auto& c : cases)
        for (std::size_t chunk : chunkSizes) {
            SCOPED_TRACE(testing::PrintToString(c.text) + ", chunk " + std::to_string(chunk));
            const Encoded result = encode(c.text, chunk, c.replacement, LineEnds::dos);
            EXPECT_FALSE(result.refusal);
            EXPECT_EQ(result.bytes, c.bytes);
        }
    // the CR is not a character of the text: a refusal after it on the line counts without it
    const Encoded refused = encode("a\u25D9b\u20AC", 1 << 16, std::nullopt, LineEnds::dos);
    ASSERT_TRUE(refused.refusal);
    EXPECT_EQ(refused.refusal->position, (Position{1, 4}));
}

TEST_P(DosLineEnds, RefusalPositionsCountTheCharactersOfTheText)
{
    for (std::size_t chunk : chunkSizes) {
        SCOPED_TRACE(chunk);
        const Encoded result = encode("ab\ncd\r\nłódź\n\n\tx€", chunk, std::nullopt, LineEnds::dos);
        ASSERT_TRUE(result.refusal);
        EXPECT_EQ(result.refusal->position, (Position{5, 3}));
        EXPECT_EQ(result.bytes, "ab\r\ncd\r\n\x92\xA2" "d\xA6\r\n\r\n\tx");
    }
}

// Long texts whose runs of ASCII start and end at every place in the
// converters' windows and buffers, against a model that converts byte by
// byte.
std::string randomMazovia(std::uint32_t seed, std::size_t size)
{
    // A xorshift generator, so a seed gives the same text on each run. The seed must not be 0: the
    // state would stay 0, each run would have length 0 and the loop below would never end.
    std::uint32_t state = seed;
    auto next = [&] { return state ^= state << 13, state ^= state >> 17, state ^= state << 5; };
    const char specials[] = {'\r', '\n', '\x1A', '\x14', '\x15', '\x00'};
    std::string bytes;
    // Each round adds up to 39 printable ASCII characters and up to three others, about two thirds
    // of them codes from 80h up. `size` is therefore a minimum, which the result can pass by as
    // much as 41 bytes.
    while (bytes.size() < size) {
        for (std::uint32_t run = next() % 40; run > 0; --run)
            bytes += char(' ' + next() % 95);
        for (std::uint32_t run = next() % 4; run > 0; --run)
            bytes += next() % 3 ? char(0x80 + next() % 128) : specials[next() % sizeof specials];
    }
    return bytes;
}

std::string modelDecode(std::string bytes, LineEnds lineEnds)
{
    if (lineEnds == LineEnds::dos) {
        if (!bytes.empty() && bytes.back() == '\x1A')
            bytes.pop_back();
        std::string lines;
        // Looks ahead by one byte, so a CR at the very end stays.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
                lines += bytes[i];
        bytes = lines;
    }
    // Four bytes is the longest UTF-8 character, so this is room enough for any text; the resize
    // below cuts it to what was written.
    std::string text(4 * bytes.size(), '\0');
    const char* end = PerByteDecoder().decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                              text.data());
    text.resize(std::size_t(end - text.data()));
    return text;
}

// The whole text through the byte-at-a-time model, which stops at what it
// cannot write.
std::string modelEncode(const std::string& text)
{
    // A character takes at least one byte of UTF-8 and gives one byte of Mazovia, so the output
    // cannot outgrow the text.
    std::string bytes(text.size(), '\0');
    const auto [consumed, end] =
        PerByteEncoder().encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), bytes.data(), true);
    // Since the model stops without a message, a count short of the whole text is the sign that it
    // met something it cannot write.
    EXPECT_EQ(consumed, text.size());
    bytes.resize(std::size_t(end - bytes.data()));
    return bytes;
}

std::string modelCrLf(const std::string& bytes)
{
    std::string lines;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Works on the Mazovia bytes, before any CR is added. Of "\n\n" both get one, as the
        // second follows an LF; "\r\n" stays as it is.
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            lines += '\r';
        lines += bytes[i];
    }
    return lines;
}

// One byte at a time, around one window of 16, just past two windows, many windows to a buffer,
// and everything in one call.
const std::size_t longChunkSizes[] = {1, 15, 16, 17, 33, 1000, 1 << 16};

TEST_P(LongText, BothWaysAgreeWithTheByteByByteModel)
{
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const std::string bytes = randomMazovia(seed, 5000);
        const std::string text = modelDecode(bytes, LineEnds::unchanged);
        for (std::size_t chunk : longChunkSizes) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", chunk " + std::to_string(chunk));
            // Comparing inside EXPECT_TRUE keeps a failure from printing both texts of thousands
            // of bytes; the trace names the seed and chunk to repeat.
            EXPECT_TRUE(decode(bytes, ControlForm::controls, LineEnds::unchanged, chunk) == text);
            EXPECT_TRUE(decode(bytes, ControlForm::controls, LineEnds::dos, chunk) ==
                        modelDecode(bytes, LineEnds::dos));
            const Encoded back = encode(text, chunk);
            EXPECT_FALSE(back.refusal);
            EXPECT_TRUE(back.bytes == bytes);
            // The round trip alone would miss an error that decoder and encoder share, so each
            // direction is also held against its model.
            EXPECT_TRUE(back.bytes == modelEncode(text));
            const Encoded crlf = encode(text, chunk, std::nullopt, LineEnds::dos);
            EXPECT_FALSE(crlf.refusal);
            EXPECT_TRUE(crlf.bytes == modelCrLf(bytes));
        }
    }
}

TEST_P(LongText, RefusalPositionIsExactAnywhere)
{
    const std::string text = modelDecode(randomMazovia(7, 3000), LineEnds::unchanged);
    // The expected position of the character at `at`, counted independently of the encoder. It has
    // to advance for each character, also for those where no refusal is tried.
    std::uint64_t line = 1, column = 1;
    // `at` may equal the size: a std::string yields a NUL there, which is no continuation byte, so
    // the end of the text is a valid place too.
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if ((text[at] & 0xC0) == 0x80)
            continue;  // inside a character
        // three bytes, two, and a C1 control that shares its number with a code
        const char* const refused[] = {"€", "ő", "\xC2\x85"};
        // Trying every seventh offset limits the number of conversions. As 7 and 3 share no
        // factor, the offsets tried still go through all three refused characters.
        if (at % 7 == 0)
            for (LineEnds lineEnds : {LineEnds::unchanged, LineEnds::dos}) {
                const std::string before = text.substr(0, at);
                const Encoded result =
                    encode(before + refused[at % 3] + text.substr(at), 1000, std::nullopt, lineEnds);
                ASSERT_TRUE(result.refusal) << at;
                ASSERT_EQ(result.refusal->position, (Position{line, column})) << at;
                // The output up to the refusal must be just what the text before it gives alone,
                // so nothing of the refused character or of what follows it may have been written.
                const Encoded written = encode(before, 1000, std::nullopt, lineEnds);
                ASSERT_TRUE(result.bytes == written.bytes) << at;
            }
        // An LF is the last character of its own line, and only the character after it is at
        // column 1. A CR counts as an ordinary character.
        if (text[at] == '\n')
            ++line, column = 1;
        else
            ++column;
    }
}

// The four suite names are aliases of one fixture, but GoogleTest instantiates by suite name: a
// new alias needs a line of its own here, or its tests do not run with either scan.
INSTANTIATE_TEST_SUITE_P(Scans, Conversion, testing::Values(Scan::simd, Scan::portable), scanName);
INSTANTIATE_TEST_SUITE_P(Scans, Encoding, testing::Values(Scan::simd, Scan::portable), scanName);
INSTANTIATE_TEST_SUITE_P(Scans, DosLineEnds, testing::Values(Scan::simd, Scan::portable), scanName);
INSTANTIATE_TEST_SUITE_P(Scans, LongText, testing::Values(Scan::simd, Scan::portable), scanName);

}  // namespace
