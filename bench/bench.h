// What every benchmark of `make bench` shares: one way of reporting a figure
// beside its budget, and the exit code that says whether all were met.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

// Figures beside their budgets, a line each; a figure over its budget says
// so and makes the benchmark exit 1.
class Budgets {
public:
    // A figure that must not exceed `budget`.
    void atMost(const std::string& figure, double value, double budget, const char* unit = "")
    {
        report(figure, value, budget, unit, value <= budget, "at most");
    }
    // A figure that must reach `budget`.
    void atLeast(const std::string& figure, double value, double budget, const char* unit = "")
    {
        report(figure, value, budget, unit, value >= budget, "at least");
    }
    int exitCode() const { return missed_ ? 1 : 0; }

private:
    void report(const std::string& figure, double value, double budget, const char* unit, bool met, const char* rule)
    {
        std::printf("  %-44s %10.6g%s  budget %s %g%s  %s\n", figure.c_str(), value, unit, rule, budget, unit,
                    met ? "ok" : "MISSED");
        missed_ |= !met;
    }

    bool missed_ = false;
};

}  // namespace bench
