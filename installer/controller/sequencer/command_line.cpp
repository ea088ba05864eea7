// The installer's command line read into the sequencer record: switches compared whole with
// ASCII case ignored, the paths of /prd, /rspsrc and /rspdest checked and normalised, the lists
// of /install and /deinstall. Every value is bounded by the record's fields before it is kept.
#include "sequencer_internal.h"

#include <cstring>
#include <string>

namespace vantrel {

namespace {

// yvtxsm gives nonzero for equal texts, the reverse of strcmp. The length of 65535 makes it a
// comparison of the whole switch rather than of a prefix.
bool is(const char *argument, const char *name) { return yvtxsm(argument, name, 65535) != 0; }

// Doubled backslashes reduced to one and a trailing one removed (a bare drive keeps its own).
std::string cleaned(std::string path)
{
    for (char &c : path)
        if (c == '/')
            c = '\\';
    // Slashes are already backslashes here, so mixed runs collapse too: "C:/a//b/" becomes
    // "C:\a\b". The size test below keeps "C:\" whole, and a lone "\" is kept because its size is
    // 1.
    std::string out;
    for (char c : path)
        if (!(c == '\\' && !out.empty() && out.back() == '\\'))
            out += c;
    if (out.size() > 1 && out.back() == '\\' && !(out.size() == 3 && out[1] == ':'))
        out.pop_back();
    return out;
}

// The stored form: forward slashes to backslashes, trailing blanks cut, a bare drive with its
// backslash.
std::string normalised(std::string path)
{
    for (char &c : path)
        if (c == '/')
            c = '\\';
    // Blanks go first so that the drive test sees the bare form: "D: " is cut to "D:" and then
    // becomes "D:\".
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t'))
        path.pop_back();
    if (path.size() == 2 && path[1] == ':')
        path += '\\';
    return path;
}

// Each field holds 259 characters and a terminator, which matches the longest path that split
// accepts.
struct Parts {
    char drive[260] = "", directory[260] = "", name[260] = "", extension[260] = "";
};

// yvsdup is given no buffer sizes, so the length check is what keeps each part within its field. A
// false result leaves the parts empty.
bool split(const std::string &path, Parts &parts)
{
    if (path.size() > 259)
        return false;
    std::string separated = path;
    for (char &c : separated)
        if (c == '/')
            c = '\\';
    yvsdup(separated.c_str(), parts.drive, parts.directory, parts.name, parts.extension);
    return true;
}

std::string composed(const char *drive, const char *directory, const char *name, const char *extension)
{
    // yvsdcm is given no size either. Four parts of at most 259 characters come to 1036, which
    // leaves room in 1100 for separators and the terminator.
    char out[1100];
    yvsdcm(out, drive, directory, name, extension);
    return out;
}

bool exists(const std::string &path, bool directory)
{
    int32_t there = 0, is_directory = 0;
    if (yvsdex(path.c_str(), &there) != 0 || !there)
        return false;
    // With directory false it is enough that something is there; the second query is made only
    // when the path must be a directory.
    if (!directory)
        return true;
    return yvsdft(path.c_str(), &is_directory) == 0 && is_directory;
}

// The old block is released before the new one is stored, so a repeated switch replaces its
// earlier value and the last one counts.
void keep(char *&field, const std::string &text)
{
    yvsdfm(field);
    field = block(text);
}

}  // namespace

// Returns 0, or -1 with the error recorded at the first bad argument. Fields set by earlier
// switches keep their values after a failure. /nodde is accepted and changes nothing.
int32_t parse_command_line(yvsqrecord *sequencer, int32_t argc, char **argv)
{
    auto fail = [&](uint32_t main, uint32_t detail) {
        record_error(sequencer, main, detail);
        return -1;
    };
    for (int32_t i = 1; i < argc; ++i) {
        const char *argument = argv[i] ? argv[i] : "";
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (is(argument, "/silent")) {
            sequencer->silent = 1;
        } else if (is(argument, "/attended")) {
            sequencer->attended = 1;
        } else if (is(argument, "/minimized")) {
            sequencer->minimized = 1;
        } else if (is(argument, "/switch")) {
            sequencer->switch_homes = 1;
        } else if (is(argument, "/configure")) {
            sequencer->installation_mode = 2;
        } else if (is(argument, "/bootstrap")) {
            sequencer->installation_mode = 3;
        } else if (is(argument, "/nodde")) {
        } else if (is(argument, "/prd")) {
            if (!next)
                return fail(150, 152);
            ++i;
            Parts parts;
            if (!split(next, parts))
                return fail(150, 151);
            // A path with an extension is taken as a file, and its directory is what counts:
            // "C:\cd\x.prd" gives "C:\cd". A bare "x.prd" leaves an empty directory, which is
            // refused below.
            std::string directory =
                parts.extension[0] ? composed(parts.drive, parts.directory, "", "") : std::string(next);
            directory = cleaned(directory);
            if (directory.empty() || !exists(directory, true))
                return fail(150, 151);
            keep(sequencer->products_directory, normalised(directory));
        } else if (is(argument, "/rspsrc")) {
            if (!next)
                return fail(150, 154);
            ++i;
            Parts parts;
            if (!split(next, parts))
                return fail(150, 153);
            std::string path =
                cleaned(composed(parts.drive, parts.directory, parts.name, parts.extension[0] ? parts.extension : "rsp"));
            // The length is tested again because a default extension may have been added after
            // split accepted the path.
            if (path.size() > 259 || !exists(path, false))
                return fail(150, 153);
            keep(sequencer->response_source, normalised(path));
        } else if (is(argument, "/rspdest")) {
            if (!next)
                return fail(150, 156);
            ++i;
            Parts parts;
            if (!split(next, parts) || !parts.name[0])
                return fail(150, 155);
            std::string directory = cleaned(composed(parts.drive, parts.directory, "", ""));
            // The response file itself may be missing, since it is the destination; just its
            // directory must exist. A bare name has no directory part and skips the test.
            if (!directory.empty() && !exists(directory, true))
                return fail(150, 155);
            std::string path =
                cleaned(composed(parts.drive, parts.directory, parts.name, parts.extension[0] ? parts.extension : "rsp"));
            if (path.size() > 259)
                return fail(150, 155);
            keep(sequencer->response_destination, normalised(path));
            sequencer->recording = 1;
        } else if (is(argument, "/resultMessage")) {
            if (!next)
                return fail(150, 163);
            ++i;
            keep(sequencer->result_file, next);
        } else if (is(argument, "/install") || is(argument, "/deinstall")) {
            bool install = is(argument, "/install");
            std::snprintf(sequencer->action_switch, sizeof sequencer->action_switch, "%s", argument);
            // A following argument that starts with "/" is read as the next switch, not as a list.
            // So "/install a,b" keeps the list "a,b", and "/install /prd D:\x" keeps none.
            if (next && next[0] != '/') {
                keep(install ? sequencer->install_list : sequencer->deinstall_list, next);
                ++i;
            } else if (!install) {
                return fail(150, 158);
            } else if (next && !is(next, "/prd")) {
                // An /install without a list is accepted at the end of the line or directly before
                // /prd; "/install /silent" fails with 157. A /deinstall without a list fails in
                // the branch above.
                return fail(150, 157);
            }
        } else {
            record_error(sequencer, message(sequencer, 159), argument);
            return -1;
        }
    }
    // Tested after the loop so that the order of the two switches doesn't matter.
    if (sequencer->install_list && sequencer->deinstall_list)
        return fail(160, 161);
    return 0;
}

}  // namespace vantrel
