// hasquel_resources FILE: puts the editor's messages and the import and export dialog windows
// into the library's resource file "vgi" (made first when missing), and the editor's menu bar
// into "vgim" in the same folder. The windows are built
// with the toolkit, headless, and saved through the resource manager, so that vgibsh loads
// them by name as the resource manager wrote them.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kolvane.h"
#include "rem.h"
#include "rem_ui.h"
#include "ut_context.h"

#include "palette_messages.h"

namespace {

// One text of the resource file: name is the key it is stored under and text the string itself,
// which ends in a null character because put_string passes no length for it.
struct message {
    const char *name, *text;
};

// main stores these in order, each as its own resource of type "string", and passes over the rest
// once one has failed. The texts of palette_texts::kTexts follow under the same type, so a new
// name here has to differ from the names there as well.
const message kMessages[] = {
    {"ok", "OK"},
    {"cancel", "Cancel"},
    {"db", "Database"},
    {"undo", "Undo"},
    {"redo", "Redo"},
    {"vgianodb", "Type the name of the drawing in the database."},
    {"vgianofl", "Type the name of the file."},
    {"vgiasv", "A drawing of that name is already stored. Replace it?"},
    {"vgiadf", "The file already exists. Replace it?"},
    {"vgiaextn", "The drawing lies beyond the drawing limits and cannot be used."},
    {"vgiaexty", "The drawing lies beyond the drawing limits. Use it anyway?"},
    {"vgiaquit", "Leave the graphics editor?"},
    {"vgiazero", "The value must not be 0."},
    {"vgianonu", "Type a number."},
    {"vgiadaly", "The active layer cannot be deleted."},
    {"vgiadsly", "The only layer cannot be deleted."},
    {"vgianobj", "No object of that name is in the active layer."},
    {"vgiangtv", "The value must not be negative."},
    {"vgiadrbg", "The drawing is larger than the document allows."},
    {"vgiaccsz", "The custom unit must be at least one point."},
    {"vgiassbg", "The size is larger than the drawing."},
    {"vgiahaly", "The active layer cannot be hidden."},
    {"vgianaly", "There is no active layer."},
    {"vgiaalyd", "This view has no active layer. Choose one in the Layers dialog."},
    {"vgianlyn", "Type the name of the layer."},
    {"vgiadply", "A layer of that name exists."},
    {"vgiadlly", "Delete the layer and everything on it?"},
    {"layer", "layer"},
    {"vgcoldlg", "Colour"},
    {"vgiarrbg", "The rounding is too large to be drawn."},
    {"vgialnbg", "The line is too wide to be drawn."},
    {"vgiatsbg", "The spacing is too large."},
    {"vgiaop", "No module of that name is stored."},
    {"vgegimag", "The image file cannot be read."},
};

// Each value picks a case of the switch in dialog(). A value added here without a case there
// leaves the view null, and dialog() then gives up the whole window.
enum kind { LABEL, RADIO, POP, FIELD, BUTTON, CHECK, LIST, DRAWN };

// One control of a dialog. LABEL, RADIO, BUTTON and CHECK use text as their label and need a
// string, as its length is measured; POP takes its items from it, parted by '|'; FIELD, LIST and
// DRAWN never read it and carry null.
struct control {
    kind k;
    const char *name, *text;
    // Position within the content view, and the width. There is no height because dialog() sets it
    // by kind: 200 for a LIST, 60 for a DRAWN and 24 for the others. Keep that in mind when
    // placing the row below: a list at y 10 reaches down to 210.
    int16_t x, y, w;
};

// One layout serves both dialogs: the destination, the file part, the database part, the
// options of the one or the other and the two buttons.
const control kImportExport[] = {
    {RADIO, "df", "File", 10, 10, 120},       {RADIO, "dd", "Database", 10, 130, 120},
    {LABEL, "flb", "Format:", 30, 40, 60},    {POP, "fd", "Drawing|Metafile", 95, 38, 160},
    {FIELD, "nf", nullptr, 30, 70, 225},      {BUTTON, "bf", "Browse...", 265, 68, 90},
    {RADIO, "c16", "16-bit", 30, 100, 90},    {RADIO, "c32", "32-bit", 130, 100, 90},
    {FIELD, "nd", nullptr, 30, 160, 225},     {BUTTON, "bd", "Browse...", 265, 158, 90},
    {CHECK, "ial", "Into the active layer", 10, 195, 200},
    {CHECK, "ncp", "Use the drawing's colours", 10, 220, 200},
    {CHECK, "fen", "Embed fonts", 220, 195, 140}, {CHECK, "clb", "Keep colours", 220, 220, 140},
    {POP, "icomp", "", 220, 245, 140},
    {BUTTON, "ok", "OK", 170, 280, 90},       {BUTTON, "cancel", "Cancel", 265, 280, 90},
};

// Stored as "vgibsl" in the default window size of 370 by 320: the buttons end at 270 + 90 = 360,
// and the list at 10 + 200 = 210.
const control kListSelection[] = {
    {LIST, "t", nullptr, 10, 10, 250},
    {BUTTON, "ok", "OK", 270, 10, 90},
    {BUTTON, "cancel", "Cancel", 270, 40, 90},
    {BUTTON, "help", "Help", 270, 70, 90},
};

// Stored as "vgibqa", also in the default size, which its buttons nearly fill: 275 + 90 = 365 of
// 370.
const control kNameQuery[] = {
    {LABEL, "nlb", "Name:", 10, 12, 50},
    {FIELD, "name", nullptr, 65, 10, 200},
    {BUTTON, "select", "Select", 275, 10, 90},
    {BUTTON, "deselect", "Deselect", 275, 40, 90},
    {BUTTON, "help", "Help", 275, 70, 90},
};


// The module browse dialog: the name, the stored modules, its buttons and the twelve hidden
// labels whose texts give each mode its title.
const control kModuleBrowse[] = {
    {LABEL, "flb", "Name:", 10, 12, 50},
    {FIELD, "f", nullptr, 65, 10, 200},
    {LIST, "t", nullptr, 10, 40, 255},
    {BUTTON, "ok", "OK", 275, 10, 90},
    {BUTTON, "cancel", "Cancel", 275, 40, 90},
    {BUTTON, "refresh", "Refresh", 275, 70, 90},
    {BUTTON, "help", "Help", 275, 100, 90},
    {LABEL, "o1", "Open Module", 10, 250, 10},    {LABEL, "o2", "Open", 20, 250, 10},
    {LABEL, "s1", "Save Module", 30, 250, 10},    {LABEL, "s2", "Save", 40, 250, 10},
    {LABEL, "d1", "Delete Module", 50, 250, 10},  {LABEL, "d2", "Delete", 60, 250, 10},
    {LABEL, "i1", "Import Module", 70, 250, 10},  {LABEL, "i2", "Import", 80, 250, 10},
    {LABEL, "e1", "Export Module", 90, 250, 10},  {LABEL, "e2", "Export", 100, 250, 10},
    {LABEL, "g1", "Choose Module", 110, 250, 10}, {LABEL, "g2", "Choose", 120, 250, 10},
};

// The align dialog: the type, the horizontal and the vertical alignment.
const control kAlign[] = {
    {RADIO, "ao", "To each other", 10, 10, 140},   {RADIO, "ag", "To the grid", 160, 10, 140},
    {LABEL, "hlb", "Horizontal", 10, 45, 140},     {LABEL, "vlb", "Vertical", 160, 45, 140},
    {RADIO, "hn", "None", 10, 70, 140},            {RADIO, "vn", "None", 160, 70, 140},
    {RADIO, "hl", "Left", 10, 95, 140},            {RADIO, "vt", "Top", 160, 95, 140},
    {RADIO, "hc", "Centre", 10, 120, 140},         {RADIO, "vc", "Centre", 160, 120, 140},
    {RADIO, "hr", "Right", 10, 145, 140},          {RADIO, "vb", "Bottom", 160, 145, 140},
    {RADIO, "hd", "Distribute", 10, 170, 140},     {RADIO, "vd", "Distribute", 160, 170, 140},
    {RADIO, "hs", "Space evenly", 10, 195, 140},   {RADIO, "vs", "Space evenly", 160, 195, 140},
    {BUTTON, "ok", "OK", 310, 10, 90},             {BUTTON, "cancel", "Cancel", 310, 40, 90},
    {BUTTON, "help", "Help", 310, 70, 90},
};

// The same-size dialog: the width rule, the height rule, the unit of the custom sizes.
const control kSameSize[] = {
    {LABEL, "wlb", "Width", 10, 10, 140},          {LABEL, "hlb", "Height", 160, 10, 140},
    {RADIO, "wn", "Unchanged", 10, 35, 140},       {RADIO, "hn", "Unchanged", 160, 35, 140},
    {RADIO, "wm", "Smallest", 10, 60, 140},        {RADIO, "hm", "Smallest", 160, 60, 140},
    {RADIO, "wx", "Largest", 10, 85, 140},         {RADIO, "hx", "Largest", 160, 85, 140},
    {RADIO, "wa", "Average", 10, 110, 140},        {RADIO, "ha", "Average", 160, 110, 140},
    {RADIO, "wc", "Custom:", 10, 135, 80},         {RADIO, "hc", "Custom:", 160, 135, 80},
    {FIELD, "cw", nullptr, 90, 135, 60},           {FIELD, "ch", nullptr, 240, 135, 60},
    {RADIO, "ui", "Inches", 10, 175, 90},          {RADIO, "um", "Centimetres", 100, 175, 110},
    {RADIO, "up", "Points", 210, 175, 80},         {RADIO, "uc", "Custom unit", 10, 200, 120},
    {BUTTON, "ok", "OK", 310, 10, 90},             {BUTTON, "cancel", "Cancel", 310, 40, 90},
    {BUTTON, "help", "Help", 310, 70, 90},
};

// Page setup: the drawing's width and height in a unit, and its orientation.
const control kPageSetup[] = {
    {LABEL, "llh", "Width:", 10, 12, 60},          {FIELD, "lh", nullptr, 75, 10, 100},
    {LABEL, "llv", "Height:", 10, 42, 60},         {FIELD, "lv", nullptr, 75, 40, 100},
    {RADIO, "ui", "Inches", 10, 75, 90},           {RADIO, "um", "Centimetres", 100, 75, 110},
    {RADIO, "oh", "Across", 10, 110, 90},          {RADIO, "ov", "Down", 100, 110, 90},
    {LABEL, "dh", "", 10, 135, 40},                {LABEL, "dv", "", 100, 135, 40},
    {BUTTON, "ok", "OK", 270, 10, 90},             {BUTTON, "cancel", "Cancel", 270, 40, 90},
    {BUTTON, "help", "Help", 270, 70, 90},
};

// Ruler settings: unit, grid lines per unit, snap steps per grid line and the custom unit.
const control kRulers[] = {
    {RADIO, "ui", "Inches", 10, 10, 90},           {RADIO, "um", "Centimetres", 100, 10, 110},
    {RADIO, "up", "Points", 210, 10, 80},          {RADIO, "uc", "Custom", 290, 10, 80},
    {LABEL, "glb", "Grid lines per unit", 10, 45, 180}, {LABEL, "slb", "Snap steps per line", 200, 45, 180},
    {RADIO, "gq", "1/4", 10, 70, 60},              {RADIO, "s1", "1", 200, 70, 60},
    {RADIO, "gh", "1/2", 10, 95, 60},              {RADIO, "s2", "2", 200, 95, 60},
    {RADIO, "g1", "1", 10, 120, 60},               {RADIO, "s4", "4", 200, 120, 60},
    {RADIO, "g2", "2", 10, 145, 60},               {RADIO, "s5", "5", 200, 145, 60},
    {RADIO, "g5", "5", 10, 170, 60},               {RADIO, "s8", "8", 200, 170, 60},
    {RADIO, "gx", "Other:", 10, 195, 70},          {RADIO, "sx", "Other:", 200, 195, 70},
    {FIELD, "go", nullptr, 85, 195, 80},           {FIELD, "so", nullptr, 275, 195, 80},
    {LABEL, "clb", "Custom unit in points:", 10, 232, 160},
    {FIELD, "ch", nullptr, 175, 230, 80},          {FIELD, "cv", nullptr, 265, 230, 80},
    {BUTTON, "ok", "OK", 380, 10, 90},             {BUTTON, "cancel", "Cancel", 380, 40, 90},
    {BUTTON, "help", "Help", 380, 70, 90},
};

// The layers: the list (top-most first, "+" shown, "-" hidden), the name to give, the active
// layer, and the buttons.
const control kLayers[] = {
    {LIST, "llh", nullptr, 10, 10, 200},
    {LABEL, "lalb", "Active:", 10, 222, 60},       {FIELD, "la", nullptr, 75, 220, 135},
    {LABEL, "lrlb", "Name:", 10, 252, 60},         {FIELD, "lr", nullptr, 75, 250, 135},
    {BUTTON, "lt", "To top", 220, 10, 100},        {BUTTON, "lu", "Up", 220, 38, 100},
    {BUTTON, "lw", "Down", 220, 66, 100},          {BUTTON, "lb", "To bottom", 220, 94, 100},
    {BUTTON, "ln", "New", 330, 10, 100},           {BUTTON, "ld", "Delete", 330, 38, 100},
    {BUTTON, "lc", "Activate", 330, 66, 100},      {BUTTON, "lh", "Show/Hide", 330, 94, 100},
    {BUTTON, "r", "Rename", 220, 250, 100},        {BUTTON, "help", "Help", 330, 250, 100},
    {BUTTON, "o", "OK", 220, 290, 100},            {BUTTON, "c", "Close", 330, 290, 100},
};

// The colour editor: the grid of the table's colours, the table's name, the current colour's
// name and the buttons.
const control kColours[] = {
    {DRAWN, "d", nullptr, 10, 10, 380},
    {LABEL, "pnlb", "Table:", 10, 82, 60},        {FIELD, "pn", nullptr, 75, 80, 200},
    {LABEL, "cclb", "Colour:", 10, 112, 60},      {FIELD, "cc", nullptr, 75, 110, 200},
    {BUTTON, "e", "Edit...", 290, 80, 100},        {BUTTON, "r", "Rename", 290, 110, 100},
    {BUTTON, "new", "New", 10, 150, 90},
    {BUTTON, "o", "OK", 190, 150, 100},            {BUTTON, "c", "Cancel", 300, 150, 100},
};

// The attribute default dialogs.
const control kLineStyle[] = {
    {LABEL, "clb", "Ends", 10, 10, 120},         {LABEL, "jlb", "Corners", 140, 10, 120},
    {RADIO, "cf", "Flat", 10, 35, 120},          {RADIO, "jm", "Mitred", 140, 35, 120},
    {RADIO, "cp", "Projecting", 10, 60, 120},    {RADIO, "jb", "Bevelled", 140, 60, 120},
    {RADIO, "cr", "Round", 10, 85, 120},         {RADIO, "jr", "Round", 140, 85, 120},
    {RADIO, "oo", "Outline only", 10, 120, 120}, {RADIO, "oe", "Outline and fill", 140, 120, 140},
    {LABEL, "edl", "Dashes:", 10, 157, 60},      {POP, "ed", "Solid|Dash|Dot|Dash dot", 75, 155, 150},
    {LABEL, "transfer", "Transfer:", 10, 187, 60}, {POP, "tm", "Copy|Or|Xor", 75, 185, 150},
    {BUTTON, "ok", "OK", 300, 10, 90},           {BUTTON, "cancel", "Cancel", 300, 40, 90},
    {BUTTON, "help", "Help", 300, 70, 90},
};
// Two separate choices stand side by side, "fp" or "fc" on the left and "ac" or "ao" on the right.
// The table has no member for grouping radio buttons; only their names and columns keep the two
// choices apart.
const control kArc[] = {
    {RADIO, "fp", "Pie", 10, 10, 120},           {RADIO, "ac", "Closed", 140, 10, 120},
    {RADIO, "fc", "Chord", 10, 35, 120},         {RADIO, "ao", "Open", 140, 35, 120},
    {BUTTON, "ok", "OK", 300, 10, 90},           {BUTTON, "cancel", "Cancel", 300, 40, 90},
};
// The left column chooses among three qualities, the right one whether to dither. The third
// quality makes the left column the longer one, ending at 60 + 24 = 84 in a window 100 high.
const control kImage[] = {
    {RADIO, "qh", "High quality", 10, 10, 140},  {RADIO, "df", "Dithered", 160, 10, 120},
    {RADIO, "qm", "Medium", 10, 35, 140},        {RADIO, "dn", "Not dithered", 160, 35, 120},
    {RADIO, "ql", "Low", 10, 60, 140},
    {BUTTON, "ok", "OK", 300, 10, 90},           {BUTTON, "cancel", "Cancel", 300, 40, 90},
};
// Both fields are read in one unit: there is a single set of unit buttons for the two values.
const control kRounding[] = {
    {LABEL, "rhl", "Across:", 10, 12, 60},       {FIELD, "rh", nullptr, 75, 10, 100},
    {LABEL, "rvl", "Down:", 10, 42, 60},         {FIELD, "rv", nullptr, 75, 40, 100},
    {RADIO, "ui", "Inches", 10, 75, 80},         {RADIO, "um", "Centimetres", 90, 75, 110},
    {RADIO, "up", "Points", 200, 75, 80},
    {BUTTON, "ok", "OK", 300, 10, 90},           {BUTTON, "cancel", "Cancel", 300, 40, 90},
};
// The two drawn areas stand to the left of the radio columns, which therefore start at x 40 and
// 190 instead of at the edge. Each area is 24 wide and 60 high, so it runs from y 10 to 70 beside
// three rows that end at 84.
const control kText[] = {
    {RADIO, "hl", "Left", 40, 10, 100},          {RADIO, "vt", "Top", 190, 10, 100},
    {RADIO, "hc", "Centre", 40, 35, 100},        {RADIO, "vc", "Centre", 190, 35, 100},
    {RADIO, "hr", "Right", 40, 60, 100},         {RADIO, "vb", "Bottom", 190, 60, 100},
    {DRAWN, "dh", nullptr, 10, 10, 24},          {DRAWN, "dv", nullptr, 160, 10, 24},
    {CHECK, "sf", "Scale fonts", 10, 100, 130},  {CHECK, "it", "Hidden", 160, 100, 130},
    {CHECK, "f", "Wrap", 10, 125, 130},          {CHECK, "w", "Rewrap", 30, 150, 120},
    {CHECK, "s", "Scale wrapping", 160, 150, 130},
    {BUTTON, "ok", "OK", 310, 10, 90},           {BUTTON, "cancel", "Cancel", 310, 40, 90},
};
// The field's name "width" occurs in kSpacing too. The two do not meet, since each table is saved
// as a window resource of its own.
const control kLineWidth[] = {
    {LABEL, "wl", "Width:", 10, 12, 60},         {FIELD, "width", nullptr, 75, 10, 100},
    {RADIO, "ui", "Inches", 10, 45, 80},         {RADIO, "um", "Centimetres", 90, 45, 110},
    {RADIO, "up", "Points", 200, 45, 80},
    {BUTTON, "ok", "OK", 300, 10, 90},           {BUTTON, "cancel", "Cancel", 300, 40, 90},
};
// The first three buttons name fixed distances of 6, 12 and 18 points; "po" stands for another
// value, typed into the field beside it.
const control kSpacing[] = {
    {RADIO, "p6", "6 points", 10, 10, 120},      {RADIO, "p2", "12 points", 10, 35, 120},
    {RADIO, "p8", "18 points", 10, 60, 120},     {RADIO, "po", "Other:", 10, 85, 80},
    {FIELD, "width", nullptr, 95, 85, 80},
    {BUTTON, "ok", "OK", 300, 10, 90},           {BUTTON, "cancel", "Cancel", 300, 40, 90},
};

// A dialog that main can build from its table alone: the resource name, the window title, the
// controls with their count, and the window size, which takes the place of the defaults of
// dialog().
struct window_resource {
    const char *name, *title;
    const control *controls;
    size_t count;
    int16_t width, height;
};

// Gives two initialisers at once, the table's address and its number of entries, so that the count
// follows when a row is added; kArc, for one, yields 6. It works on a true array only, as sizeof a
// pointer would give a wrong count.
#define CONTROLS(table) table, sizeof table / sizeof table[0]
// The import, export, name and list selection dialogs are not here, since main builds them
// separately in the default size. A size has to hold its lowest control with the height dialog()
// adds: the labels of kModuleBrowse at y 250 end at 274, within 280.
const window_resource kWindows[] = {
    {"vgibao", "Align", CONTROLS(kAlign), 410, 230},
    {"vgibss", "Make Same Size", CONTROLS(kSameSize), 410, 240},
    {"vgibps", "Page Setup", CONTROLS(kPageSetup), 370, 180},
    {"vgibrs", "Ruler Settings", CONTROLS(kRulers), 480, 270},
    {"vgibly", "Layers", CONTROLS(kLayers), 440, 330},
    {"vgibec", "Colours", CONTROLS(kColours), 410, 190},
    {"vgibdg", "Line Style", CONTROLS(kLineStyle), 400, 220},
    {"vgibda", "Arcs", CONTROLS(kArc), 400, 80},
    {"vgibid", "Images", CONTROLS(kImage), 400, 100},
    {"vgibdo", "Rounded Corners", CONTROLS(kRounding), 400, 110},
    {"vgibdt", "Text", CONTROLS(kText), 410, 185},
    {"vgiblw", "Line Width", CONTROLS(kLineWidth), 400, 80},
    {"vgibsp", "Text Spacing", CONTROLS(kSpacing), 400, 120},
    {"vgibdb", "Modules", CONTROLS(kModuleBrowse), 380, 280},
};
#undef CONTROLS

// Wraps a string without copying it, so the characters must live as long as the result is in use.
// The length is measured here, "OK" giving 2, and null is not allowed. The cast is needed because
// ui_string holds a pointer to writable characters.
ui_string text(const char *t) { return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0}; }

