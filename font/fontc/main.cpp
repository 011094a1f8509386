// fontc: compiles one size of the screen font from its drawing into every
// form the project ships it in: the raw glyph table (which FONTLOAD.COM
// carries, and DOS font tools load as .F16, .F14 or .F08), the sheet that
// shows it, a PSF2 console font and a BDF font. It refuses, naming the glyph
// and row, a drawing that breaks the table, and writes all of its outputs or
// none.
//
//     fontc --height 16 mazovia-8x16.font --raw MAZOVIA.F16 --sheet mazovia-8x16.png
//           --psf mazovia-8x16.psf --bdf mazovia-8x16.bdf

#include "font_source.h"
#include "formats.h"
#include "outputs.h"
#include "sheet.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <unistd.h>

namespace {

const char usage[] =
    "usage: fontc --height ROWS DRAWING.font [--raw FILE] [--sheet FILE.png] [--psf FILE] [--bdf FILE]\n";

// Reads the description, but at most one byte more than a description may
// hold: compileFont refuses a larger source, which is not read through.
bool readSource(const std::string& path, std::string& text)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.resize(fontc::maxDescriptionSize + 1);
    std::size_t size = 0;
    bool readThrough = true;
    while (size < text.size()) {
        const ssize_t done = read(fd, &text[size], text.size() - size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            readThrough = done == 0;
            break;
        }
        size += std::size_t(done);
    }
    const int readError = errno;
    close(fd);
    errno = readError;
    text.resize(size);
    return readThrough;
}

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;  // "--raw" -> its file
    std::string source;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--", 0) == 0 && i + 1 < argc)
            options[word] = argv[++i];
        else if (source.empty() && word.rfind("--", 0) != 0)
            source = word;
        else
            return std::cerr << usage, 2;
    }
    const std::string rows = options["--height"];
    const int height = !rows.empty() && rows.size() <= 2 && rows.find_first_not_of("0123456789") == std::string::npos
                           ? std::stoi(rows)
                           : 0;
    for (const auto& [option, value] : options)
        if (option != "--height" && option != "--raw" && option != "--sheet" && option != "--psf" && option != "--bdf")
            return std::cerr << usage, 2;
    if (source.empty() || height < 1 || height > 32) {
        std::cerr << usage << "ROWS is the height of a glyph, 1 to 32\n";
        return 2;
    }

    std::string text;
    if (!readSource(source, text)) {
        std::cerr << source << ": cannot read: " << std::strerror(errno) << '\n';
        return 1;
    }
    const fontc::CompiledFont font = fontc::compileFont(text, height);
    if (!font.ok()) {
        std::cerr << source << ':';
        if (font.errorLine)
            std::cerr << font.errorLine << ':';
        std::cerr << " error: " << font.error << '\n';
        return 1;
    }

    std::vector<fontc::Output> outputs;
    if (options.count("--raw"))
        outputs.push_back({options["--raw"], std::string(font.table.bytes().begin(), font.table.bytes().end())});
    if (options.count("--sheet")) {
        std::string sheet;
        if (!fontc::encodePng(fontc::renderFontSheet(font.table), sheet)) {
            std::cerr << options["--sheet"] << ": libpng failed to encode the sheet\n";
            return 1;
        }
        outputs.push_back({options["--sheet"], sheet});
    }
    if (options.count("--psf"))
        outputs.push_back({options["--psf"], fontc::psf2Font(font.table)});
    if (options.count("--bdf"))
        outputs.push_back({options["--bdf"], fontc::bdfFont(font.table, MAZOVIA_VERSION)});
    const std::string error = fontc::writeOutputs(outputs);
    if (!error.empty()) {
        std::cerr << error << '\n';
        return 1;
    }
    return 0;
}
