// The application list and the role list, read from the forms object table BVN45_OBJECT and
// the view BVN45_ENABLED_ROLES through the precompiler runtime's dynamic SQL on the current
// connection. A module's attributes are coded into the row's text columns (key "1=N", the
// value three characters after the key: a decimal length, "|" and that many characters); the
// rows bring the joined text and its attributes are decoded here, where a length field that
// is no number or runs past the text cannot make the reader step outside it.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "ifgc.h"
#include "im.h"
#include "precomp.h"

namespace {

#define IM_JOINED_TEXT "COALESCE(TEXTDATA1,'')||COALESCE(TEXTDATA2,'')||COALESCE(TEXTDATA3,'')||COALESCE(TEXTDATA4,'')"

// A: one module by name (D is the same text with the bind :aplnam).
const char kByName[] = "select NAME APPNAME , " IM_JOINED_TEXT
                       " T from BVN45_OBJECT where NAME = UPPER(:selapl) and OBJECTTYPE = 17 and ROWNUM < 2";
const char kByRole[] = "select NAME APPNAME , " IM_JOINED_TEXT
                       " T from BVN45_OBJECT where NAME = UPPER(:aplnam) and OBJECTTYPE = 17 and ROWNUM < 2";
// B: every menu module open to all users or declaring a role the user has enabled.
const char kAll[] = "select NAME APPNAME , " IM_JOINED_TEXT
                    " T from BVN45_OBJECT where OBJECTTYPE = 17 and MODID in ( select MODID from BVN45_OBJECT "
                    "where OBJECTTYPE = 17 and ( INSTR(" IM_JOINED_TEXT ",'1=1383') = 0 or SUBSTR(" IM_JOINED_TEXT
                    ", INSTR(" IM_JOINED_TEXT ",'1=1383') + 9, 1) = '0' ) union select MODID from BVN45_OBJECT "
                    "where OBJECTTYPE = 22 and SCOPE2 is null and NAME in ( select ROLE from BVN45_ENABLED_ROLES ) )";
// C: the flag of one role.
const char kRoleFlag[] = "select FLAG  from BVN45_ENABLED_ROLES where ROLE=UPPER(:b0)";
const char kRoles[] = "select ROLE GRPNAME ,FLAG GRPFLG  from BVN45_ENABLED_ROLES  order by ROLE desc";

std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string upper(std::string s)
{
    for (char &ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// One query on the current connection: prepared, bound, opened and described into text
// buffers, fetched row by row.
struct query {
    sql_dynamic s{};
    sql_descriptor *binds = nullptr, *items = nullptr;
    std::vector<std::string> values;
    char buffers[2][8192] = {};
    int16_t indicators[2] = {};
    std::string bind_value;
    int16_t none = 0;

    // The form's session when it has one (the runtime's logon opened it), else the
    // precompiler runtime's current connection.
    explicit query(pimgc c)
    {
        s.cursor = -1;
        if (c && c->imgc_icc && (c->imgc_icc->icgc_flg & ICGC_CONNECTED) && c->imgc_icc->connection)
            area = c->imgc_icc->connection;
    }
    upi_logon_area *area = nullptr;
    ~query()
    {
        sqlcxt(&s, SQL_CLOSE, nullptr, nullptr);
        sqlclu(binds);
        sqlclu(items);
    }
    // 0, or the result code of the step that failed.
    int32_t open(const char *text, const char *bind)
    {
        s.logon = area ? area : precomp_current_connection();
        if (!s.logon) {
            s.code = -1012;
            std::snprintf(s.message, sizeof s.message, "%s", "not logged on");
            return s.code;
        }
        if (int32_t r = sqlcxt(&s, SQL_PREPARE, nullptr, text)) return r;
        binds = sqlald(2, 32, 0);
        if (!binds) return -1;
        if (int32_t r = sqlcxt(&s, SQL_DESCRIBE_BIND, binds, nullptr)) return r;
        if (bind && binds->F >= 1) {
            bind_value = bind;
            binds->V[0] = bind_value.data();
            binds->L[0] = int32_t(bind_value.size());
            binds->T[0] = 1;
            binds->I[0] = &none;
        }
        return sqlcxt(&s, SQL_OPEN, binds, nullptr);
    }
    int32_t describe()
    {
        items = sqlald(2, 32, 0);
        if (!items) return -1;
        if (int32_t r = sqlcxt(&s, SQL_DESCRIBE_SELECT, items, nullptr)) return r;
        if (items->F < 1 || items->F > 2) return -1;
        for (int32_t i = 0; i < items->F; ++i) {
            items->V[i] = buffers[i];
            items->L[i] = sizeof buffers[i];
            items->T[i] = 5;
            items->I[i] = &indicators[i];
        }
        return 0;
    }
    // 0 a row, else the end or an error.
    int32_t fetch()
    {
        const int32_t r = sqlcxt(&s, SQL_FETCH, items, nullptr);
        if (r == 0)
            for (int32_t i = 0; i < items->F; ++i)
                if (indicators[i] == -1) buffers[i][0] = 0;
        return r;
    }
};

std::string column(const std::string &text, const char *key, size_t room)
{
    std::string value;
    if (!imad_decode_attribute(text.data(), text.size(), key, &value)) return {};
    if (value.size() > room) value.resize(room);
    return value;
}

imapl_entry *make_application(pimgc c, const std::string &name, const std::string &text, bool stored)
{
    auto *e = new (std::nothrow) imapl_entry{};
    auto *app = e ? new (std::nothrow) imapp{} : nullptr;
    if (!app) {
        delete e;
        return nullptr;
    }
    e->kind = 1;
    e->module = app;
    std::string file;
    if (stored) {
        e->label = rtrim(column(text, "1=1428", 40));
        e->command = rtrim(name.substr(0, 30));
        std::snprintf(app->directory, sizeof app->directory, "%s", column(text, "1=1431", 50).c_str());
        std::snprintf(app->short_name, sizeof app->short_name, "%s", column(text, "1=868", 15).c_str());
        file = column(text, "1=1434", 30);
    } else {
        e->label = e->command = c->imgc_mod;
        file = c->imgc_mod;
    }
    std::snprintf(app->name, sizeof app->name, "%s", upper(e->command).c_str());
    const size_t dot = file.find_last_of('.');
    const size_t slash = file.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) file.resize(dot);
    std::snprintf(app->file, sizeof app->file, "%s", file.c_str());
    return e;
}

void append_exit(pimgc c, imapl_entry **link)
{
    auto *e = new (std::nothrow) imapl_entry{};
    if (!e) return;
    e->kind = 6;
    e->label = std::string(imad_message_text(c, 115)).substr(0, 70);
    e->command = "EXIT;";
    *link = e;
}

void start_root(pimgc c)
{
    imad_free_application_list(c);
    imapl *root = c->imgc_apr;
    std::snprintf(root->name, sizeof root->name, "%.60s", c->imgc_apl);
    std::snprintf(root->title, sizeof root->title, "%.40s", imad_message_text(c, 108));
    std::snprintf(root->subtitle, sizeof root->subtitle, "%.40s", imad_message_text(c, 109));
}

// The form marks a menu module that is not stored in the database.
bool module_outside_database(pimgc c)
{
    return c->imgc_ifc && (static_cast<pifgc>(c->imgc_ifc)->ifgc_flg & IFGC_MENU_FLAG);
}

}  // namespace

int32_t imad_decode_attribute(const char *text, size_t length, const char *key, std::string *value)
{
    value->clear();
    if (!text || !key) return 0;
    const std::string_view t(text, length);
    const size_t at = t.find(key);
    if (at == std::string_view::npos) return 0;
    const size_t start = at + std::strlen(key) + 3;
    if (start > t.size()) return 0;
    const std::string_view rest = t.substr(start);
    const size_t bar = rest.find('|');
    if (bar == std::string_view::npos || bar == 0 || bar > 9) return 0;
    size_t n = 0;
    for (size_t i = 0; i < bar; ++i) {
        if (rest[i] < '0' || rest[i] > '9') return 0;
        n = n * 10 + size_t(rest[i] - '0');
    }
    value->assign(rest.substr(bar + 1, n));
    return 1;
}

char imad_decode_flag(const char *text, size_t length, const char *key)
{
    if (!text || !key) return 0;
    const std::string_view t(text, length);
    const size_t at = t.find(key);
    if (at == std::string_view::npos) return 0;
    const size_t position = at + std::strlen(key) + 3;
    return position < t.size() ? t[position] : 0;
}

void imad_database_error(pimgc c, const char *text)
{
    std::string t = text ? text : "";
    const size_t end = t.find('\n');
    if (end != std::string::npos) t.resize(end);
    if (t.size() > 78) t.resize(78);
    std::snprintf(c->imgc_msg, sizeof c->imgc_msg, "%s", t.c_str());
}

void imad_free_application_list(pimgc c)
{
    if (!c->imgc_apr) return;
    for (imapl_entry *e = c->imgc_apr->first; e;) {
        imapl_entry *next = e->next;
        if (c->imgc_cap == e->module) c->imgc_cap = nullptr;
        delete e->module;
        delete e;
        e = next;
    }
    c->imgc_apr->first = nullptr;
    c->imgc_apr->count = 0;
}

int32_t imad_load_application_list(pimgc c, int32_t by_name)
{
    c->imgc_flg &= ~0x27u;
    const bool outside = module_outside_database(c);
    int32_t done = 0;
    if (!imsl_capture_logon(c, &done)) {
        c->imgc_flg &= ~IMGC_READING;
        return 0;
    }
    if (done) c->imgc_flg |= IMGC_OPENED_DB;
    c->imgc_flg &= ~IMGC_READING;
    imad_show_busy(c);
    start_root(c);
    query q(c);
    int32_t rows = 0;
    imapl_entry **link = &c->imgc_apr->first;
    if (outside) {
        if (imapl_entry *e = make_application(c, "", "", false)) {
            *link = e;
            link = &e->next;
            ++rows;
        }
    } else {
        const int32_t r = by_name ? q.open(kByName, std::string(c->imgc_mod).substr(0, 30).c_str()) : q.open(kAll, nullptr);
        if (r != 0 || q.describe() != 0) {
            if (q.s.code == -942)
                imad_set_message(c, 256);
            else
                imad_database_error(c, q.s.message);
            imad_clear_busy(c);
            return 0;
        }
        while (q.fetch() == 0) {
            c->imgc_flg |= IMGC_READING;
            imapl_entry *e = make_application(c, q.buffers[0], q.buffers[1], true);
            if (!e) break;
            *link = e;
            link = &e->next;
            ++rows;
        }
    }
    if (rows > 0) {
        append_exit(c, link);
        c->imgc_apr->count = rows + 1;
        c->imgc_flg &= ~(IMGC_NEW_USER | IMGC_NAMED);
        if (by_name)
            c->imgc_flg &= ~IMGC_ALL_APPS;
        else
            c->imgc_flg |= IMGC_ALL_APPS;
        const int32_t started = imsl_start_session(c);
        imad_clear_busy(c);
        return started;
    }
    if (by_name) {
        imad_set_message(c, 249, c->imgc_mod);
        c->imgc_mod[0] = 0;
    } else {
        imad_set_message(c, 214);
    }
    c->imgc_flg &= ~IMGC_NAMED;
    imad_clear_busy(c);
    return 0;
}

int32_t imad_load_application_by_role(pimgc c)
{
    auto fail = [&] {
        imad_show_message(c, c->imgc_msg);
        imad_free_role_list(c);
        return 0;
    };
    if (!c->imgc_rol) {
        imad_set_message(c, 214);
        return fail();
    }
    {
        query q(c);
        if (q.open(kRoleFlag, std::string(c->imgc_rol->name).substr(0, 30).c_str()) != 0) {
            q.s.code == -942 ? imad_set_message(c, 256) : imad_database_error(c, q.s.message);
            return fail();
        }
        if (q.describe() != 0 || q.fetch() != 0) {
            imad_set_message(c, 214);
            return fail();
        }
        c->imgc_rol->flags = uint32_t(std::strtoul(q.buffers[0], nullptr, 10));
    }
    start_root(c);
    const std::string name = std::string(c->imgc_mod).substr(0, 30);
    imapl_entry *e = nullptr;
    if (module_outside_database(c)) {
        e = make_application(c, "", "", false);
    } else {
        query q(c);
        if (q.open(kByRole, name.c_str()) != 0) {
            q.s.code == -942 ? imad_set_message(c, 256) : imad_database_error(c, q.s.message);
            return fail();
        }
        if (q.describe() != 0 || q.fetch() != 0) {
            imad_set_message(c, 214);
            return fail();
        }
        e = make_application(c, name, q.buffers[1], true);
    }
    if (!e) {
        imad_set_message(c, 206);
        return fail();
    }
    for (int32_t i = 0; i < 3; ++i) e->module->privilege[i] = (c->imgc_rol->flags >> i) & 1;
    c->imgc_apr->first = e;
    c->imgc_apr->count = 1;
    c->imgc_flg &= ~(IMGC_ALL_APPS | IMGC_NEW_USER | IMGC_NAMED);
    return imsl_start_session(c);
}

void imad_free_role_list(pimgc c)
{
    while (imrole *r = c->imgc_rol) {
        c->imgc_rol = r->next;
        delete r;
    }
}

int32_t imad_choose_application(pimgc c)
{
    c->imgc_cif = c->imgc_prm[IMPRM_SO];
    int32_t number = 1;
    for (imapl_entry *e = c->imgc_apr->first; e; e = e->next, ++number) {
        if (!e->module || strcasecmp(e->module->name, c->imgc_mod) != 0) continue;
        c->imgc_chn = number;
        std::snprintf(c->imgc_so, sizeof c->imgc_so, "%d", number);
        const int32_t ok = imma_accept(c);
        c->imgc_mod[0] = 0;
        if (!ok) {
            c->imgc_dep = 0;
            c->imgc_cmu = nullptr;
        }
        return ok;
    }
    imad_set_message(c, 244, c->imgc_mod);
    imad_show_message(c, c->imgc_msg);
    c->imgc_mod[0] = 0;
    return 0;
}

int32_t imlc_load_roles(pimgc c)
{
    imad_show_busy(c);
    query q(c);
    if (q.open(kRoles, nullptr) != 0 || q.describe() != 0) {
        if (q.s.code == -942)
            imad_set_message(c, 256);
        else if (q.s.code != -1012)
            imad_database_error(c, q.s.message);
        imad_clear_busy(c);
        return 1;
    }
    imad_free_role_list(c);
    int32_t rows = 0;
    while (q.fetch() == 0) {
        auto *r = new (std::nothrow) imrole{};
        if (!r) break;
        std::snprintf(r->name, sizeof r->name, "%.30s", q.buffers[0]);
        r->flags = uint32_t(std::strtoul(q.buffers[1], nullptr, 10));
        imrole **link = &c->imgc_rol;
        while (*link && std::strcmp((*link)->name, r->name) <= 0) link = &(*link)->next;
        r->next = *link;
        *link = r;
        ++rows;
    }
    imad_clear_busy(c);
    if (rows > 0) {
        std::memset(c->imgc_mod, 0, sizeof c->imgc_mod);
        c->imgc_flg &= ~IMGC_NO_ROLES;
        return 0;
    }
    imad_set_message(c, 249, c->imgc_mod);
    c->imgc_mod[0] = 0;
    c->imgc_flg &= ~IMGC_NAMED;
    c->imgc_flg |= IMGC_NO_ROLES;
    return 1;
}
