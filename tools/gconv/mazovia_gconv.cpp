// MAZOVIA for glibc's iconv: a gconv module that converts between Mazovia
// bytes and glibc's internal UCS-4 (INTERNAL), so that iconv(1), iconv(3) and
// everything built on them read and write the code page. The mapping is the
// one table of tools/charset, decoded as `mazovia decode` does by default and
// encoded as `mazovia encode` does.

#include "tools/charset/charset.h"
#include "tools/gconv/single_byte_step.h"

namespace {

// Each code's character, as `mazovia decode` reads it by default.
struct DecodeTable {
    std::uint32_t characterOf[256];
};

constexpr DecodeTable makeDecodeTable()
{
    DecodeTable table{};
    for (int code = 0; code < 256; ++code)
        table.characterOf[code] = mazovia::toUnicode(std::uint8_t(code), mazovia::ControlForm::controls);
    return table;
}

constexpr DecodeTable decodeTable = makeDecodeTable();

struct Mazovia {
    static constexpr char name[] = "MAZOVIA//";

    static std::uint32_t toUcs4(unsigned char code) { return decodeTable.characterOf[code]; }

    static int fromUcs4(std::uint32_t character)
    {
        const std::optional<std::uint8_t> code = mazovia::fromUnicode(character);
        return code ? *code : -1;
    }
};

using Step = gconv_module::SingleByteStep<Mazovia>;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int gconv_init(__gconv_step* step) { return Step::init(step); }

__attribute__((visibility("default"))) int gconv(__gconv_step* step, __gconv_step_data* data,
                                                 const unsigned char** input, const unsigned char* inputEnd,
                                                 unsigned char** outputStart, std::size_t* irreversible,
                                                 int doFlush, int consumeIncomplete)
{
    return Step::convert(step, data, input, inputEnd, outputStart, irreversible, doFlush, consumeIncomplete);
}

}  // extern "C"
