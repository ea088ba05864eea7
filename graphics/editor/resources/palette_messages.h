// The tool palette's texts in the library's resource file "vgi": each mode button's label (the
// name of its icon) and help, the attribute buttons' labels and the pop-up palettes' rows and
// titles.
#pragma once

namespace palette_texts {

struct text {
    const char *name, *text;
};

const text kTexts[] = {
    {"vgmiss", "Select objects"},        {"vgmiss_help", "Selects, moves and resizes objects."},
    {"vgmigs", "Select groups"},         {"vgmigs_help", "Selects whole groups."},
    {"vgmisr", "Rotate objects"},        {"vgmigr", "Rotate groups"},
    {"vgmimg", "Magnify"},               {"vgmimg_help", "Zooms in; with Shift, zooms out."},
    {"vgmied", "Reshape"},               {"vgmirt", "Rectangle"},
    {"vgmiln", "Line"},                  {"vgmiel", "Ellipse"},
    {"vgmiar", "Arc"},                   {"vgmipg", "Polygon"},
    {"vgmipl", "Polyline"},              {"vgmior", "Rounded rectangle"},
    {"vgmisq", "Freehand"},              {"vgmitx", "Text"},
    {"vgmisy", "Symbol"},
    {"vgiicp0", "Transparent"},          {"vgiicp1", "Transparent"},
    {"vgiicp2", "Patterns..."},          {"vgiicp3", "Keep open"},
    {"vgiicp4", "Line colour"},          {"vgiicp5", "Fill colour"},
    {"vgiicp6", "Colour"},               {"vgiicp7", "Line colour"},
    {"vgiicp8", "Fill colour"},          {"vgiicp9", "Text colour"},
    {"vgiicp10", "Symbol"},              {"vgiicp11", "Line pattern"},
    {"vgiicp12", "Fill pattern"},        {"vgiicp13", "Symbols"},
};

} // namespace palette_texts