// Builds a window with its controls in table order and hands it to the caller, who destroys it
// with uiwnd. On a failure the result is null and nothing is left to release. The default size
// serves the four dialogs outside kWindows, and only the layers dialog asks for a modality other
// than 2.
ui_window *dialog(ut_context *tk, const char *title, const control *controls, size_t n, int16_t width = 370,
                  int16_t height = 320, uint32_t modality = 2) {
    // The attributes start zeroed and the mask lists those filled in below; a member added here
    // needs its flag in the mask too.
    ui_window_attrs wa{};
    wa.mask = UIWA_KIND | UIWA_MODALITY | UIWA_SIZE | UIWA_TITLE;
    wa.kind = 3;
    wa.modality = modality;
    wa.width = width;
    wa.height = height;
    wa.title = text(title);
    ui_window *w = uiwnc(tk, &wa);
    if (!w)
        return nullptr;
    // The controls become children of the content view, not of the window itself, so their
    // positions count from there.
    ui_view *content = uiwngc(tk, w);
    for (size_t i = 0; i < n; ++i) {
        const control &c = controls[i];
        ui_view_attrs va{};
        va.mask = UIVA_POSITION | UIVA_SIZE;
        // A DRAWN control passes through here with 24 and gets its own height in its case below.
        va.x = c.x, va.y = c.y, va.width = c.w, va.height = c.k == LIST ? 200 : 24;
        if (c.k == FIELD || c.k == LIST || c.k == DRAWN) {
            // Framed, so that an empty field or list shows where it is.
            va.mask |= UIVA_BORDERED;
            va.bordered = 1;
        }
        // Starts as null so that a kind the switch does not know ends in the same failure path as
        // a control that could not be created.
        ui_view *v = nullptr;
        switch (c.k) {
        case LABEL: {
            ui_label_attrs a{};
            // The label attributes flag their text with 0x2, whereas the radio, push button and
            // check box attributes use 0x1; the value cannot be carried from one case to another.
            a.mask = 0x2;
            a.label = text(c.text);
            v = uilbc(tk, content, &va, &a);
            break;
        }
        case RADIO: {
            ui_radio_attrs a{};
            a.mask = 0x1;
            a.label = text(c.text);
            v = uirdc(tk, content, &va, &a);
            break;
        }
        case POP: {
            // Room for four items, which "Solid|Dash|Dot|Dash dot" fills exactly. The loop stops
            // at four, so a fifth item would be dropped without an error.
            ui_string items[4];
            int32_t count = 0;
            // A writable copy, because the loop puts null characters in place of the bars and
            // string literals must not be changed. A text of more than 63 characters would be cut
            // short.
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%s", c.text);
            // With "Copy|Or|Xor" the first bar becomes the end of "Copy" and p moves on to "Or";
            // after "Xor" there is no bar, so p goes to the terminator and the loop ends with a
            // count of 3. Two bars in a row would give an empty item, a bar at the very end none.
            for (char *p = buffer; *p && count < 4;) {
                char *bar = std::strchr(p, '|');
                if (bar)
                    *bar = '\0';
                // The item points into buffer, so buffer and items both have to stay in scope
                // until uiplc has been called.
                items[count++] = text(p);
                p = bar ? bar + 1 : p + std::strlen(p);
            }
            ui_poplist_attrs a{};
            // An empty text gives no items, and the mask then leaves the item list out. The
            // "icomp" control of the import and export dialogs is created in this way, as an empty
            // pop list.
            a.mask = count ? 0x1 : 0;
            a.itemcnt = count;
            a.items = items;
            v = uiplc(tk, content, &va, &a);
            break;
        }
        case FIELD: {
            // No attribute is set: a field starts empty, and its frame comes from the view
            // attributes above.
            ui_field_attrs a{};
            v = uific(tk, content, &va, &a);
            break;
        }
        case BUTTON: {
            ui_pushb_attrs a{};
            a.mask = 0x1;
            a.label = text(c.text);
            v = uipbc(tk, content, &va, &a);
            break;
        }
        case LIST: {
            ui_tlist_attrs a{};
            a.mask = 0x1;
            a.selectstyle = 1;
            v = uitlc(tk, content, &va, &a);
            break;
        }
        case DRAWN: {
            ui_drawn_attrs a{};
            // This has to come before uidnc, which takes the height from va.
            va.height = 60;
            v = uidnc(tk, content, &va, &a);
            break;
        }
        case CHECK: {
            ui_checkbox_attrs a{};
            a.mask = 0x1;
            a.label = text(c.text);
            v = uicbc(tk, content, &va, &a);
            break;
        }
        }
        // One missing control makes the dialog useless, so the half-built window is destroyed and
        // the caller sees null, just as when the window itself could not be made.
        if (!v) {
            uiwnd(tk, w);
            return nullptr;
        }
        // The name from the table goes onto the view now because put_window saves the window as it
        // stands.
        remuvsn(tk, v, c.name);
        // Shown with the window: the mapped state is saved with the control.
        uivwmp(tk, v);
    }
    return w;
}

