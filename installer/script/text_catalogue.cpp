// The installer text catalogue: the resource manager started once per sequencer, the text
// resource that lies beside each script (its name with the language abbreviation as extension),
// opened when the script starts and released when it ends, and the lookup of a key in it.
// Entry points: yvrcin, yvrcds (the catalogue), yvrcnlu (a key's text); the evaluator opens and
// releases a script's texts through pendrax::open_script_texts / release_script_texts.
#include "pendrax.h"
#include "pendrax_internal.h"

#include "rem.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>

struct yvrccatalogue {
    ut_context *ut;
    char buffer[2049];  // the text a lookup reads before it is copied out
};

namespace pendrax {

struct ScriptTexts {
    yvrccatalogue *catalogue;
    rem_node *root;
    rem_node *it;
    std::string language;  // the variant a key's node is asked for before "default"
};

}  // namespace pendrax

namespace {

using pendrax::ScriptTexts;

// The language of the run: the abbreviation the sequencer binds before its start-up script.
std::string language_of(yvinsession *session)
{
    yvmmctx *context = session->context;
    yvnsspace *global = yvingg(context, session->record);
    void *variable = global ? pendrax::find_variable(context, global, "nls_abbreviation") : nullptr;
    yvvl value = variable ? yvnslu(context, global, variable) : nullptr;
    const char *text = yvvltp(value) == YVVL_STRING ? yvsgrd(context, yvvlgd(context, value)) : nullptr;
    std::string language = text ? text : "";
    for (char &c : language)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return language;
}

// The text of a string node, at most what the buffer holds: its length, or -1 when the node
// holds no string.
int32_t string_of(ut_context *ut, rem_node *node, const char *path, char *buffer, int32_t size)
{
    ut_tkstring text{buffer, 0, 0};
    if (remnls(ut, node, path, size, &text) != 0)
        return -1;
    return text.length >= 0 && text.length <= size ? text.length : size;
}

}  // namespace

int32_t pendrax::open_script_texts(yvinsession *session, ScriptTexts **texts, const char *path)
{
    *texts = nullptr;
    yvrccatalogue *catalogue = session ? static_cast<yvrccatalogue *>(session->catalogue) : nullptr;
    if (!catalogue)
        return 5;
    std::string language = language_of(session);
    char normal[260], drive[260], directory[260], name[260], extension[260];
    yvtxcp(normal, path ? path : "", sizeof normal - 1);
    yvsdpt(normal);
    yvsdup(normal, drive, directory, name, extension);
    char composed[1100];
    yvsdcm(composed, drive, directory, name, language.c_str());
    // The resource manager opens files by this system's names.
    for (char *c = composed; *c; ++c)
        if (*c == '\\')
            *c = '/';
    ut_context *ut = catalogue->ut;
    rem_file_request request{0x01 | 0x04, composed, 0, "RSRC", nullptr, 0};
    rem_resource_file *file = remfop(ut, &request);
    if (!file)
        return 22;
    rem_node *root = remncr(ut);
    if (!root) {
        remfcl(ut, file);
        return 5;
    }
    int32_t status = remrgc(ut, file, "installertext", "Installer Text", root, "it");
    rem_node *it = status == 0 ? remnfd(ut, root, "it") : nullptr;
    remfcl(ut, file);
    auto *made = it ? new (std::nothrow) ScriptTexts{catalogue, root, it, language} : nullptr;
    if (!made) {
        remndy(ut, root, nullptr);
        return it ? 5 : 20;
    }
    *texts = made;
    return 0;
}

void pendrax::release_script_texts(ScriptTexts **texts)
{
    if (!*texts)
        return;
    ut_context *ut = (*texts)->catalogue->ut;
    remndy(ut, (*texts)->it, nullptr);
    remndy(ut, (*texts)->root, nullptr);
    delete *texts;
    *texts = nullptr;
}

extern "C" {

int32_t yvrcin(yvinsession *session)
{
    if (!session)
        return 5;
    session->catalogue = nullptr;
    ut_context *ut = utcnc();
    if (!ut)
        return 5;
    rem_startup defaults{};
    if (remsu(ut, &defaults) != 0) {
        utcnd(ut);
        return 5;
    }
    auto *catalogue = new (std::nothrow) yvrccatalogue{ut, {}};
    if (!catalogue) {
        remsd(ut);
        utcnd(ut);
        return 5;
    }
    session->catalogue = catalogue;
    return 0;
}

int32_t yvrcds(yvinsession *session)
{
    auto *catalogue = session ? static_cast<yvrccatalogue *>(session->catalogue) : nullptr;
    if (!catalogue)
        return 0;
    remsd(catalogue->ut);
    utcnd(catalogue->ut);
    delete catalogue;
    session->catalogue = nullptr;
    return 0;
}

int32_t yvrcnlu(yvpsparser *parser, const char *key, char *output, uint32_t size)
{
    ScriptTexts *texts = parser ? pendrax::script_texts(parser) : nullptr;
    if (!texts || !texts->catalogue)
        return 22;
    if (size)
        output[0] = '\0';
    ut_context *ut = texts->catalogue->ut;
    rem_node *node = remnfd(ut, texts->it, key ? key : "");
    if (!node)
        return 20;
    char *buffer = texts->catalogue->buffer;
    const int32_t room = int32_t(sizeof texts->catalogue->buffer - 1);
    // A key's node is its text, or holds one text per language.
    int32_t length = string_of(ut, node, nullptr, buffer, room);
    if (length < 0 && !texts->language.empty() && remnfd(ut, node, texts->language.c_str()))
        length = string_of(ut, node, texts->language.c_str(), buffer, room);
    if (length < 0)
        length = string_of(ut, node, "default", buffer, room);
    if (length < 0)
        return 20;
    if (!size)
        return 0;
    size_t n = std::min<size_t>(size_t(length), size - 1);
    std::memcpy(output, buffer, n);
    output[n] = '\0';
    return 0;
}

}  // extern "C"
