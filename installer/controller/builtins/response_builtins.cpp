// The response-file built-ins: another source or destination chosen (or the command line's
// again), one response read or written by its composite key, and recording switched off and on.
// Entries: set_source_response_file (also set_master_response_file),
// set_destination_response_file, modify_response, translate_response, suspend_recording,
// resume_recording.
#include "builtin_support.h"

#include <cstring>

namespace {

using vantrel::Call;

void copy_path(char (&target)[260], const std::string &path)
{
    yvtxcp(target, path.c_str(), sizeof target - 1);
}

VANTREL_ENTRY(set_source_response_file)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvinsession *session = call.session();
    if (!session)
        return yvvlmf(context);
    if (count != 1) {
        copy_path(session->response_source, session->default_response_source);
        return nullptr;
    }
    if (!call.is(0, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2355);
    std::string path = call.text(0);
    int32_t exists = 0;
    if (path.size() >= sizeof session->response_source || yvsdex(path.c_str(), &exists) || !exists)
        return call.raise("FILE_NOT_FOUND", 1638);
    copy_path(session->response_source, path);
    return nullptr;
}

VANTREL_ENTRY(set_destination_response_file)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvinsession *session = call.session();
    if (!session)
        return yvvlmf(context);
    if (count != 1) {
        copy_path(session->response_destination, session->default_response_destination);
        return nullptr;
    }
    if (!call.is(0, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2355);
    std::string path = call.text(0);
    if (path.size() >= sizeof session->response_destination)
        return call.raise("INVALID_FILE_NAME", 1639);
    char copy[260], drive[260], directory[260], name[260], extension[260], folder[260];
    copy_path(copy, path);
    yvsdpt(copy);
    yvsdup(copy, drive, directory, name, extension);
    yvsdcm(folder, drive, directory, "", "");
    int32_t exists = 0, is_directory = 0;
    if (!*folder || yvsdex(folder, &exists) || !exists || yvsdft(folder, &is_directory) || !is_directory)
        return call.raise("INVALID_FILE_NAME", 1639);
    copy_path(session->response_destination, path);
    return nullptr;
}

// The composite key "name.key", or "" when it cannot be made.
std::string composite(const std::string &name, const std::string &key)
{
    char *made = nullptr;
    std::string out;
    if (yvrfcmk(name.c_str(), key.c_str(), &made) && made)
        out = made;
    yvsdfm(made);
    return out;
}

VANTREL_ENTRY(modify_response)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvinsession *session = call.session();
    if (!session || !session->response_destination[0])
        return call.raise("FILE_NOT_FOUND", 1640);
    if (!call.is(0, YVVL_STRING) || !call.is(2, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2355);
    std::string key = composite(call.text(2), call.text(0));
    const char *file = session->response_destination;
    yvvl value = call.argument(1);
    int32_t status = 1;
    switch (yvvltp(value)) {
    case YVVL_STRING:
        status = yvrfresg_RecordYVSG(context, parser, file, key.c_str(), yvvlgd(context, value), " =");
        break;
    case YVVL_LIST: status = yvrfrels_RecordYVLS(context, parser, file, key.c_str(), value, " ="); break;
    case YVVL_BOOLEAN: status = yvrfrebl_RecordBoolean(context, parser, file, key.c_str(), call.truth(1), " ="); break;
    default: break;
    }
    return status ? call.raise("OS_ERROR", 1644) : nullptr;
}

VANTREL_ENTRY(translate_response)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (!call.is(0, YVVL_STRING) || !call.is(1, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2355);
    yvinsession *session = call.session();
    if (!session || !session->response_source[0])
        return call.raise("FILE_NOT_FOUND", 1641);
    std::string key = composite(call.text(1), call.text(0));
    yvvl value = yvrfgbv(context, parser, space, key.c_str(), session->response_source);
    if (!value || yvvltp(value) == YVVL_VOID)
        return call.raise("UNBOUND_VARIABLE", 1642);
    return call.anchor(value);
}

VANTREL_ENTRY(suspend_recording)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvinsession *session = call.session();
    if (!session || !session->recording)
        return call.raise("RECORD_MODE_ALREADY_OFF", 1645);
    session->recording = 0;
    return nullptr;
}

VANTREL_ENTRY(resume_recording)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvinsession *session = call.session();
    if (session && session->recording)
        return call.raise("RECORD_MODE_ALREADY_ON", 1646);
    if (!session || !session->response_destination[0])
        return call.raise("FILE_NOT_FOUND", 1640);
    session->recording = 1;
    return nullptr;
}

// The older name of the source choice: its own function object, the same entry.
constexpr yvfn_entry set_master_response_file = set_source_response_file;

}  // namespace

namespace vantrel {

void add_response_builtins(yvmmctx *context, yvnsspace *table, const Types &t)
{
    add(context, table, "set_master_response_file", set_master_response_file, {t.optional, t.string});
    add(context, table, "set_source_response_file", set_source_response_file, {t.optional, t.string});
    add(context, table, "set_destination_response_file", set_destination_response_file, {t.optional, t.string});
    add(context, table, "modify_response", modify_response, {t.string, t.any, t.string});
    add(context, table, "translate_response", translate_response, {t.string, t.string});
    add(context, table, "suspend_recording", suspend_recording, {});
    add(context, table, "resume_recording", resume_recording, {});
}

}  // namespace vantrel
