// The reader of the resource files' text form. One resource a line:
//   dialog ID "caption" X Y WIDTH HEIGHT "font face" POINTS ... control lines ... end
//   control ID CLASS STYLE "text" X Y WIDTH HEIGHT
//   string ID "text"
// STYLE is a list of names and numbers joined by "|"; "#" starts a comment line.

#include "resource_file.h"

#include <cctype>

#include "win_controls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

namespace yvui {
namespace {

// One named style of the text form; style() ORs the bits of the names it finds into a control's
// style word.
struct StyleName {
    const char *name;
    uint32_t bits;
};

// Names are matched exactly, case included. A word not in this table is read as a number, so
// styles without a name can still be given.
constexpr StyleName kStyles[] = {
    {"visible", WIN_STYLE_VISIBLE},     {"tabstop", WIN_STYLE_TABSTOP},
    {"disabled", WIN_STYLE_DISABLED},   {"border", WIN_STYLE_BORDER},
    {"default", WIN_BS_DEFPUSHBUTTON},  {"checkbox", WIN_BS_CHECKBOX},
    {"radio", WIN_BS_RADIOBUTTON},      {"password", WIN_ES_PASSWORD},
    {"readonly", WIN_ES_READONLY},      {"autohscroll", WIN_ES_AUTOHSCROLL},
    {"multiline", WIN_ES_MULTILINE},    {"notify", WIN_LBS_NOTIFY},
};

// Splits a line into words and quoted texts (with \" \\ \n \t inside quotes).
bool split(std::string_view line, std::vector<std::string> &words)
{
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // The carriage return counts as a blank, so files with CR LF line ends give the same
        // words.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        std::string word;
        // A quoted text ends at its closing quote even with no blank after it: "a"b gives the two
        // words a and b. It is also the way to write an empty word.
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    // A backslash as the last character has nothing to escape; the line fails like
                    // one with an open quote.
                    if (i == line.size())
                        return false;
                    char e = line[i++];
                    // A character other than n or t stands for itself after the backslash, which
                    // covers the escaped quote and the escaped backslash.
                    word += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    word += d;
                }
            }
            if (!closed)
                return false;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return true;
}

std::optional<long> number(const std::string &word, long low, long high)
{
    if (word.empty())
        return std::nullopt;
    // strtol reports overflow through errno and does not reset it on success, so an old error must
    // be cleared first.
    errno = 0;
    char *end = nullptr;
    // Base 0 takes the C prefixes: 0x10 is 16 and 010 is 8, so a decimal number must not be padded
    // with zeros.
    long value = std::strtol(word.c_str(), &end, 0);
    // A non-zero *end means characters were left over, so 12a is refused and not read as 12. Both
    // limits are allowed values.
    if (errno || *end || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<uint32_t> style(const std::string &word)
{
    uint32_t bits = 0;
    std::stringstream parts(word);
    std::string part;
    // An empty word gives no parts and so the style 0. An empty part between two bars, as in
    // visible||tabstop, is neither a name nor a number and fails the whole style.
    while (std::getline(parts, part, '|')) {
        bool known = false;
        for (const StyleName &name : kStyles)
            if (part == name.name) {
                bits |= name.bits;
                known = true;
            }
        if (!known) {
            auto value = number(part, 0, std::numeric_limits<uint32_t>::max());
            if (!value)
                return std::nullopt;
            bits |= uint32_t(*value);
        }
    }
    return bits;
}

// Four coordinates in dialog units from words[at] on.
bool rectangle(const std::vector<std::string> &words, size_t at, int &x, int &y, int &width, int &height)
{
    int *out[] = {&x, &y, &width, &height};
    for (size_t i = 0; i < 4; ++i) {
        // The caller must have checked that words[at] to words[at + 3] exist. The position may be
        // negative, the width and height may not. On failure the earlier outputs are already
        // written.
        auto value = number(words[at + i], i < 2 ? -32768 : 0, 32767);
        if (!value)
            return false;
        *out[i] = int(*value);
    }
    return true;
}

} // namespace

bool ResourceFile::parse(std::string_view text, std::string *error)
{
    // The old content goes before the first line is read, so parsing again replaces the resources
    // and ends pointers that dialog() or string() gave out.
    dialogs_.clear();
    strings_.clear();
    bitmaps_.clear();
    icons_.clear();
    // The dialog whose control lines are being read, null between dialogs. It points into
    // dialogs_, where map nodes keep their address when others are inserted.
    DialogResource *open = nullptr;
    size_t line_number = 0;
    auto fail = [&](const char *why) {
        if (error)
            *error = "line " + std::to_string(line_number) + ": " + why;
        dialogs_.clear();
        strings_.clear();
        bitmaps_.clear();
        icons_.clear();
        return false;
    };
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its line end: then nothing is left and the loop stops after it.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++line_number;
        std::vector<std::string> words;
        if (!split(line, words))
            return fail("a quoted text is not closed");
        if (words.empty() || words[0][0] == '#')
            continue;
        const std::string &kind = words[0];
        // The state is part of each test: a dialog line inside an open dialog matches no branch
        // and ends in the last one as an error.
        if (kind == "dialog" && !open) {
            // The count comes before any indexing. In dialog 132 "Setup" 0 0 200 100 "Sans" 8 the
            // rectangle is words 3 to 6 and the point size is word 8.
            if (words.size() != 9)
                return fail("a dialog has an id, a caption, a rectangle, a font face and a size");
            auto id = number(words[1], 0, 65535);
            auto points = number(words[8], 1, 72);
            DialogResource dialog;
            if (!id || !points || !rectangle(words, 3, dialog.x, dialog.y, dialog.width, dialog.height))
                return fail("a dialog's numbers are out of range");
            // Needed because emplace keeps an existing entry; without this test the controls of
            // the second dialog would be added to the first.
            if (dialogs_.count(int(*id)))
                return fail("the dialog id is given twice");
            dialog.caption = words[2];
            dialog.font_face = words[7];
            dialog.font_points = int(*points);
            open = &dialogs_.emplace(int(*id), std::move(dialog)).first->second;
        } else if (kind == "control" && open) {
            if (words.size() != 9)
                return fail("a control has an id, a class, a style, a text and a rectangle");
            ControlResource control;
            auto id = number(words[1], 0, 65535);
            auto bits = style(words[3]);
            // A control's rectangle starts at word 5, after the class, style and text. The class
            // name is not checked here.
            if (!id || !bits || !rectangle(words, 5, control.x, control.y, control.width, control.height))
                return fail("a control's numbers are out of range");
            control.id = int(*id);
            control.class_name = words[2];
            control.style = *bits;
            control.text = words[4];
            open->controls.push_back(std::move(control));
        } else if (kind == "end" && open && words.size() == 1) {
            open = nullptr;
        } else if (kind == "string" && !open) {
            // A wrong word count is turned into an empty number, which number() refuses, so one
            // test covers both and words[2] is read when there are three words.
            auto id = number(words.size() == 3 ? words[1] : std::string(), 0, 65535);
            if (!id)
                return fail("a string has a number from 0 to 65535 and a text");
            // Unlike a dialog id, a repeated string number is no error: the later text replaces
            // the earlier one. Bitmaps and icons behave the same way.
            strings_[int(*id)] = words[2];
        } else if (kind == "bitmap" && !open) {
            // A bitmap is a file of the resource file's own folder: a name with no folder in it.
            if (words.size() != 3 || words[1].empty() || words[2].empty() ||
                words[2].find_first_of("/\\") != std::string::npos || words[2] == "." || words[2] == "..")
                return fail("a bitmap has a name and a file name of the resource folder");
            std::string name = words[1];
            // Lookup in bitmap() folds names the same way, so the two loops must stay alike. The
            // cast matters because toupper is undefined for negative char values.
            for (char &c : name)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            bitmaps_[name] = words[2];
        } else if (kind == "icon" && !open) {
            // An icon is numbered, and like a bitmap a file of the resource file's own folder.
            auto id = number(words.size() == 3 ? words[1] : std::string(), 0, 65535);
            // The test of id must come first: it fails when there are not three words, and
            // words[2] is not touched then.
            if (!id || words[2].empty() || words[2].find_first_of("/\\") != std::string::npos || words[2] == "." ||
                words[2] == "..")
                return fail("an icon has a number and a file name of the resource folder");
            icons_[int(*id)] = words[2];
        } else {
            return fail("the line is no resource");
        }
    }
    // The line number in this message is the last line of the text, not the line where the dialog
    // began.
    if (open)
        return fail("a dialog has no end");
    return true;
}