// Saves a window into a node and stores the node under name with type "window". A null w is
// allowed and gives false, which lets main pass on the result of a failed dialog(). The window
// stays the caller's to destroy.
bool put_window(ut_context *tk, rem_resource_file *f, const char *name, ui_window *w) {
    rem_node *node = remncr(tk);
    // The order of the tests matters: without a node or a window, remuwsv is not reached. The tag
    // "box" given here must be the one given to remrsc below, or the saved part and the stored
    // part would not match.
    bool ok = node && w && remuwsv(tk, w, node, "box") == 0;
    if (ok) {
        remrcr(tk, f, name, "window");
        ok = remrsc(tk, f, name, "window", node, "box") == 0;
    }
    // The node is only a carrier and is destroyed on success and on failure alike.
    if (node)
        remndy(tk, node, nullptr);
    return ok;
}

// Stores one text under name with type "string", through a node that lives only for this call.
// False means that the node could not be made or the resource not stored.
bool put_string(ut_context *tk, rem_resource_file *f, const char *name, const char *t) {
    rem_node *node = remncr(tk);
    if (!node)
        return false;
    // The -1 stands where a length would go, as t ends in a null character.
    remnss(tk, node, "string", t, -1, 0);
    remrcr(tk, f, name, "string");
    const bool ok = remrsc(tk, f, name, "string", node, nullptr) == 0;
    remndy(tk, node, nullptr);
    return ok;
}

} // namespace

