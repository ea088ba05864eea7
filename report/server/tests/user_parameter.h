// A user parameter's column for a report definition in its text form, made from the demo's
// system parameter DECIMAL (`definition` is the demo's text): its id, name, data type,
// width and default value (a quoted text "<<\"...\">>" or NULLP) set.
#pragma once

#include <gtest/gtest.h>

#include <string>

inline std::string user_parameter(const std::string &definition, int id, const std::string &name,
                                  const std::string &data_type, const std::string &width, const std::string &value)
{
    const size_t at = definition.find("DEFINE  GUQ2_COLUMN\nBEGIN\n   ITEMID           = 93\n");
    EXPECT_NE(at, std::string::npos);
    std::string column = definition.substr(at, definition.find("END\n", at) + 4 - at) + "\n";
    auto set = [&](const std::string &field, const std::string &text) {
        const size_t eq = column.find("= ", column.find("   " + field + " ")) + 2;
        column.replace(eq, column.find('\n', eq) - eq, text);
    };
    set("ITEMID", std::to_string(id));
    set("NAME", "<<\"" + name + "\">>");
    set("SOURCE", "3");
    set("DATA_TYPE", data_type);
    set("WIDTH", width);
    set("NULL_VALUE", value);
    return column;
}
