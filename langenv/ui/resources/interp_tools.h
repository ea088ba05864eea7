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

// The object navigator's toolbars: the search bar's find buttons (its horizontal toolbar, after
// the path list and the search field) and the outline's commands down its left edge. The
// commands are the outliner's own, counted from the navigator's first menu command 25600.
inline constexpr deuiw_tool kDeuowFindTools[2] = {
    {25623, "Find Next", "deuofn"}, {25624, "Find Previous", "deuofp"},
};
inline constexpr deuiw_tool kDeuowOutlineTools[6] = {
    {25615, "Create", "deuocr"},   {25616, "Delete", "deuode"},    {25617, "Expand", "deuoex"},
    {25618, "Collapse", "deuoco"}, {25619, "Expand All", "deuoea"}, {25620, "Collapse All", "deuoca"},
};
