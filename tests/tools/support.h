// What the converter's and the iconv module's tests share: the 256 codes,
// whole files read and written, and a scratch folder for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tools_test {

namespace fs = std::filesystem;

// Every code of the code page once, in order.
inline std::string allCodes()
{
    std::string codes;
    for (int code = 0; code < 256; ++code)
        codes += char(code);
    return codes;
}

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder of its own in TMPDIR for each test, removed after it.
class ScratchFolder : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "mazovia-test.XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data())) << pattern;
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

}  // namespace tools_test
