// A step of glibc's iconv between a single-byte character set and glibc's
// internal UCS-4 (INTERNAL), in the shape of glibc's own single-byte modules:
// this file holds the rounds, the chaining to the next step and the error
// handling; a character set gives its name and its two lookups (see
// SingleByteStep), and defines the module's entry points with them.
//
// Errors behave as in glibc's own single-byte modules: a character with no
// code stops the conversion with EILSEQ, unless //TRANSLIT finds a
// replacement in the locale or //IGNORE skips it (counted as irreversible,
// and still reported as EILSEQ at the end, as glibc does). A conversion call
// returns only the statuses that iconv(3) knows: anything else makes glibc
// abort the program.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <gconv.h>

// The module's entry points, which glibc looks up by these names.
extern "C" {
int gconv_init(__gconv_step* step);
int gconv(__gconv_step* step, __gconv_step_data* data, const unsigned char** input, const unsigned char* inputEnd,
          unsigned char** outputStart, std::size_t* irreversible, int doFlush, int consumeIncomplete);
}

// glibc's transliteration through the locale's tables, which its own modules
// call from their error path. It is not in <gconv.h>; this is its signature
// since glibc 2.32.
extern "C" int __gconv_transliterate(__gconv_step* step, __gconv_step_data* data, const unsigned char* inputStart,
                                     const unsigned char** input, const unsigned char* inputEnd,
                                     unsigned char** output, std::size_t* irreversible);

namespace gconv_module {

// How a step reaches the next step's conversion function. glibc keeps the
// functions of a step that it loaded from a module mangled (its private
// PTR_MANGLE: an exclusive or with the process's pointer guard, then a
// rotation to the left, by 17 bits on x86-64, 9 on i386, none elsewhere), and
// those of its built-in steps (UTF-8, UCS-2, ...) plain; it offers no way to
// undo the mangling. This step was loaded the same way as any other, so its
// own __fct is the mangled form of its own `gconv`: the two together give the
// guard, and the guard the next step's function. That relies on nothing but
// the fields of <gconv.h> and the form of the mangling; when the step is set
// up, the rotation is found by undoing its own __init_fct too, and where no
// rotation gives back both of its functions, the step is refused, so that
// iconv_open fails (EINVAL) rather than a conversion. Nothing is locked or
// looked up per call: the same holds for a step found through glibc's
// module cache and for one found through gconv-modules files, which glibc
// shares between threads.
class Mangling {
public:
    static constexpr int width = sizeof(std::uintptr_t) * CHAR_BIT;

    // The rotation, found from this module's own step; -1 where glibc's
    // mangling is not of the form above.
    static int rotation(const __gconv_step* ownStep)
    {
        const std::uintptr_t mangledConvert = address(ownStep->__fct), mangledInit = address(ownStep->__init_fct);
        for (int bits = 0; bits < width; ++bits) {
            const std::uintptr_t guard = rotateRight(mangledConvert, bits) ^ address(&::gconv);
            if ((rotateRight(mangledInit, bits) ^ guard) == address(&::gconv_init))
                return bits;
        }
        return -1;
    }

    // The function of the step after `ownStep`, given the rotation.
    static __gconv_fct next(const __gconv_step* ownStep, int rotation)
    {
        const __gconv_step* const next = ownStep + 1;
        if (!next->__shlib_handle)
            return next->__fct;
        const std::uintptr_t guard = rotateRight(address(ownStep->__fct), rotation) ^ address(&::gconv);
        return reinterpret_cast<__gconv_fct>(rotateRight(address(next->__fct), rotation) ^ guard);
    }

private:
    template <class Function>
    static std::uintptr_t address(Function function)
    {
        return reinterpret_cast<std::uintptr_t>(function);
    }

