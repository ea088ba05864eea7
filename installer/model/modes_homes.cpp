// The controller's entry points into the interpreter record: the installation mode, the homes
// with the registrations of the mode, the distribution with its products, and the readers of
// product, registration and map files into a namespace.
//
// Entry points: yvinsj, yvincm, yvinsr, yvinsp, yvinsz, yvindp, yvindrp, yvinevd.
#include "distribution_files.h"
#include "model_internal.h"

#include <cstring>
#include <string>
#include <vector>

using namespace pendrax_model;

namespace {

// Keeps the interpreter record's mode, homes and namespaces current and fills those namespaces
// from files. The mode number picks both the namespace field and the place of the registration
// file, while a distribution directory is recognised by a .prd file with the name that yvsdgos
// gives. A load replaces the target namespace first, then records the home, then runs a lexer over
// the file so that rows are bound in the new namespace. Readers that get their namespace from the
// caller add to it instead. A home may be held as a record string, a session copy and a global
// name, so a change has to reach each of them.
const char *const kModeNames[] = {"stand_alone", "local", "configuration", "bootstrap", "shared"};

// The namespace field of the record that holds the registrations of a mode.
yvnsspace **mode_field(yvinrecord *record, uint32_t mode)
{
    // Modes 0 and 1 share one field, as do 2 and 3, so loading mode 3 replaces what mode 2 had
    // loaded. The address is returned because renew stores a new namespace there; any other number
    // gives null, which callers test.
    switch (mode) {
    case 0:
    case 1: return &record->local_mode;
    case 2:
    case 3: return &record->configuration_mode;
    case 4: return &record->shared_mode;
    default: return nullptr;
    }
}

void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }

// Values of the model's kinds, which the script language's own destroyer does not know.
void destroy_value(yvmmctx *context, void *value)
{
    // The model's own kinds are tested first and yvvlds takes whatever is left. A new model kind
    // that can be bound in a namespace needs its branch before that last one.
    if (yvvlir(context, value))
        yvrdds(context, value);
    else if (yvvlip(context, value))
        yvpdds(context, value);
    else if (yvvlig(context, value))
        yvgpds(context, value);
    else
        yvvlds(context, value);
}

// A namespace emptied: its values destroyed, a new one of 683 buckets under the global one.
void renew(yvmmctx *context, yvinrecord *record, yvnsspace **space)
{
    // The field may still be null on the first load. Afterwards pointers to the old namespace or
    // its values are dead, so callers read the field again after this call.
    if (*space)
        yvnsds(context, *space, destroy_name, destroy_value);
    *space = yvnsmk(context, record->global, 683);
}

void replace_string(yvmmctx *context, void **field, const char *text)
{
    // The old string goes before the text is read, so text must not point into the string that the
    // field holds.
    yvsgds(context, *field);
    *field = yvsgmk(context, text ? text : "");
}

void copy_into(char *buffer, size_t size, const char *text)
{
    // strncpy leaves no terminator when it cuts, hence the explicit one. A size of 261 keeps at
    // most 260 characters; size must be at least 1, or size - 1 wraps.
    std::strncpy(buffer, text ? text : "", size - 1);
    buffer[size - 1] = '\0';
}

void set_installer_home(yvmmctx *context, yvinrecord *record, const char *text)
{
    replace_string(context, &record->installer_home, text);
    yvinsc(context, record, record->installer_home);
}

void set_shared_home(yvmmctx *context, yvinrecord *record, const char *text)
{
    // The session has a fixed array, so a long path is cut there, while the record's string below
    // gets the whole text.
    if (record->session)
        copy_into(record->session->shared_home, sizeof record->session->shared_home, text);
    replace_string(context, &record->shared_home, text);
    yvinsc(context, record, record->shared_home);
}

