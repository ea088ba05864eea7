// The installer's own messages, read in the user's language from the message file of product
// "ZQNINST" and facility "yvn" and kept whole in memory per handle, and the few language
// questions the installer asks. The language context is shared by every open handle.
#include "hollvard.h"
#include "hollvard_internal.h"

#include "ulsmere.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct yvnlhandle {
    int32_t open;
    void *cache;
    lmshandle *reader;
    lxhnd *language;
    lxhnd own_language;
};

namespace {

constexpr char kAmerican[] = "AMERICAN_AMERICA.US7ASCII";

// Handles are opened and closed on one thread, as the installer's windows are.
uint16_t initialisations = 0;
lxctx shared_context{};
bool context_ready = false;

lxctx *prepared_context()
{
    if (!context_ready) {
        std::memset(&shared_context, 0, sizeof shared_context);
        lxinitc(&shared_context, nullptr, nullptr, 0);
        context_ready = true;
    }
    return &shared_context;
}

void end_context()
{
    if (context_ready)
        lxlterm(&shared_context);
    std::memset(&shared_context, 0, sizeof shared_context);
    context_ready = false;
}

std::string program_directory()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string text(path, size_t(n));
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

bool opened(const lmshandle *reader)
{
    return reader->state >= 2;
}

int32_t information(const lxhnd *language, int item, char *buffer, size_t size)
{
    buffer[0] = '\0';
    if (!lxhlinfo(language, item, buffer, size, prepared_context()))
        return 2;
    return buffer[0] ? YVSD_OK : 2;
}

int32_t named_item(const char *name, int item, char *buffer, uint16_t size)
{
    yvnlsdl();
    if (!buffer || size == 0)
        return YVSD_FAILED;
    lxhnd language{};
    if (!name || !lxhlntoid(name, std::strlen(name), &language, prepared_context())) {
        buffer[0] = '\0';
        return 1;
    }
    return information(&language, item, buffer, size);
}

}  // namespace

extern "C" {

yvnlhandle *yvnlsmk(void)
{
    auto *handle = static_cast<yvnlhandle *>(std::calloc(1, sizeof(yvnlhandle)));
    return handle;
}

int32_t yvnlinw(yvnlhandle *handle)
{
    return yvnlin_Initialize(handle, handle ? &handle->own_language : nullptr);
}

int32_t yvnlinl(yvnlhandle *handle, const char *language)
{
    if (handle && language &&
        lxhlntoid(language, std::strlen(language), &handle->own_language, prepared_context()))
        handle->language = &handle->own_language;
    return yvnlin_Initialize(handle, handle ? &handle->own_language : nullptr);
}

int32_t yvnlin_Initialize(yvnlhandle *handle, lxhnd *language_buffer)
{
    ++initialisations;
    yvnlsdl();
    lxctx *context = prepared_context();
    if (!handle || !language_buffer)
        return YVSD_FAILED;
    if (!handle->language) {
        if (lxhcurrlangid(language_buffer, context) ||
            lxhlntoid(kAmerican, sizeof kAmerican - 1, language_buffer, context))
            handle->language = language_buffer;
        else
            return YVSD_FAILED;
    }
    handle->open = 0;
    if (!handle->reader)
        handle->reader = static_cast<lmshandle *>(std::calloc(1, sizeof(lmshandle)));
    if (!handle->reader)
        return YVSD_FAILED;
    uint32_t required = 0;
    bool found = false;
    for (const char *directory : {".", "..\\dbs"}) {
        lmsaid(handle->reader, directory, "ZQNINST", "yvn", nullptr, handle->language, context, &required);
        if ((found = opened(handle->reader)))
            break;
    }
    if (!found) {
        lmsaip(handle->reader, "ZQNINST", "yvn", nullptr, handle->language, context, &required);
        found = opened(handle->reader);
    }
    if (!found)
        return YVSD_PATH_NOT_FOUND;
    handle->open = 1;
    std::free(handle->cache);
    handle->cache = std::malloc(required ? required : 1);
    if (!handle->cache)
        return YVSD_FAILED;
    lmsacin(handle->cache, required, 0);
    lmsacbn(handle->reader, handle->cache, 1);
    return YVSD_OK;
}

size_t yvnl_sought_file(char *buffer, size_t size)
{
    auto variable = [](const char *name) {
        char value[257];
        int32_t n = slctbev(nullptr, name, uint32_t(std::strlen(name)), value, sizeof value - 1, 0);
        return n > 0 ? std::string(value, size_t(n)) : std::string();
    };
    std::string folder = variable("ZQNINST");
    if (folder.empty())
        folder = variable("UTILITY_MSG");
    if (folder.empty()) {
        std::string home = variable("QUENDAL_HOME"), dbs = variable("QUENDAL_DBS");
        folder = home + (home.empty() || home.back() == '\\' || home.back() == '/' ? "" : "/") +
                 (dbs.empty() ? "DBS" : dbs);
    }
    std::string path = folder + (folder.back() == '\\' || folder.back() == '/' ? "" : "/") + "yvnUS.MSB";
    for (char &c : path)
        if (c == '\\')
            c = '/';
    if (buffer && path.size() < size)
        std::memcpy(buffer, path.c_str(), path.size() + 1);
    return path.size();
}

void yvnlsh_Shutdown(yvnlhandle *handle)
{
    if (initialisations)
        --initialisations;
    if (handle && handle->open)
        lmsatrm(handle->reader);
    if (handle) {
        std::free(handle->cache);
        std::free(handle->reader);
        std::free(handle);
    }
    if (initialisations == 0)
        end_context();
}

int32_t yvnlgst(yvnlhandle *handle, uint32_t number, char **text)
{
    *text = nullptr;
    if (!handle || !handle->open || !handle->reader)
        return YVSD_FAILED;
    char buffer[1024];
    const char *message = lmsagbf(handle->reader, number, buffer, sizeof buffer);
    *text = yvtxds(message ? message : "");
    if (!*text)
        return YVSD_NO_MEMORY;
    return handle->reader->status == LMS_FOUND ? YVSD_OK : YVSD_PATH_NOT_FOUND;
}

int32_t yvnlsdl(void)
{
    std::string beside = program_directory() + "/nlb";
    struct stat st;
    if (stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return setenv("ZQN_NLS32", beside.c_str(), 1) == 0 ? YVSD_OK : YVSD_FAILED;
    char value[1024];
    if (yvsdtr("YV_NLS32", "$QUENDAL", nullptr, value, sizeof value, 0) != YVSD_OK)
        return YVSD_FAILED;
    return setenv("ZQN_NLS32", value, 1) == 0 ? YVSD_OK : YVSD_FAILED;
}

int32_t yvnlgl(char *buffer)
{
    yvnlsdl();
    lxhnd language{};
    buffer[0] = '\0';
    if (!lxhcurrlangid(&language, prepared_context()))
        return 1;
    return information(&language, 61, buffer, 4);
}

int32_t yvnlghs(char *buffer)
{
    yvnlsdl();
    lxhnd language{};
    buffer[0] = '\0';
    if (!lxhcurrlangid(&language, prepared_context()) &&
        !lxhlntoid(kAmerican, sizeof kAmerican - 1, &language, prepared_context()))
        return 1;
    return information(&language, 61, buffer, 4);
}

int32_t yvnlgab(const char *language, char *buffer, uint16_t size)
{
    return named_item(language, 61, buffer, size);
}

int32_t yvnlgnm(const char *language, char *buffer, uint16_t size)
{
    return named_item(language, 60, buffer, size);
}

}  // extern "C"