// Defined in menu_resources.cpp and declared here by hand, with no shared header. If its
// parameters change there, this line must change too, or the program no longer links.
bool vgi_write_menu_file(ut_context *tk, const char *path);

// Returns 2 for a wrong call, 1 when the start or the writing fails and 0 on success. Once the
// resource manager runs, ok carries the state: after the first failure nothing more is built or
// stored, but the file is still closed and the toolkit shut down.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hasquel_resources FILE\n");
        return 2;
    }
    ut_context *tk = utcnc();
    // The context comes first because the calls after it depend on it; the short circuit keeps
    // uiapst from being given a null one.
    if (!tk || ssuiapst(0x400000, 0, 1) != 0 || uiapst(tk, nullptr) != 0) {
        std::fprintf(stderr, "hasquel_resources: the toolkit cannot start\n");
        return 1;
    }
    ui_ws_attrs ws{};
    rem_startup start{};
    start.mask = 0x08;
    // The workspace starts before the resource manager, and remsu before remusu. The end of main
    // takes these down in the opposite order.
    if (uiwsst(tk, &ws) != 0 || remsu(tk, &start) != 0 || remusu(tk) != 0 || remucsi(tk) != 0) {
        std::fprintf(stderr, "hasquel_resources: the resource manager cannot start\n");
        return 1;
    }
    // A file that is there already is opened and written into, not replaced, so a second run goes
    // over the same names in it. The menu file is treated differently and made afresh each time.
    const bool exists = std::filesystem::exists(argv[1]);
    const rem_file_request request{exists ? 0x3u : 0x11u, argv[1], 1, nullptr, nullptr, exists ? 0 : 1};
    rem_resource_file *f = exists ? remfop(tk, &request) : remfcr(tk, &request);
    // From here on f is used only behind ok, so a file that could not be opened or created skips
    // all the storing below.
    bool ok = f != nullptr;
    for (const message &m : kMessages)
        ok = ok && put_string(tk, f, m.name, m.text);
    for (const palette_texts::text &t : palette_texts::kTexts)
        ok = ok && put_string(tk, f, t.name, t.text);
    // Both dialogs come from the one table and differ only in title and resource name, so a change
    // to kImportExport reaches both.
    for (const char *name : {"vgibim", "vgibex"}) {
        ui_window *w = ok ? dialog(tk, std::strcmp(name, "vgibim") == 0 ? "Import" : "Export", kImportExport,
                                   sizeof kImportExport / sizeof kImportExport[0])
                          : nullptr;
        // If dialog() failed, w is null and put_window returns false, so building and storing need
        // no separate checks. The same pattern repeats for the other windows below.
        ok = ok && put_window(tk, f, name, w);
        // The window is needed only until it has been stored, and it is destroyed even if the
        // storing failed.
        if (w)
            uiwnd(tk, w);
    }
    ui_window *names = ok ? dialog(tk, "Select by Name", kNameQuery, sizeof kNameQuery / sizeof kNameQuery[0]) : nullptr;
    ok = ok && put_window(tk, f, "vgibqa", names);
    if (names)
        uiwnd(tk, names);
    ui_window *list = ok ? dialog(tk, "Select", kListSelection, sizeof kListSelection / sizeof kListSelection[0]) : nullptr;
    ok = ok && put_window(tk, f, "vgibsl", list);
    if (list)
        uiwnd(tk, list);
    for (const window_resource &r : kWindows) {
        // The layers dialog stays beside the drawing while the user goes on with the menus.
        const uint32_t modality = std::strcmp(r.name, "vgibly") == 0 ? 1 : 2;
        ui_window *w = ok ? dialog(tk, r.title, r.controls, r.count, r.width, r.height, modality) : nullptr;
        ok = ok && put_window(tk, f, r.name, w);
        if (w)
            uiwnd(tk, w);
    }
    // This depends on f and not on ok, because an open file has to be closed after a failed write
    // as well.
    if (f) {
        // remfco stands before ok so that it runs whatever happened earlier; with the operands
        // swapped, a previous failure would skip it. Its own failure counts as a failure of the
        // whole run.
        ok = remfco(tk, f) == 0 && ok;
        remfcl(tk, f);
    }
    // The menu bar goes into its own file "vgim" beside this one.
    const std::string menus = (std::filesystem::path(argv[1]).parent_path() / "vgim.res").string();
    // For "out/vgi.res" the path is "out/vgim.res"; a bare file name has an empty parent path,
    // which gives "vgim.res" in the current folder. After an earlier failure the call is skipped,
    // and a menu file from a previous run stays as it was.
    ok = ok && vgi_write_menu_file(tk, menus.c_str());
    // The reverse of the start: the resource manager's two parts, the workspace, the toolkit and
    // last the context, which all the calls before it still use.
    remusd(tk);
    remsd(tk);
    uiwssh(tk);
    uiapsh(tk);
    utcnd(tk);
    if (!ok) {
        std::fprintf(stderr, "hasquel_resources: %s could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
