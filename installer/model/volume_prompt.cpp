// The prompt for the next volume of a distribution: its text composed from message 5138, 5139
// or 5140 with the volume's name, number and system put in as plain texts, the value dialog of
// the dialog library, and the path typed there made the product home.
// Entry point: yvumvl.
#include "model_internal.h"

#include "bexolm.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace pendrax_model;

namespace {

int32_t message(yvinsession *session, uint32_t number, std::string &text)
{
    char *found = nullptr;
    int32_t status = session->messages ? yvnlgst(static_cast<yvnlhandle *>(session->messages), number, &found) : 29;
    if (status == 0 && found)
        text = found;
    else if (status == 0)
        status = 29;
    yvsdfm(found);
    return status;
}

// The prompt's text: 0, or the status of the message or of its expansion.
int32_t compose(yvinsession *session, const char *name, int32_t number, const char *system, int32_t kind,
                std::string &prompt)
{
    yvmmctx *context = session->context;
    std::string pattern;
    if (int32_t status = message(session, kind == 2 ? 5138 : kind == 1 ? 5140 : 5139, pattern))
        return status;
    yvnsspace *space = yvnsmk(context, nullptr, 7);
    if (!space)
        return 5;
    auto bind = [&](const char *variable_name, const std::string &text) {
        if (void *variable = yvvrmk(context, space, variable_name))
            yvnsbn(context, space, variable, yvsgmk(context, text.c_str()));
    };
    bind("disk_name", name ? name : "");
    bind("disk_number", std::to_string(number));
    if (kind == 2)
        bind("os_name", system ? system : "");
    char expanded[513] = {};
    int32_t status = yvistt(context, &space, pattern.c_str(), expanded, 512, 0, nullptr, session->m_suffix,
                            session->k_suffix);
    yvnsds(
        context, space, [](yvmmctx *c, void *n) { yvsgds(c, n); }, [](yvmmctx *c, void *v) { yvvlds(c, v); });
    if (status == 0)
        prompt = expanded;
    return status;
}

}  // namespace

extern "C" {

int32_t yvumvl(yvinsession *session, char *path, const char *volume_name, int32_t volume_number,
               const char *system_name, int32_t *cancelled, int32_t kind)
{
    if (!session || !session->context)
        return 5;
    std::string prompt;
    int32_t status = compose(session, volume_name, volume_number, system_name, kind, prompt);
    if (status != 0) {
        session->message_failure = 1;
        std::string failure;
        if (message(session, 592, failure) == 0)
            std::snprintf(session->message_failure_text, sizeof session->message_failure_text, "%s", failure.c_str());
        return compose(session, volume_name, volume_number, system_name, kind, prompt);
    }
    char *answer = nullptr;
    int32_t code = yvdlgvl(session->dialogs, prompt.c_str(), path ? path : "", 0, &answer);
    if (cancelled)
        *cancelled = code == 1 ? 1 : 0;
    if (path && code == 0) {
        std::vector<char> normal(std::strlen(answer ? answer : "") + 2, '\0');
        std::memcpy(normal.data(), answer ? answer : "", normal.size() - 2);
        yvsddr(normal.data());
        std::snprintf(path, 260, "%s", normal.data());
        if (session->record)
            change_product_home(session->context, session->record, path, false);
    }
    yvdlgfm(answer);
    return 0;
}

}  // extern "C"
