// The report a designer makes from the demo by typing "Hello" with the text tool under the report
// total: the demo's definition with the text's boilerplate, its text segment and the two display
// tags the text tool saves (the text's 8-point Liberation Sans, the box's pen and fills), put in
// where the designer writes them. Tests make it from samples/demo.rex when they run.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace designed_report {

inline const char kTags[] =
    "DEFINE  GUQ2_DISPLAY_TAG\nBEGIN\n   ITEMID           = 159\n   CM_TEXT          = NULLP\n"
    "   CM_FILL          = NULLP\n   CM_BORD          = <<\"Liberation Sans\">>\n   PENWID           = 0\n"
    "   ADD_FLAGS        = 0\n   TEXTPAT          = 0\n   TEXTFORE         = 0\n   TEXTBACK         = 0\n"
    "   LINEPAT          = 0\n   LINEFORE         = 0\n   LINEBACK         = 0\n   FILLPAT          = 0\n"
    "   FILLFORE         = 0\n   FILLBACK         = 0\n   FONTFACE         = 0\n   FONTSIZE         = 800\n"
    "   FONTSTYLE        = 0\n   FONTWEIGHT       = 4\n   CHARSET          = 31\n   CHARWIDTH        = 5\n"
    "   BASELINE         = 0\n   KERNING          = 1\n   DASHSTYLE        = 0\n   CAPSTYLE         = 0\n"
    "   JOINSTYLE        = 0\nEND\n\n"
    "DEFINE  GUQ2_DISPLAY_TAG\nBEGIN\n   ITEMID           = 158\n   CM_TEXT          = NULLP\n"
    "   CM_FILL          = NULLP\n   CM_BORD          = NULLP\n   PENWID           = 113\n"
    "   ADD_FLAGS        = 0\n   TEXTPAT          = 0\n   TEXTFORE         = 0\n   TEXTBACK         = 0\n"
    "   LINEPAT          = 1\n   LINEFORE         = 0\n   LINEBACK         = 1\n   FILLPAT          = 1\n"
    "   FILLFORE         = 1\n   FILLBACK         = 0\n   FONTFACE         = 0\n   FONTSIZE         = 0\n"
    "   FONTSTYLE        = 0\n   FONTWEIGHT       = 0\n   CHARSET          = 0\n   CHARWIDTH        = 0\n"
    "   BASELINE         = 0\n   KERNING          = 0\n   DASHSTYLE        = 0\n   CAPSTYLE         = 0\n"
    "   JOINSTYLE        = 32\nEND\n\n";

inline const char kSegment[] =
    "DEFINE  GUQ2_TEXT_SEGMENT\nBEGIN\n   ITEMID           = 157\n   SEG_TEXT         = <<\"Hello\">>\n"
    "   SEG_ORDER        = 0\n   TAG              = 159\nEND\n\n";

inline const char kText[] =
    "DEFINE  GUQ2_BOILERPLATE\nBEGIN\n   ITEMID           = 157\n   NAME             = <<\"B_1\">>\n"
    "   TAG              = 158\n   DISP_ORDER       = 0\n   FORMATFLAG       = 268435456\n"
    "   PRE_CODE         = NULLP\n   POST_CODE        = NULLP\n   X                = 5803\n"
    "   Y                = 32427\n   WD               = 2133\n   HT               = 1109\n"
    "   PAGE             = 0\n   TYPE             = 0\n   NUM_POINTS       = 16\n"
    "   POINTS           = (BINARY)\n<<\"\n000016ab 00008300 000008ab 00000455 \n\">>\n"
    "   GRAPH_TYPE       = 0\n   GRAPH_LFID       = (BLONG) NULLP\n   GRAPH_LEN        = 0\n"
    "   CLOSE            = 0\n   MIN_WIDOWS       = 1\n   MIN_ORPHAN       = 0\n   MAX_LINES        = -1\n"
    "   TEXT_WRAP        = 1\n   ALIGNMENT        = 20\n   ARCFILL          = 0\n   ARROWSTYLE       = 0\n"
    "   ROTANGLE         = 0\n   SPACING          = -1\n   LINKEDFILE       = NULLP\n"
    "   POINTSLFID       = (BLONG) NULLP\n   OLE_LFID         = (BLONG) NULLP\n   OLE_LEN          = 0\n"
    "   BIDI_DIR         = 0\nEND\n\n";

// Puts `what` in front of the first `before`; false when the text has no such place.
inline bool insert_before(std::string &text, const std::string &before, const std::string &what)
{
    const size_t at = text.find(before);
    if (at == std::string::npos)
        return false;
    text.insert(at, what);
    return true;
}

// The designed report's text; empty when samples/demo.rex no longer has the places it goes in.
inline std::string text(const std::string &demo_path)
{
    std::ifstream in(demo_path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string d = s.str();
    const std::string next = "   NEXT_ITEMID      = 157\n";
    const size_t at = d.find(next);
    if (at == std::string::npos)
        return "";
    d.replace(at, next.size(), "   NEXT_ITEMID      = 160\n");
    if (!insert_before(d, "DEFINE  GUQ2_ELEMENT\n", kTags) || !insert_before(d, "DEFINE  GUQ2_FRAME\n", kSegment))
        return "";
    return d + kText;
}

}  // namespace designed_report
