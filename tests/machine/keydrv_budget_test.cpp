// The handler lies on the path of every scan code: what each path through
// it costs, in instructions and in bytes of the interrupted program's stack,
// stays within its budget (the figures are counted, not timed).
#include "handler_figures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

namespace machine {

void PrintTo(const HandlerCase& c, std::ostream* out) { *out << c.name; }

namespace {

// "right Alt + L, right Alt held" -> "RightAltLRightAltHeld"
std::string testName(const std::string& words)
{
    std::string name;
    bool wordStart = true;
    for (const char c : words) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += wordStart ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStart = !std::isalnum(static_cast<unsigned char>(c));
    }
    return name;
}

class KeydrvBudget : public testing::TestWithParam<HandlerCase> {};

TEST_P(KeydrvBudget, HandlerStaysWithinItsInstructionsAndStack)
{
    std::string failure;
    const std::optional<HandlerFigures> figures = measureHandler(GetParam(), &failure);
    ASSERT_TRUE(figures) << failure;
    EXPECT_LE(figures->instructions, handlerBudgets[GetParam().path].instructions)
        << handlerBudgets[GetParam().path].path;
    EXPECT_LE(figures->stackBytes, handlerStackBudget);
}

INSTANTIATE_TEST_SUITE_P(Paths, KeydrvBudget, testing::ValuesIn(handlerCases),
                         [](const testing::TestParamInfo<HandlerCase>& info) {
                             return testName(std::string(handlerBudgets[info.param.path].path) + " " + info.param.name);
                         });

}  // namespace
}  // namespace machine