void set_product_home(yvmmctx *context, yvinrecord *record, const char *text_in, bool volume)
{
    // Copied before anything is freed, so text_in may point into session->product_home or the
    // record's own string, both of which are replaced below.
    std::string text = text_in ? text_in : "";
    if (yvinsession *session = record->session) {
        yvsdfm(session->product_home);
        session->product_home = yvtxds(text.c_str());
    }
    replace_string(context, &record->product_home, text.c_str());
    yvsgds(context, record->alternate_product_home);
    record->alternate_product_home = nullptr;
    yvsdud(text.empty() ? "." : text.c_str());
    std::vector<char> normal(text.begin(), text.end());
    // Two bytes more than the text: the terminator and room for one further character, since
    // yvsddr works in this buffer. "C:\X" has four characters and gets six bytes.
    normal.resize(text.size() + 2, '\0');
    yvsddr(normal.data());
    yvinssv(context, record, record->global, "product_home", normal.data());
    // Without volume the label and number of the previous home stay in the record.
    if (!volume)
        return;
    // Cleared first because an empty path skips the query, and the label and number must not
    // remain those of the earlier volume.
    record->volume_label[0] = '\0';
    record->volume_number = 0;
    int32_t disk = 0;
    if (!text.empty() && yvsdfgv(nullptr, record->volume_label, &disk) == 0)
        record->volume_number = uint32_t(disk);
}

std::string global_text(yvmmctx *context, yvinrecord *record, const char *name)
{
    // A name bound to something other than a string gives empty text, never null, since building a
    // std::string from null is undefined.
    yvvl value = yvnslu(context, record->global, yvvrmk(context, record->global, name));
    const char *text = yvvltp(value) == YVVL_STRING ? text_of(context, yvvlgd(context, value)) : nullptr;
    return text ? text : "";
}

bool file_in(const std::string &directory, const char *name, const char *extension)
{
    std::string path = directory + "\\" + name + "." + extension;
    int32_t there = 0;
    // Both tests count: a query that fails is treated as no file, whatever it left in the flag.
    return yvsdex(path.c_str(), &there) == 0 && there;
}

yvlxlexer *lexer_on(yvmmctx *context, yvinrecord *record, yvnsspace *functions, yvnsspace *name_space,
                    const std::string &path, int32_t expanding)
{
    // The lexer takes the path in four pieces. The result may be null, and a lexer that was made
    // belongs to the caller, who ends it with yvlxds.
    PathParts parts = split_path(path);
    return yvlxmk(context, yvinga(context, record), functions, name_space, 0, expanding, parts.drive.c_str(),
                  parts.directory.c_str(), parts.name.c_str(), parts.extension.c_str());
}

}  // namespace

namespace pendrax_model {

void change_product_home(yvmmctx *context, yvinrecord *record, const char *text, bool volume)
{
    // Gives the rest of the model access to the helper above, which is local to this file.
    set_product_home(context, record, text, volume);
}

}  // namespace pendrax_model

