// Fuzz target: templates from outside text, through the "$n" substitution and through the
// error stack's "%s" / "%[n]s" message formatter.
#include "ca_context.h"
#include "rem.h"
#include "ca_search.h"

#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string templ(reinterpret_cast<const char *>(data), size < 2048 ? size : 2048);
    templ = templ.c_str();
    ca_context *c = caxcreate(nullptr);
    const char *args[] = {"first", nullptr, "third", ""};
    for (size_t room : {0, 1, 7, 64}) {
        char *out = caussb(c, room, nullptr, templ.c_str(), 4, args);
        if (out)
            c->free(c, out);
    }
    // The template as a message resource of a new resource file that is never committed, so
    // closing it at shut-down removes it again.
    ut_context *ut = utcnc();
    rem_startup s{};
    remsu(ut, &s);
    char path[] = "/tmp/template-fuzz-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) {
        close(fd);
        unlink(path);
    }
    rem_file_request q{0x01, path, 0, nullptr, nullptr, 0};
    rem_resource_file *file = remfcr(ut, &q);
    rem_node *root = remncr(ut);
    remnss(ut, root, "m", templ.c_str(), -1, 1);
    if (file && remrcr(ut, file, "calaa2", "m") == 0)
        remrsc(ut, file, "calaa2", "m", root, nullptr);
    remndy(ut, root, nullptr);
    ca_context_attributes a{};
    a.mask = CAX_ATTR_REM_CONTEXT;
    a.rem_context = ut;
    caxset(c, &a);
    char p1[] = "one", p2[] = "two";
    char *params[] = {p1, p2};
    ca_error_entry e = {0x10160002u, 2, params};
    for (int32_t room : {0, 5, 100}) {
        char buffer[128];
        int32_t length = room;
        caxerfmtmsg(c, &e, "m", buffer, &length, nullptr);
    }
    caxdestroy(c);
    remsd(ut);
    utcnd(ut);
    return 0;
}
