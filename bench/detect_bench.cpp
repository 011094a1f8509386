// How often `mazovia detect` names the encoding of real Polish text rightly,
// beside enca -L polish and uchardet on the same files, for each encoding
// and size, and how fast it reads.
//
//     detect_bench MAZOVIA_PROGRAM
//
// The corpus (tests/tools/detect_corpus.h) goes to a scratch folder in
// TMPDIR, removed when the benchmark ends. Accuracy counts files with 20
// Polish letters or more, and separately those with 3 to 19; speed is MB of
// the 1 MB files per second of processor time, the best of three runs.

#include "bench.h"

#include "tests/tools/detect_corpus.h"

#include <cctype>
#include <map>

namespace {

using corpus::Encoding;
using corpus::Sample;

// The answers of the other detectors in iconv's names.
std::string normalised(std::string answer)
{
    for (char& c : answer)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (answer == "WINDOWS-1250")
        return "CP1250";
    if (answer == "CP852")
        return "IBM852";
    if (answer == "US-ASCII")
        return "ASCII";
    if (answer == "???" || answer == "UNKNOWN" || answer.empty())
        return "unknown";
    return answer;
}

struct Detector {
    const char* name;
    std::vector<std::string> command;
    std::vector<std::string> found;
};

// The command over the files.
std::vector<std::string> over(std::vector<std::string> command, const std::vector<const Sample*>& files)
{
    for (const Sample* sample : files)
        command.push_back(sample->path);
    return command;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: detect_bench MAZOVIA_PROGRAM\n", stderr);
        return 2;
    }
    std::printf("mazovia detect beside enca -L polish and uchardet: real Polish text from fortunes-pl and\n"
                "manpages-pl (prose, technical, notes, tables, capitals) in six encodings (scratch files in %s,\n"
                "removed). Right answers in %% of the files with 20 Polish letters or more:\n\n",
                std::filesystem::temp_directory_path().c_str());
    std::fflush(stdout);
    const corpus::Corpus corpus;
    const std::vector<Sample>& samples = corpus.samples();
    Detector detectors[] = {
        {"mazovia", {argv[1], "detect"}, {}},
        {"enca", {"enca", "-L", "polish", "-i"}, {}},
        {"uchardet", {"uchardet"}, {}},
    };
    for (Detector& detector : detectors)
        detector.found = corpus::answers(detector.command, samples);

    struct Tally {
        int right[3] = {}, files = 0;
    };
    std::map<std::pair<Encoding, std::size_t>, Tally> bySize;
    std::map<Encoding, Tally> many, few;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& sample = samples[i];
        if (sample.polishLetters < 3)
            continue;
        const std::string expected = mazovia::detect::nameOf(sample.encoding);
        std::vector<Tally*> tallies = {&(sample.polishLetters >= 20 ? many : few)[sample.encoding]};
        if (sample.polishLetters >= 20)
            tallies.push_back(&bySize[{sample.encoding, sample.size}]);
        for (Tally* tally : tallies) {
            ++tally->files;
            for (int d = 0; d < 3; ++d)
                tally->right[d] += normalised(detectors[d].found[i]) == normalised(expected);
        }
    }
    auto row = [&](const std::string& label, const Tally& tally) {
        std::printf("  %-22s %6d", label.c_str(), tally.files);
        for (int d = 0; d < 3; ++d)
            std::printf(" %9.1f", tally.files ? 100.0 * tally.right[d] / tally.files : 0.0);
        std::printf("\n");
    };
    std::printf("  %-22s %6s %9s %9s %9s\n", "encoding, size", "files", "mazovia", "enca", "uchardet");
    for (Encoding encoding : corpus::encodings) {
        for (std::size_t size : corpus::sizes) {
            const auto found = bySize.find({encoding, size});
            if (found != bySize.end())
                row(std::string(mazovia::detect::nameOf(encoding)) + ", " + std::to_string(size) + " B", found->second);
        }
        row(std::string(mazovia::detect::nameOf(encoding)) + ", all", many[encoding]);
    }
    std::printf("\n  files with 3-19 Polish letters:\n");
    for (Encoding encoding : corpus::encodings)
        row(mazovia::detect::nameOf(encoding), few[encoding]);

    std::vector<const Sample*> largest;
    double megabytes = 0;
    for (const Sample& sample : samples)
        if (sample.size == corpus::sizes[std::size(corpus::sizes) - 1]) {
            largest.push_back(&sample);
            megabytes += double(std::filesystem::file_size(sample.path)) / 1e6;
        }
    std::printf("\n  speed on the %zu files of 1 MB (%.0f MB), MB/s:", largest.size(), megabytes);
    for (const Detector& detector : detectors)
        std::printf(" %s %.0f%s", detector.name, megabytes / bench::bestRun(3, over(detector.command, largest), true).seconds,
                    &detector == &detectors[2] ? "\n\n" : ",");

    bench::Budgets budgets;
    for (Encoding encoding : corpus::encodings) {
        const Tally& tally = many[encoding];
        budgets.atLeast(std::string(mazovia::detect::nameOf(encoding)) + ", 20 Polish letters or more, right",
                        tally.files ? 100.0 * tally.right[0] / tally.files : 0.0, 99.0, "%");
    }
    return budgets.exitCode();
}
