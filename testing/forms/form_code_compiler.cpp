// The test generator of form code: a forms language session whose bind callbacks number names
// instead of resolving them against a running form.
#include "form_code_compiler.h"

#include <cctype>
#include <cstring>

#include "ca_context.h"
#include "ca_element.h"
#include "db.h"
#include "dep.h"
#include "ip.h"
#include "test_host.h"

struct form_code_compiler::parts {
    forms_contexts f;
    ipgch c = nullptr;
    upi_logon_area lda{};
    ca_context *area() const { return static_cast<ca_context *>(c->common_area); }
    dep_session *session() const { return static_cast<dep_session *>(c->session_context); }
};

namespace {

// System variables form code may assign; LAST_QUERY (12) is long and read only.
bool assignable(int32_t number) { return number == 11 || number == 17 || number == 18 || number == 19 || number == 43; }

bool starts(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0 && s.size() > std::strlen(prefix); }

int32_t number_name(ca_context *, dep_session *, uintptr_t data, const char *name, uintptr_t, int32_t *number)
{
    auto *g = reinterpret_cast<form_code_compiler *>(data);
    std::string wanted(name ? name : "");
    if (!wanted.empty() && wanted[0] == ':') wanted.erase(0, 1);
    for (char &ch : wanted) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    form_bind_desc row{0, wanted, 0};
    if (starts(wanted, "GLOBAL.")) {
        row.kind = 1, row.target = wanted.substr(7);
    } else if (starts(wanted, "PARAMETER.")) {
        row.kind = 4, row.target = wanted.substr(10);
    } else if (starts(wanted, "SYSTEM.")) {
        // The generator knows the system variables by the runtime's own table.
        int32_t n = -1;
        const std::string v = wanted.substr(7);
        if (icgc_system_var_index(static_cast<hicgc>(g->services), v.data(), v.size(), &n) != 0 || n < 0) return 1;
        row.kind = 2, row.target = std::to_string(n);
        row.maximum = n == 12 ? 32767 : 255;
        row.access = assignable(n) ? 0 : 2;
    } else if (wanted.find('.') == std::string::npos) {
        row.target = g->block + "." + wanted;
    }
    for (const form_bind_desc &b : g->binds)
        if (b.kind == row.kind && b.target == row.target) {
            *number = b.number;
            return 0;
        }
    row.number = int32_t(g->binds.size()) + 1;
    g->binds.push_back(row);
    *number = row.number;
    return 0;
}

int32_t describe(ca_context *, dep_session *, uintptr_t data, int32_t number, int32_t *type, uint32_t *maximum,
                 uint32_t *mode, int32_t *zero)
{
    auto *g = reinterpret_cast<form_code_compiler *>(data);
    for (const form_bind_desc &b : g->binds)
        if (b.number == number) {
            *type = int32_t(b.datatype);
            *maximum = b.maximum;
            *mode = b.access == 0 ? 2 : 0;
            *zero = 0;
            return 0;
        }
    return 1;
}

} // namespace

form_code_compiler::form_code_compiler() : p(new parts)
{
    void *out = nullptr;
    if (!p->f.ready() || ipgc_create(&out, p->f.common) != 0) return;
    p->c = static_cast<ipgch>(out);
    services = p->f.common;
    if (ipfbv_start_form_session(p->c, p->f.engine, 1) != 0) return;
    depcb_table table;
    depcbinit(&table, 0);
    table.entries[0] = reinterpret_cast<void *>(&number_name);
    table.entries[2] = reinterpret_cast<void *>(&describe);
    depcx_request r{};
    r.mask0 = 1u << 16 | 1u << 0;
    r.callbacks = &table;
    r.host_data = reinterpret_cast<uintptr_t>(this);
    depcxset(p->session(), &r);
    depnscurrent(p->area(), static_cast<dep_namespace *>(p->c->form_namespace));
}

form_code_compiler::~form_code_compiler()
{
    if (p->lda.connection) upilof(&p->lda);
    if (!p->c) return;
    ipfbv_end_form_session(p->c, 1);
    ipgc_destroy(p->c);
}

bool form_code_compiler::ready() const { return p->c && p->c->session_context; }

bool form_code_compiler::use_debug_package() { return ready() && deddbregistericds(p->session()) == 0; }

std::vector<unsigned char> form_code_compiler::compile(const std::string &source, std::string *errors)
{
    std::vector<unsigned char> image;
    if (!ready()) return image;
    ca_context *area = p->area();
    deppu_request r{};
    r.mask1 = 0x1;
    r.main_text = const_cast<char *>(source.c_str());
    r.main_length = uint32_t(source.size());
    dep_progunit *u = deppucreate(area, p->session(), &r);
    if (u && deppucompile(area, u) == 0) {
        uint32_t size = 0;
        if (uint8_t *bytes = depepencode(area, u, nullptr, &size, 0, 0)) {
            image.assign(bytes, bytes + size);
            depcxtfree(area, 0, bytes);
        }
    } else if (u && errors) {
        ca_list *list = deppumessages(u);
        for (int32_t i = 0; list && i < calpnitems(area, list); ++i) {
            depmg_request m{};
            m.mask = 0x1 | 0x10;
            depmgget(area, reinterpret_cast<dep_message *>(calpitem(area, list, i)), &m);
            *errors += std::to_string(m.number) + ": " + (m.text ? m.text : "") + "\n";
            area->free(area, m.text);
        }
    }
    caxerclear(area);
    return image;
}

bool form_code_compiler::write_library(const std::string &path, const std::string &name, const std::string &source)
{
    if (!ready()) return false;
    ca_context *ca = p->area();
    deppu_request r{};
    r.mask1 = 0x1;
    r.main_text = const_cast<char *>(source.c_str());
    r.main_length = uint32_t(source.size());
    dep_progunit *u = deppucreate(ca, p->session(), &r);
    uint32_t size = 0;
    uint8_t *bytes = u && deppucompile(ca, u) == 0 ? depepencode(ca, u, nullptr, &size, 0, 0) : nullptr;
    bool written = false;
    if (bytes) {
        deppu_request got{};
        got.mask1 = 0x4000;
        deppuget(ca, u, &got);
        const std::string unit = got.name ? std::string(got.name, got.name_length) : "";
        if (got.name) ca->free(ca, got.name);
        cael_attributes a{};
        a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH;
        a.kind = CAELD_DIRECTORY;
        a.element_class = 1;
        a.text = const_cast<char *>(path.c_str());
        a.length = uint32_t(path.size());
        ca_element *where = caelcreate(ca, &a);
        depli_request l{};
        l.mask = 0x1 | 0x4 | 0x20;
        l.access = DEPLI_CREATE;
        l.location = where;
        l.name = const_cast<char *>(name.c_str());
        if (dep_library *library = depliopen(p->session(), &l)) {
            written = depliinsert(ca, library, unit.c_str(), DEP_KIND_FUNCTION_BODY, bytes) == 0;
            written = depliclose(ca, library, 1) == 0 && written;
        }
        caeldestroy(ca, where);
        depcxtfree(ca, 0, bytes);
    }
    if (u) deppudestroy(ca, u);
    caxerclear(ca);
    return written;
}


bool form_code_compiler::connect(const std::string &user)
{
    if (!ready() || upilon(&p->lda, user.c_str(), -1, "", 0, 0) != 0) return false;
    depcx_request r{};
    r.mask0 = 1u << 10;
    r.connection = &p->lda;
    return depcxset(p->session(), &r) == 0;
}
