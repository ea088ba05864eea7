// Pieces of a report's text definition for tests that run a changed copy of the sample report:
// display tags, boilerplates, and the copy with them added to its layout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// A display tag of the given pen width, line pattern and colour, fill pattern and colour.
inline std::string display_tag(int id, int pen, int line_pattern, int line_colour, int fill_pattern, int fill_colour)
{
    std::ostringstream t;
    t << "DEFINE  GUQ2_DISPLAY_TAG\nBEGIN\n   ITEMID = " << id << "\n   CM_TEXT = NULLP\n   CM_FILL = NULLP\n"
      << "   CM_BORD = NULLP\n   PENWID = " << pen << "\n   ADD_FLAGS = 0\n   TEXTPAT = 0\n   TEXTFORE = 0\n"
      << "   TEXTBACK = 0\n   LINEPAT = " << line_pattern << "\n   LINEFORE = " << line_colour
      << "\n   LINEBACK = 1\n   FILLPAT = " << fill_pattern << "\n   FILLFORE = " << fill_colour
      << "\n   FILLBACK = 1\n   FONTFACE = 0\n   FONTSIZE = 0\n   FONTSTYLE = 0\n   FONTWEIGHT = 0\n"
      << "   CHARSET = 0\n   CHARWIDTH = 0\n   BASELINE = 0\n   KERNING = 0\n   DASHSTYLE = 0\n"
      << "   CAPSTYLE = 0\n   JOINSTYLE = 0\nEND\n\n";
    return t.str();
}

// A boilerplate of the type with its point block; a linked file (type 52) names its file.
inline std::string boilerplate(int id, const char *name, int tag_id, int type, int x, int y, int wd, int ht,
                               const std::vector<int32_t> &points, int graph_type = 0,
                               const std::string &linked_file = "")
{
    std::string words;
    for (int32_t w : points) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x\n", static_cast<unsigned>(w));
        words += hex;
    }
    std::ostringstream b;
    b << "DEFINE  GUQ2_BOILERPLATE\nBEGIN\n   ITEMID = " << id << "\n   NAME = <<\"" << name << "\">>\n   TAG = "
      << tag_id << "\n   DISP_ORDER = " << id << "\n   FORMATFLAG = 0\n   PRE_CODE = NULLP\n   POST_CODE = NULLP\n"
      << "   X = " << x << "\n   Y = " << y << "\n   WD = " << wd << "\n   HT = " << ht << "\n   PAGE = 0\n"
      << "   TYPE = " << type << "\n   NUM_POINTS = " << points.size() * 4
      << "\n   POINTS = (BINARY) " << (points.empty() ? "NULLP" : "<<\"\n" + words + "\">>")
      << "\n   GRAPH_TYPE = " << graph_type << "\n   GRAPH_LFID = (BLONG) NULLP\n   GRAPH_LEN = 0\n   CLOSE = 0\n"
      << "   MIN_WIDOWS = 1\n   MIN_ORPHAN = 0\n   MAX_LINES = -1\n   TEXT_WRAP = 1\n   ALIGNMENT = 0\n"
      << "   ARCFILL = 0\n   ARROWSTYLE = 0\n   ROTANGLE = 0\n   SPACING = 0\n   LINKEDFILE = "
      << (linked_file.empty() ? "NULLP" : "<<\"" + linked_file + "\">>")
      << "\n   POINTSLFID = (BLONG) NULLP\n   OLE_LFID = (BLONG) NULLP\n   OLE_LEN = 0\n   BIDI_DIR = 0\nEND\n\n";
    return b.str();
}

// A report with the boilerplates and display tags given added to the sample's layout (and
// program units before its first one).
inline std::string with_layout(const std::string &definition, const std::string &objects, const std::string &tags,
                               const std::string &units = "")
{
    std::string text = definition;
    text.insert(text.find("DEFINE  GUQ2_BOILERPLATE"), objects);
    text.insert(text.find("DEFINE  GUQ2_DISPLAY_TAG"), tags);
    if (!units.empty())
        text.insert(text.find("DEFINE  TOOL_QUARRO"), units);
    return text;
}