    static std::uintptr_t rotateRight(std::uintptr_t value, int bits)
    {
        return bits == 0 ? value : value >> bits | value << (width - bits);
    }
};

// The step of a character set `Charset`, which gives
//     static constexpr char name[];                      // as glibc spells it: "NAME//"
//     static std::uint32_t toUcs4(unsigned char code);   // every code has a character
//     static int fromUcs4(std::uint32_t character);      // its code, or -1 for none
template <class Charset>
class SingleByteStep {
public:
    static int init(__gconv_step* step)
    {
        step->__data = nullptr;
        const int rotation = Mangling::rotation(step);
        if (rotation < 0)
            return __GCONV_NOCONV;
        if (std::strcmp(step->__from_name, Charset::name) == 0) {
            step->__data = const_cast<Setting*>(&settings.of[decode][rotation]);
            step->__min_needed_from = step->__max_needed_from = 1;
            step->__min_needed_to = step->__max_needed_to = 4;
        } else if (std::strcmp(step->__to_name, Charset::name) == 0) {
            step->__data = const_cast<Setting*>(&settings.of[encode][rotation]);
            step->__min_needed_from = step->__max_needed_from = 4;
            step->__min_needed_to = step->__max_needed_to = 1;
        } else {
            return __GCONV_NOCONV;
        }
        step->__stateful = 0;
        return __GCONV_OK;
    }

    // Converts what fits into this step's buffer and passes it on to the next
    // step, round after round, until the input is used up or a step stops.
    static int convert(__gconv_step* step, __gconv_step_data* data, const unsigned char** input,
                       const unsigned char* inputEnd, unsigned char** outputStart, std::size_t* irreversible,
                       int doFlush, int consumeIncomplete)
    {
        const Setting* const setting = static_cast<const Setting*>(step->__data);
        if (!setting)
            return __GCONV_ILLEGAL_DESCRIPTOR;  // refused by init, which glibc does not always hear
        const bool isLast = data->__flags & __GCONV_IS_LAST;
        if (doFlush) {
            // Stateless: nothing to write, only the steps after this one to flush.
            std::memset(data->__statep, 0, sizeof *data->__statep);
            return isLast ? __GCONV_OK
                          : Mangling::next(step, setting->rotation)(step + 1, data + 1, nullptr, nullptr, nullptr,
                                                                    irreversible, doFlush, consumeIncomplete);
        }

        unsigned char* out = outputStart ? *outputStart : data->__outbuf;
        for (;;) {
            unsigned char* const roundOutput = out;
            const unsigned char* const outputEnd = roundEnd(step, data, out);
            int status = setting->direction == decode
                             ? decodeRound(input, inputEnd, &out, outputEnd)
                             : encodeRound(step, data, input, inputEnd, &out, outputEnd, irreversible);

            if (outputStart) {  // a call back from glibc's error handling: no chain
                *outputStart = out;
                return status;
            }
            ++data->__invocation_counter;
            if (isLast) {
                data->__outbuf = out;
                return status;
            }

            if (out > roundOutput) {
                const unsigned char* taken = roundOutput;
                const int nextStatus = Mangling::next(step, setting->rotation)(step + 1, data + 1, &taken, out, nullptr,
                                                                               irreversible, 0, consumeIncomplete);
                if (nextStatus != __GCONV_EMPTY_INPUT) {
                    if (taken != out) {
                        // The next step stopped early: give back the input of what it did
                        // not take. Only decoding has a next step (the character set is
                        // always the end of a chain), and there each byte made four.
                        *input -= (out - taken) / 4;
                        if (taken == roundOutput)
                            --data->__invocation_counter;
                    }
                    status = nextStatus;
                } else if (status == __GCONV_FULL_OUTPUT) {
                    status = __GCONV_OK;  // all passed on: room for another round
                }
            }
            if (status != __GCONV_OK)
                return status;
            out = data->__outbuf;
        }
    }

private:
    // What a step's __data points to: the direction it converts in and the
    // rotation of glibc's mangling, one constant for each.
    enum Direction { decode, encode };
    struct Setting {
        Direction direction;
        int rotation;
    };
    struct Settings {
        Setting of[2][Mangling::width];
    };
    static constexpr Settings makeSettings()
    {
        Settings settings{};
        for (const Direction direction : {decode, encode})
            for (int rotation = 0; rotation < Mangling::width; ++rotation)
                settings.of[direction][rotation] = {direction, rotation};
        return settings;
    }
    static constexpr Settings settings = makeSettings();

