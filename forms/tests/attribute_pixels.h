// The colour the attribute display tests give their visual attribute HILITE, its pixels
// counted on a screenshot of the form's window, and the start of the forms they run.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/form_code_compiler.h"
#include "forms/module_writer.h"
#include "operator_run.h"

// The attribute's background, a colour nothing else on the window has: red 0, green 128, blue 255.
inline bool highlight(uint32_t pixel)
{
    const int r = int(pixel >> 16), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
    return r < 16 && std::abs(g - 0x80) < 16 && b > 0xF0;
}

// The highlighted pixels of the window inside a rectangle.
inline int highlighted_in(const std::string &window, const std::string &shot, int left, int top, int width,
                          int height)
{
    forms_shell("import -window " + window + " " + shot);
    picture p;
    if (!p.load(shot)) return -1;
    int lit = 0;
    for (int y = top; y < top + height && y < p.height; ++y)
        for (int x = left; x < left + width && x < p.width; ++x) lit += highlight(p.at(x, y)) ? 1 : 0;
    return lit;
}

// The form an attribute display test runs, up to its blocks: the window ROOT_WINDOW of the
// title and size with its canvas MAIN, a colour table of black and the highlight colour, and
// the visual attribute HILITE of the highlight behind black; and its trigger's form code
// compiled for the block (none, the compiler's errors reported, when it does not compile).
struct hilite_form {
    form_code_compiler compiler;
    form_desc desc;
    std::vector<unsigned char> code;

    hilite_form(const std::string &name, const std::string &title, uint32_t width, uint32_t height, const std::string &block,
                const std::string &source)
    {
        if (!compiler.ready()) return;
        compiler.block = block;
        std::string errors;
        code = compiler.compile(source, &errors);
        EXPECT_FALSE(code.empty()) << errors;
        desc.name = name;
        desc.windows = {{"ROOT_WINDOW", title, 0x800 | 0x2000, 0, 0, width, height}};
        desc.canvases = {{"MAIN", 0x2 | 0x4, width, height, 1}};
        desc.colours = {{0, 0, 0}, {0x0000, 0x8080, 0xFFFF}};
        form_visual_attribute_desc hilite;
        hilite.name = "HILITE", hilite.foreground = 0, hilite.background = 1;
        desc.visual_attributes = {hilite};
    }

    // The module written to the file with a form-level trigger of the kind running the code;
    // "" when there is no code or nothing was written.
    std::string write(int32_t kind, const std::string &file)
    {
        if (code.empty()) return {};
        desc.trigger_lists = {{"", "", {{kind, 0x02, "", {}, code}}}};
        desc.binds = compiler.binds;
        return module_writer().form(desc).write(file);
    }
};
