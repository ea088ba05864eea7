// The interpreter window's toolbar: its buttons' commands, tool tips and icon names, shared by
// the build-time program that lays the window out and the window that draws the icons.
#pragma once

#include <cstdint>

struct deuiw_tool {
    uint16_t command;
    const char *tip;
    const char *icon;
};

inline constexpr deuiw_tool kDeuiwTools[6] = {
    {24625, "Go", "deuigo"},          {24626, "Reset", "deuirs"},     {24693, "Hide", "deuihd"},
    {24694, "Step Into", "deuisi"},   {24695, "Step Over", "deuiso"}, {24696, "Step Out", "deuisu"},
};