extern "C" {

void yvinsj(yvmmctx *context, yvinrecord *record, uint32_t mode)
{
    if (!usable(context) || !record)
        return;
    // The record owns its mode value, so the old one is destroyed before the new one is stored. A
    // number of 5 or more is still stored, but its global name becomes empty text.
    yvvlds(context, record->mode);
    void *number = yvnmmk(context, mode);
    record->mode = number ? yvvlmn(context, number) : nullptr;
    yvinsav(context, record, record->global, "installation_mode", mode < 5 ? kModeNames[mode] : "");
}

yvnsspace *yvincm(yvmmctx *context, yvinrecord *record, void *name)
{
    if (!usable(context) || !record)
        return nullptr;
    // A name that is text decides alone: an unknown one gives null and does not fall back to the
    // current mode. Only a name without text reaches the lookup by record->mode.
    if (const char *text = text_of(context, name)) {
        if (same_name(text, "configuration"))
            return record->configuration_mode;
        if (same_name(text, "local"))
            return record->local_mode;
        return same_name(text, "shared") ? record->shared_mode : nullptr;
    }
    yvnsspace **field = mode_field(record, number_of(context, yvvlgd(context, record->mode)));
    return field ? *field : nullptr;
}

void yvinsz(yvmmctx *context, yvinrecord *record, const char *text)
{
    if (!usable(context) || !record)
        return;
    if (record->session)
        copy_into(record->session->home, sizeof record->session->home, text);
    replace_string(context, &record->home, text);
    yvinsc(context, record, record->home);
}

void yvinsr(yvinsession *session, char *path, int32_t *line, void *mode, int32_t *result)
{
    *line = 0;
    *result = 0;
    yvmmctx *context = session ? session->context : nullptr;
    yvinrecord *record = session ? session->record : nullptr;
    if (!usable(context) || !record || !path)
        return;
    // yvsdpt works on the caller's own buffer, so path must be writable, and the lines below use
    // it as yvsdpt leaves it.
    yvsdpt(path);
    uint32_t number = number_of(context, mode);
    yvnsspace **field = mode_field(record, number);
    if (!field)
        return;
    // An unknown mode has returned by now with nothing changed. From here the old registrations
    // are gone, even if the file cannot be opened.
    renew(context, record, field);
    const char *os = yvsdgos() ? yvsdgos() : "";
    std::string directory = path, file = os;
    // With path "C:\Q", modes 0, 1 and 4 read "C:\Q\zqninst\" plus the yvsdgos name and ".rgs";
    // modes 2 and 3 read "C:\Q\" plus the current_username text and ".rgs".
    if (number <= 1) {
        directory = std::string(path) + "\\zqninst";
        yvinsz(context, record, path);
        set_installer_home(context, record, directory.c_str());
        yvinssv(context, record, record->global, "QUENDAL_HOME", path);
        yvinssv(context, record, record->global, "installer_home", directory.c_str());
    } else if (number <= 3) {
        file = global_text(context, record, "current_username");
    } else {
        directory = std::string(path) + "\\zqninst";
        set_shared_home(context, record, path);
        yvinssv(context, record, record->global, "SHARED_QUENDAL_HOME", path);
    }
    file = file.substr(0, 256);
    yvlxlexer *lexer = lexer_on(context, record, yvingf(context, record), *field, directory + "\\" + file + ".rgs", 1);
    if (!lexer)
        return;
    *result = yvpsre(context, lexer, mode);
    // The line is asked for while the lexer still exists, and only for a result other than 1;
    // otherwise it stays 0.
    if (*result != 1)
        *line = yvlxgl(context, lexer);
    yvlxds(context, lexer);
}

int32_t yvindp(yvinsession *session, yvnsspace *name_space, const char *path, int32_t *line)
{
    yvmmctx *context = session ? session->context : nullptr;
    yvinrecord *record = session ? session->record : nullptr;
    if (!usable(context) || !record || !path)
        return 0;
    yvlxlexer *lexer = lexer_on(context, record, nullptr, name_space, path, 1);
    if (!lexer)
        return 0;
    int32_t result = 1;
    for (;;) {
        // yvpspd gives null both at the end and at a malformed row, so the end is looked for
        // first. The token is then put back, because the row parser needs the row from its first
        // token.
        void *token = yvlxgt(context, lexer);
        if (yvtkkd(token) == YVTK_NONE || yvtieo(context, token))
            break;
        yvlxut(context, lexer);
        void *product = yvpspd(context, lexer);
        // Rows read before the malformed one stay bound in name_space.
        if (!product) {
            result = 0;
            *line = yvlxgl(context, lexer);
            break;
        }
        yvnsbn(context, name_space, yvpdgn(context, product), yvvlmp(context, product));
    }
    yvlxds(context, lexer);
    return result;
}

int32_t yvindrp(yvinsession *session, yvnsspace *name_space, const char *path, int32_t *line, void *mode)
{
    yvmmctx *context = session ? session->context : nullptr;
    yvinrecord *record = session ? session->record : nullptr;
    if (!usable(context) || !record || !path)
        return 0;
    yvlxlexer *lexer = lexer_on(context, record, nullptr, name_space, path, 1);
    if (!lexer)
        return 0;
    // name_space is not emptied here, so the rows join what it already holds. *line is written
    // only when parsing fails, so the caller sets it beforehand.
    int32_t result = yvpsre(context, lexer, mode);
    if (result != 1)
        *line = yvlxgl(context, lexer);
    yvlxds(context, lexer);
    return result;
}

int32_t yvinevd(yvinsession *session, yvnsspace *name_space, const char *path, void *product, uint32_t kind)
{
    yvmmctx *context = session ? session->context : nullptr;
    yvinrecord *record = session ? session->record : nullptr;
    // Only the low 16 bits of kind are compared, so 0x10001 passes as 1.
    if (!usable(context) || !record || !path || uint16_t(kind) != 1)
        return 0;
    yvlxlexer *lexer = lexer_on(context, record, nullptr, name_space, path, 0);
    if (!lexer)
        return 0;
    // The two bases go together: product home with the product's location, or home with the
    // installer name when no product is given.
    bool of_product = !none(product);
    void *first = of_product ? record->product_home : record->home;
    void *second = of_product ? yvpdgl(context, product) : record->installer_name;
    yvpsgp(context, lexer, first, second, of_product ? product : nullptr, nullptr, 0);
    yvlxds(context, lexer);
    return 0;
}

void yvinsp(yvinsession *session, const char *source, int32_t *line, int32_t *result, int32_t *product_list,
            void *default_directory, int32_t drive_search, char *directory_out)
{
    *line = 0;
    *result = 1;
    *product_list = 0;
    yvmmctx *context = session ? session->context : nullptr;
    yvinrecord *record = session ? session->record : nullptr;
    if (!usable(context) || !record)
        return;
    const char *os = yvsdgos() ? yvsdgos() : "";
    std::string directory;
    bool found = false;
    // The places are tried in order: source, the drives if asked for, then the default directory.
    // The first one with the .prd file wins.
    if (source && *source) {
        // yvsdpt needs a writable buffer and source is const, so it gets a copy with the
        // terminator included.
        std::vector<char> copy(source, source + std::strlen(source) + 1);
        yvsdpt(copy.data());
        directory = copy.data();
        found = file_in(directory, os, "prd");
    }
    if (!found && drive_search) {
        char root[8] = "";
        while (!found && yvsdfd(root) != 0 && root[0]) {
            // Only the first two characters are kept, since file_in adds the backslash: "E:\"
            // becomes "E:".
            directory = std::string(root, 2);
            found = file_in(directory, os, "prd");
        }
    }
    if (!found) {
        const char *fallback = text_of(context, default_directory);
        // The null test must come first, because file_in would build a std::string from the
        // pointer.
        if (!fallback || !*fallback || !file_in(fallback, os, "prd")) {
            // No distribution: the product home and volume are cleared, record->product is left as
            // it was, and *result stays 1.
            set_product_home(context, record, "", true);
            return;
        }
        directory = fallback;
    }
    if (file_in(directory, "user", "nls"))
        yvvlds(context, yvinevp(session, record->global, (directory + "\\user.nls").c_str(), nullptr, 1, 10, 0,
                                nullptr));
    // Must precede the yvindp call, which takes record->product as its target.
    renew(context, record, &record->product);
    set_product_home(context, record, directory.c_str(), true);
    *result = yvindp(session, record->product, (directory + "\\" + os + ".prd").c_str(), line);
    // Starts at 1 so that a failed query leaves directory_out alone. The caller's buffer must hold
    // 261 bytes.
    int32_t removable = 1;
    if (directory_out && yvsdvrm(directory.c_str(), &removable) == 0 && !removable)
        copy_into(directory_out, 261, directory.c_str());
}

}  // extern "C"
