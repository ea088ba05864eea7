// The generated source both compilers take: 10,000 lines of procedures (ten lines each:
// parameters, a local with its value, IF and ELSE, assignments), cut into five units of 200
// procedures and a body that calls every tenth, since neither compiler's tree holds 10,000
// such lines in one unit. Each compiler wraps a unit in its own form.
#pragma once

#include <string>

namespace compile_bench {

constexpr int kUnits = 5;
constexpr int kProcedures = 200;   // per unit

inline std::string declarations(int unit)
{
    std::string out;
    for (int n = unit * kProcedures; n < (unit + 1) * kProcedures; ++n) {
        out += "  PROCEDURE p" + std::to_string(n) + " (a IN NUMBER, b IN OUT NUMBER) IS\n";
        out += "    x NUMBER := a;\n";
        out += "  BEGIN\n";
        out += "    IF x > " + std::to_string(n % 11) + " THEN\n";
        out += "      b := b + x;\n";
        out += "    ELSE\n";
        out += "      b := b - 1;\n";
        out += "    END IF;\n";
        out += "    b := b + 1;\n";
        out += "  END;\n";
    }
    return out;
}

inline std::string body(int unit)
{
    std::string out = "  t := 0;\n";
    for (int n = unit * kProcedures; n < (unit + 1) * kProcedures; n += 10)
        out += "  p" + std::to_string(n) + "(" + std::to_string(n) + ", t);\n";
    return out;
}

} // namespace compile_bench
