// The data-model editor's tool palette as a person meets it: its cells, one per tool, run down
// the window's left edge below the window's toolbar, 32 pixels square, in the order below. A
// test clicks a tool by name, so that a cell added to the palette moves no test's clicks.
#pragma once

enum class model_tool { select, magnify, query, link, summary, formula, placeholder, cross_product, count };

constexpr int kModelCell = 32;

// The middle of a tool's cell, in the palette's own pixels (add the toolbar's height for the
// window's).
constexpr int model_tool_x() { return kModelCell / 2; }
constexpr int model_tool_y(model_tool tool) { return static_cast<int>(tool) * kModelCell + kModelCell / 2; }
// Where the last cell ends.
constexpr int model_palette_end() { return static_cast<int>(model_tool::count) * kModelCell; }
