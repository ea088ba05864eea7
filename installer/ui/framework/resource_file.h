// The installer's per-language resource files in their text form: dialog templates (controls
// with ids, classes, styles and rectangles in dialog units), numbered strings and named bitmaps
// (bitmap files beside the resource file), read once and looked up by number or name. Both installer UI libraries read their resources through this.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "win_dialog_manager.h"

namespace yvui {

struct ControlResource {
    int id = 0;
    std::string class_name, text;
    uint32_t style = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

struct DialogResource {
    std::string caption, font_face;
    int font_points = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<ControlResource> controls;
};

class ResourceFile {
public:
    // Reads the text form; false (and a line number with the reason in *error) when it is not
    // well formed, the resources read so far being dropped.
    bool parse(std::string_view text, std::string *error);
    // Reads a file of at most kMostBytes; false when it cannot be read or parsed.
    bool load(const std::string &path, std::string *error);

    const DialogResource *dialog(int id) const;
    // Null when the file has no string of that number.
    const std::string *string(int id) const;
    // The path of the named bitmap (names compared ignoring case): its file in the folder the
    // resource file was loaded from; empty when there is no such bitmap.
    std::string bitmap(const std::string &name) const;
    // The path of the numbered icon (an ".ico" file beside the resource file); empty when there
    // is no such icon.
    std::string icon(int id) const;

    static constexpr size_t kMostBytes = 1 << 20;

private:
    std::map<int, DialogResource> dialogs_;
    std::map<int, std::string> strings_;
    std::map<std::string, std::string> bitmaps_;   // upper-case name, file name
    std::map<int, std::string> icons_;
    std::string folder_;
};

// The template of a dialog resource as the dialog manager takes it; valid while the resource
// and the controls vector live.
win_dialog_template dialog_template(const DialogResource &dialog, std::vector<win_dialog_control> &controls);

} // namespace yvui