    // Codes to UCS-4: every code has a character, so only the room for the
    // output stops it.
    static int decodeRound(const unsigned char** input, const unsigned char* inputEnd, unsigned char** output,
                           const unsigned char* outputEnd)
    {
        const unsigned char* in = *input;
        unsigned char* out = *output;
        std::size_t count = std::size_t(inputEnd - in);
        int status = __GCONV_EMPTY_INPUT;
        if (count > std::size_t(outputEnd - out) / 4) {
            count = std::size_t(outputEnd - out) / 4;
            status = __GCONV_FULL_OUTPUT;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t character = Charset::toUcs4(in[i]);
            std::memcpy(out + 4 * i, &character, 4);
        }
        *input = in + count;
        *output = out + 4 * count;
        return status;
    }

    // UCS-4 to codes. `irreversible` is null when glibc's transliteration
    // calls back with a replacement to try: then a character with no code
    // simply fails.
    static int encodeRound(__gconv_step* step, __gconv_step_data* data, const unsigned char** input,
                           const unsigned char* inputEnd, unsigned char** output, const unsigned char* outputEnd,
                           std::size_t* irreversible)
    {
        const unsigned char* in = *input;
        unsigned char* out = *output;
        int status = __GCONV_EMPTY_INPUT;
        while (in != inputEnd) {
            if (inputEnd - in < 4) {
                status = __GCONV_INCOMPLETE_INPUT;
                break;
            }
            if (out == outputEnd) {
                status = __GCONV_FULL_OUTPUT;
                break;
            }
            std::uint32_t character;
            std::memcpy(&character, in, 4);
            if (const int code = Charset::fromUcs4(character); code >= 0) {
                *out++ = static_cast<unsigned char>(code);
                in += 4;
                continue;
            }
            if (character >> 7 == 0xE0000 >> 7) {
                in += 4;  // a language tag (U+E0000-U+E007F): dropped, as glibc's modules do
                continue;
            }

            status = __GCONV_ILLEGAL_INPUT;
            if (!irreversible)
                break;
            if (data->__flags & __GCONV_TRANSLIT) {
                status = __gconv_transliterate(step, data, *input, &in, inputEnd, &out, irreversible);
                if (status == __GCONV_OK)
                    continue;
                if (status != __GCONV_ILLEGAL_INPUT)
                    break;  // no room, or the input ends inside a replacement's source
            }
            if (!(data->__flags & __GCONV_IGNORE_ERRORS))
                break;
            ++*irreversible;
            in += 4;  // skipped; the status stays EILSEQ, so that iconv -c exits as iconv does
        }
        *input = in;
        *output = out;
        return status;
    }

    // Where this round's output should end. When the next step is the last,
    // it takes no more characters than its room allows (each writes at least
    // its minimum), and whatever this step converts past that is given back
    // undone: near the end of the caller's buffer, convert only what can be
    // taken (one character at least, which the next step may yet drop). A
    // next step that skips what it cannot write (//IGNORE) takes an unknown
    // number, so it gets the whole buffer, and runs out of room before this
    // step runs out of input.
    static unsigned char* roundEnd(const __gconv_step* step, const __gconv_step_data* data, unsigned char* out)
    {
        if ((data->__flags & (__GCONV_IS_LAST | __GCONV_IGNORE_ERRORS)) || !(data[1].__flags & __GCONV_IS_LAST))
            return data->__outbufend;
        const std::size_t nextRoom = std::size_t(data[1].__outbufend - data[1].__outbuf);
        const std::size_t takes =
            std::max<std::size_t>(1, nextRoom / std::size_t(std::max(1, step[1].__min_needed_to)));
        const std::size_t room = std::size_t(data->__outbufend - out) / 4;
        return takes < room ? out + 4 * takes : data->__outbufend;
    }
};

}  // namespace gconv_module
