// The two DOS programs: KEYDRV.COM's resident handler on the test PC,
// instructions and stack bytes per case and the worst of each path, beside
// their budgets (which the machine tests hold it to as well), and the size
// of each file beside the budget its linker script enforces.

#include "bench.h"

#include "tests/machine/handler_figures.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

using namespace machine;

int main()
{
    std::printf("KEYDRV.COM resident handler on the test PC\n\n");
    std::printf("  %-20s %-34s %12s %12s\n", "path", "case", "instructions", "stack bytes");
    long worst[handlerPaths] = {};
    long stack = 0;
    for (const HandlerCase& c : handlerCases) {
        std::string failure;
        const std::optional<HandlerFigures> figures = measureHandler(c, &failure);
        if (!figures) {
            std::fprintf(stderr, "%s: %s\n", c.name, failure.c_str());
            return 1;
        }
        std::printf("  %-20s %-34s %12ld %12ld\n", handlerBudgets[c.path].path, c.name, figures->instructions,
                    figures->stackBytes);
        worst[c.path] = std::max(worst[c.path], figures->instructions);
        stack = std::max(stack, figures->stackBytes);
    }

    std::printf("\n  worst case\n");
    bench::Budgets budgets;
    for (int path = 0; path < handlerPaths; ++path)
        budgets.atMost(std::string(handlerBudgets[path].path) + ", instructions", double(worst[path]),
                       double(handlerBudgets[path].instructions));
    budgets.atMost("stack bytes", double(stack), double(handlerStackBudget));
    for (const auto& [name, com, elf] : {std::tuple("KEYDRV.COM", KEYDRV_COM, KEYDRV_ELF),
                                         std::tuple("FONTLOAD.COM", FONTLOAD_COM, FONTLOAD_ELF)})
        budgets.atMost(std::string(name) + " bytes", double(readFile(com).size()),
                       double(readSymbols(elf).at("__size_budget")));
    return budgets.exitCode();
}
