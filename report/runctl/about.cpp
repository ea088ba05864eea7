// The About box's text, one line per component of the running system with its version,
// and the two product file searches by which the runtime finds its help files and its
// documentation reports.
#include <cstdio>
#include <cstring>
#include <string>

#include "core.h"
#include "db.h"
#include "dep.h"
#include "dialog_items.h"
#include "help.h"
#include "jorvane.h"
#include "kolvane.h"
#include "langsupport.h"
#include "quarro_engine.h"
#include "ros.h"
#include "k25_messages.h"

namespace {

// Gathers version numbers from the running components into one text and resolves product file
// names. Each line of the text passes through the same steps: a component's numbers land in a
// shared five-element array, are formatted, and are appended, and the first error left pending
// ends the whole build and releases what was gathered. Packed version words go through one
// unpacking routine, which the database client version uses too. Both file lookups share one
// search and write into the caller's buffer.
ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

// A null name selects the call without the leading string, so the format must hold %s exactly when
// a name is passed. A line longer than 511 bytes is cut, not overrun.
std::string five(const char *format, const char *name, const unsigned v[5])
{
    char line[512];
    if (name)
        std::snprintf(line, sizeof line, format, name, v[0], v[1], v[2], v[3], v[4]);
    else
        std::snprintf(line, sizeof line, format, v[0], v[1], v[2], v[3], v[4]);
    return line;
}

bool pending(run_context *rc) { return (rc->pending_flags & ERR_PENDING_SET) != 0; }

// The product's file search; with a language, names carrying its abbreviation come first.
char *search(char *buffer, size_t size, int kind, const char *name, const ls_handle *language)
{
    sl_result result{};
    sl_search s{};
    if (!slfindinit(&result, &s)) return nullptr;
    s.prefix = "QDL_";
    s.product = "ym";
    s.suffix = "25";
    s.language = language;
    // Zero and negative answers both count as not found. The search state is disposed on either
    // outcome, but not when its initialisation failed.
    int found = slfindfile(&result, &s, kind, name, language ? 1 : 0, 0, buffer, size);
    slfinddispose(&s);
    return found > 0 ? buffer : nullptr;
}

}  // namespace

void fe_unpack_version(uint32_t word, int32_t decimal, uint16_t out[5])
{
    // Decimal words hold two digits per part: 120102 gives 12.1.2.0.0. A bit-packed word with a
    // nonzero major is at least 16777216, so the limit cannot mistake it for a decimal one.
    if (decimal && word < 1000000) {
        out[0] = uint16_t(word / 10000), out[1] = uint16_t(word / 100 % 100), out[2] = uint16_t(word % 100);
        out[3] = out[4] = 0;
        return;
    }
    // The parts take 8, 4, 8, 4 and 8 bits from the top: 0x19123456 gives 25.1.35.4.86.
    out[0] = uint16_t(word >> 24), out[1] = uint16_t((word >> 20) & 0xF), out[2] = uint16_t((word >> 12) & 0xFF);
    out[3] = uint16_t((word >> 8) & 0xF), out[4] = uint16_t(word & 0xFF);
}

void fe_db_client_version(uint16_t *major, uint16_t *minor, uint16_t *release, uint16_t *patch, uint16_t *port,
                          uint16_t *status)
{
    uint16_t v[5];
    fe_unpack_version(upicvr(status), 1, v);
    *major = v[0], *minor = v[1], *release = v[2], *patch = v[3], *port = v[4];
}

const char *fe_version_status_text(run_context *rc, int32_t status)
{
    switch (status) {
    case 0:
    case 1: return msg_text(rc, K25_DEVELOPMENT);
    case 2: return msg_text(rc, K25_PRE_RELEASE);
    case 3: return msg_text(rc, K25_ALPHA);
    case 4: return msg_text(rc, K25_BETA);
    case 5: return msg_text(rc, K25_PRODUCTION);
    // An unlisted status gives an empty string, not null.
    default: return "";
    }
}