// A file that cannot be opened or is too large is refused before parse, so resources from an
// earlier load stay; a parse error drops them.
bool ResourceFile::load(const std::string &path, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = path + ": cannot be opened";
        return false;
    }
    // One byte more than the limit is asked for, so a file of exactly 1048576 bytes passes and one
    // of 1048577 is seen to be too large without reading the rest.
    std::string text(kMostBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // A shorter file sets the stream's fail state, which is expected here; gcount tells how much
    // really came.
    text.resize(size_t(in.gcount()));
    if (text.size() > kMostBytes) {
        if (error)
            *error = path + ": larger than a resource file may be";
        return false;
    }
    if (!parse(text, error))
        return false;
    // The folder is set after a successful parse: res/en.txt gives res, and a plain en.txt gives
    // the current folder.
    size_t slash = path.find_last_of('/');
    folder_ = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    return true;
}

std::string ResourceFile::bitmap(const std::string &name) const
{
    std::string key = name;
    for (char &c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    auto found = bitmaps_.find(key);
    if (found == bitmaps_.end())
        return {};
    // The folder is empty when the text came through parse alone; the path then starts in the
    // current folder. Whether the file exists is not checked.
    return (folder_.empty() ? std::string(".") : folder_) + "/" + found->second;
}

std::string ResourceFile::icon(int id) const
{
    auto found = icons_.find(id);
    if (found == icons_.end())
        return {};
    return (folder_.empty() ? std::string(".") : folder_) + "/" + found->second;
}

// The pointer leads into the map and holds until the next parse or load clears it, or the object
// ends.
const DialogResource *ResourceFile::dialog(int id) const
{
    auto found = dialogs_.find(id);
    return found == dialogs_.end() ? nullptr : &found->second;
}

const std::string *ResourceFile::string(int id) const
{
    auto found = strings_.find(id);
    return found == strings_.end() ? nullptr : &found->second;
}

win_dialog_template dialog_template(const DialogResource &dialog, std::vector<win_dialog_control> &controls)
{
    // The vector is refilled for this template, so a template made earlier with the same vector is
    // no longer valid.
    controls.clear();
    for (const ControlResource &control : dialog.controls)
        controls.push_back({control.id, control.class_name.c_str(), control.text.c_str(), control.style, control.x,
                            control.y, control.width, control.height});
    // The address of the controls is taken after the loop, because push_back may move the array as
    // it grows. The texts are not copied but point into the resource.
    return {dialog.caption.c_str(), dialog.x, dialog.y, dialog.width, dialog.height, dialog.font_face.c_str(),
            dialog.font_points, controls.data(), int(controls.size())};
}

} // namespace yvui