// Returns 1 with the text in *text, which the caller then owns, or 0 with *text untouched.
int32_t fe_about_versions(run_context *rc, char **text)
{
    char *out = nullptr;
    unsigned v[5];
    auto set = [&](const uint16_t *w) {
        for (int i = 0; i < 5; ++i) v[i] = w[i];
    };
    // Success is judged by the pending flag alone, so an error already pending on entry stops the
    // build at its first line.
    auto add = [&](const std::string &line) {
        fe_append_text(rc, &out, line.c_str(), 1);
        return !pending(rc);
    };
    // The error is reported only if it has not been shown yet, so the user does not see it twice.
    auto fail = [&]() {
        fe_free_string(rc, &out);
        if (!(rc->pending_flags & ERR_PENDING_SHOWN)) err_report_pending(rc);
        return 0;
    };

    uint16_t w[5];
    fe_unpack_version(rc->product_version, 0, w);
    set(w);
    if (!add(five("%s %u.%u.%u.%u.%u", rc->product_name ? rc->product_name : "", v))) return fail();

    uint16_t status = 0;
    fe_db_client_version(&w[0], &w[1], &w[2], &w[3], &w[4], &status);
    set(w);
    if (!add(five("QUENDAL7 Server Release %u.%u.%u.%u.%u", nullptr, v))) return fail();

    dev_request dev{};
    dev.mask = 1984;
    if (devget(rc->ca, &dev) != 0) {
        // The device query leaves its error in the common area; it must be made pending first,
        // because fail reports from the pending state.
        err_pending_from_common_area(rc);
        return fail();
    }
    const uint16_t d[5] = {dev.major, dev.minor, dev.release, dev.patch, dev.port_release};
    set(d);
    if (!add(five("Quendal Pravik %u.%u.%u.%u.%u", nullptr, v))) return fail();

    uint32_t word = 0, second = 0;
    if (!add(std::string("Quendal ") + qrover(nullptr, &word, &second))) return fail();

    char core[80];
    core_version_text(core, sizeof core);
    if (!add(std::string("Quendal ") + core)) return fail();

    const char *integration = nullptr;
    int16_t t[6] = {};
    nnvq(&integration, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    // The cast through uint16_t stops sign extension: a short of -1 prints as 65535, not
    // 4294967295.
    for (int i = 0; i < 5; ++i) v[i] = uint16_t(t[i]);
    if (!add(five("%s %u.%u.%u.%u.%u", integration ? integration : "", v))) return fail();

    ca_context_attributes ca{};
    ca.mask = CAX_ATTR_VERSION;
    caxget(rc->ca, &ca);
    if (!add(std::string("Quendal Tools Common Area ") + (ca.version ? ca.version : ""))) return fail();

    ui_string name{};
    uiapqn(toolkit(rc), &name);
    // A negative length marks a null-terminated name. The copy is made before the toolkit's string
    // is freed on the next line.
    std::string product = name.text ? std::string(name.text, name.length < 0 ? std::strlen(name.text) : size_t(name.length)) : "";
    uizutStringFreeClient(toolkit(rc), &name);
    uiapqv(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    for (int i = 0; i < 5; ++i) v[i] = uint16_t(t[i]);
    if (!add(five("%s %u.%u.%u.%u.%u", product.c_str(), v))) return fail();

    uint16_t r[6] = {};
    rosqv(toolkit(rc), &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
    set(r);
    if (!add(five("Resource Object Store %u.%u.%u.%u.%u", nullptr, v))) return fail();

    hemvsn(&w[0], &w[1], &w[2], &w[3], &w[4]);
    set(w);
    if (!add(five("Quendal Help %u.%u.%u.%u.%u", nullptr, v))) return fail();

    *text = out;
    return 1;
}

char *fe_find_help_file(run_context *rc, char *buffer, size_t size, int32_t cue_cards, int32_t runner,
                        int32_t message_help)
{
    // Cue cards take precedence over message help, and runner makes no difference to the message
    // help name.
    const char *name = cue_cards ? (runner ? "tvoch" : "tvrch") : message_help ? "tvmsg" : (runner ? "tvom" : "tvrm");
    return search(buffer, size, 12, name, &rc->ca->langp->handle);
}

char *fe_find_file_by_search(char *buffer, const char *name)
{
    // The size is fixed here, so the caller's buffer must hold at least 512 bytes.
    return search(buffer, 512, 19, name, nullptr);
}
