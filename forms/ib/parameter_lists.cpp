// Parameter lists from form code (kept by the tools-integration library in the current
// form's registry, named by handles that only grow) and RUN_PRODUCT: the product's keywords,
// the checked modes, the argument vector built from a list (document, connect, text
// parameters, the record groups of data parameters, the product's own switches) and the
// launch request handed to the engine's product launcher.
#include "parameter_lists.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ca_list.h"
#include "ic_units.h"
#include "icrg.h"
#include "ict.h"
#include "ifdb.h"
#include "ifz.h"
#include "iwed.h"
#include "jorvane.h"
#include "session_services.h"

namespace {

enum : int32_t { kNoAction = 2 };

ca_context *area(pifgc e) { return e->common->common_area; }

ca_list *registry(pifgc e)
{
    iffm *form = e->ifgc_cfm;
    if (!form) return nullptr;
    if (!form->parameter_lists) {
        if (nnpmlli(area(e), &form->parameter_lists) != 0) return nullptr;
        if (form->next_list_handle == 0) form->next_list_handle = 1;
    }
    return form->parameter_lists;
}

std::string upper(pifgc e, const std::string &text)
{
    std::string out(text.size() + 1, '\0');
    ics_copy_fold(e->common, out.data(), text.c_str(), text.size(), 1, 1);
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool valid_name(pifgc e, const std::string &name)
{
    return !name.empty() && ics_valid_name_length(e->common, name.c_str(), name.size(), 1) == name.size();
}

bool group_named(pifgc e, const std::string &name)
{
    icrg_group *g = nullptr;
    return e->ifgc_cfm &&
           ic_find_group_by_name(e->common, name.c_str(), name.size(), e->ifgc_cfm->groups, &g) == 0;
}

nnpm_list *list_of(pifgc e, int32_t handle, uint32_t *status)
{
    nnpm_list *list = nullptr;
    int32_t position = 0;
    ca_list *r = registry(e);
    *status = r ? nnpmlfi(area(e), r, uint32_t(handle), &list, &position) : NNPM_NO_LIST;
    return *status == 0 ? list : nullptr;
}

int32_t fail(pifgc e, int32_t row, const char *a = nullptr, const char *b = nullptr, const char *c = nullptr)
{
    ifzmsg_issue(e, row, a ? a : "", b ? b : "", c ? c : "");
    return 1;
}

// The name of the form's own parameter list (the command line's).
const char *own_list_name(pifgc e) { return e->parameters ? nnpmlm(e->parameters) : nullptr; }

struct product_row {
    const char *document;
    const char *user;
    int32_t base;
};

}  // namespace

int32_t ibfrun_create_parameter_list(ipgch, pifgc e, ibfrun_value *in, ibfrun_value *out)
{
    if (in[0].null) return fail(e, 190);
    const std::string name = in[0].text, name_upper = upper(e, name);
    if (!valid_name(e, name_upper)) return fail(e, 285, name_upper.c_str());
    const char *own = own_list_name(e);
    if (own && std::strlen(own) == name.size() && ics_compare(e->common, own, name.size(), name.c_str(), name.size(), 1) == 0)
        return fail(e, 254, name.c_str());
    ca_list *r = registry(e);
    if (!r) return fail(e, 188, name_upper.c_str());
    const uint32_t handle = e->ifgc_cfm->next_list_handle;
    ca_list *parameters = nullptr;
    const uint32_t s = nnpmllc(area(e), r, name.c_str(), uint32_t(name.size()), parameters, handle);
    uint32_t s2 = 0;
    if (s == NNPM_DUPLICATE_NAME) return fail(e, 189, name_upper.c_str());
    if (s == NNPM_EMPTY_NAME) return fail(e, 190, name_upper.c_str());
    if (s != 0) return fail(e, 188, name_upper.c_str());
    ++e->ifgc_cfm->next_list_handle;
    out[0].integer = int32_t(handle);
    // An open debugger navigator shows the new list at once.
    if (nnpm_list *made = list_of(e, int32_t(handle), &s2)) ifdb_parameter_list_added(e, made);
    return 0;
}

int32_t ibfrun_get_parameter_list(ipgch, pifgc e, ibfrun_value *in, ibfrun_value *out)
{
    ca_list *r = registry(e);
    nnpm_list *list = nullptr;
    if (!r || in[0].null || nnpmlfn(area(e), r, in[0].text.c_str(), uint32_t(in[0].text.size()), &list) != 0) {
        out[0].null = 1;
        return 1;
    }
    out[0].integer = int32_t(nnpmln(list));
    return 0;
}

int32_t ibfrun_destroy_parameter_list(ipgch, pifgc e, ibfrun_value *in, ibfrun_value *)
{
    uint32_t s = 0;
    nnpm_list *list = list_of(e, in[0].integer, &s);
    if (!list) return fail(e, s == NNPM_NO_LIST ? 192 : 191);
    ifdb_remove_parameter_list_node(e, list);
    if (nnpmlld(area(e), registry(e), uint32_t(in[0].integer)) != 0) return fail(e, 191);
    return 0;
}

int32_t ibfrun_add_parameter(ipgch, pifgc e, ibfrun_value *in, ibfrun_value *)
{
    uint32_t s = 0;
    const std::string key = in[1].text;
    nnpm_list *list = list_of(e, in[0].integer, &s);
    if (!list) return fail(e, s == NNPM_NO_LIST ? 197 : 196, key.c_str());
    const char *list_name = nnpmlm(list);
    const int32_t type = in[2].integer;
    if (type == IBPL_TEXT_PARAMETER) {
        if (in[1].null) return fail(e, 198, list_name);
        if (!valid_name(e, upper(e, key))) return fail(e, 317, key.c_str(), list_name);
    } else if (type == IBPL_DATA_PARAMETER) {
        if (in[3].null || !group_named(e, in[3].text)) return fail(e, 302, key.c_str(), list_name, in[3].text.c_str());
    } else {
        return fail(e, 199, key.c_str(), list_name);
    }
    nnpm_parameter *p = nullptr;
    s = nnpmcr(area(e), key.c_str(), uint32_t(key.size()), uint32_t(type), in[3].null ? nullptr : in[3].text.data(),
               in[3].null ? 0 : uint32_t(in[3].text.size()), &p);
    if (s == NNPM_EMPTY_KEY) return fail(e, 198, list_name);
    if (s == NNPM_BAD_TYPE) return fail(e, 199, key.c_str(), list_name);
    if (s != 0) return fail(e, 196, key.c_str());
    s = nnpmla(area(e), registry(e), uint32_t(in[0].integer), p);
    if (s != 0) {
        nnpmds(area(e), p);
        if (s == NNPM_DUPLICATE_KEY) return fail(e, 201, key.c_str(), list_name);
        return fail(e, s == NNPM_NO_LIST ? 197 : 196, key.c_str());
    }
    ifdb_parameter_added(e, list, p);
    return 0;
}

int32_t ibfrun_delete_parameter(ipgch, pifgc e, ibfrun_value *in, ibfrun_value *)
{
    uint32_t s = 0;
    const std::string key = in[1].text;
    nnpm_list *list = list_of(e, in[0].integer, &s);
    if (!list) return fail(e, s == NNPM_NO_LIST ? 203 : 202, key.c_str());
    nnpm_parameter *going = nullptr;
    if (nnpmfn(area(e), nnpmlp(list), key.c_str(), uint32_t(key.size()), &going) != 0) going = nullptr;
    s = nnpmle(area(e), registry(e), uint32_t(in[0].integer), key.c_str(), uint32_t(key.size()));
    if (s == 0) {
        // Only the address is compared: the parameter itself is gone.
        if (going) ifdb_remove_parameter_node(e, going);
        return 0;
    }
    if (s == NNPM_NO_LIST) return fail(e, 203, key.c_str());
    if (s == NNPM_NO_PARAMETER) return fail(e, 205, key.c_str(), nnpmlm(list));
    if (s == NNPM_EMPTY_KEY) return fail(e, 204, nnpmlm(list));
    return fail(e, 202, key.c_str());
}

int32_t ibfrun_get_parameter_attr(ipgch, pifgc e, ibfrun_value *in, ibfrun_value *out)
{
    uint32_t s = 0;
    const std::string key = in[1].text;
    nnpm_list *list = list_of(e, in[0].integer, &s);
    if (!list) return fail(e, s == NNPM_NO_LIST ? 303 : 304, key.c_str());
    nnpm_parameter *p = nullptr;
    s = nnpmfn(area(e), nnpmlp(list), key.c_str(), uint32_t(key.size()), &p);
    if (s != 0) return fail(e, s == NNPM_NO_PARAMETER ? 305 : 304, key.c_str(), nnpmlm(list));
    int32_t datatype;
    switch (nnpmgt(p)) {
    case 1: case 5: datatype = ICT_CHAR, out[0].integer = IBPL_TEXT_PARAMETER; break;
    case 3: datatype = ICT_NUMBER, out[0].integer = IBPL_TEXT_PARAMETER; break;
    case 4: datatype = ICT_DATE, out[0].integer = IBPL_TEXT_PARAMETER; break;
    case 6: datatype = ICT_CHAR, out[0].integer = IBPL_DATA_PARAMETER; break;
    default: return fail(e, 304, key.c_str());
    }
    const uint32_t length = nnpmgvl(p);
    if (length == 0) {
        out[1].null = 1;
        return 0;
    }
    char text[256] = {};
    int32_t n;
    if (datatype == ICT_CHAR) {
        n = int32_t(length < 255 ? length : 255);
        std::memcpy(text, nnpmgv(p), size_t(n));
    } else {
        n = ict_call_format(e->common, datatype, nnpmgv(p), length, text, sizeof text, nullptr, 0);
    }
    out[1].text.assign(text, size_t(n > 0 ? n : 0));
    out[1].null = out[1].text.empty();
    return 0;
}

int32_t ibfrun_set_parameter_attr(ipgch, pifgc e, ibfrun_value *in, ibfrun_value *)
{
    uint32_t s = 0;
    const std::string key = in[1].text;
    nnpm_list *list = list_of(e, in[0].integer, &s);
    if (!list) return fail(e, s == NNPM_NO_LIST ? 207 : 206, key.c_str());
    nnpm_parameter *p = nullptr;
    s = nnpmfn(area(e), nnpmlp(list), key.c_str(), uint32_t(key.size()), &p);
    if (s != 0) return fail(e, s == NNPM_NO_PARAMETER || s == NNPM_NO_LIST ? 208 : 206, key.c_str());
    const int32_t type = in[2].integer;
    const std::string value = in[3].null ? std::string() : in[3].text;
    if (type == IBPL_DATA_PARAMETER && !group_named(e, value))
        return fail(e, 324, key.c_str(), nnpmlm(list), value.c_str());
    if (type != IBPL_TEXT_PARAMETER && type != IBPL_DATA_PARAMETER) return fail(e, 206, key.c_str(), nnpmlm(list));
    char own[256] = {};
    const char *form_list = ic_msgfile_text(e->common, e->common->message_file, 924, own, sizeof own, nullptr);
    if (!form_list || std::strcmp(nnpmlm(list), form_list) != 0) nnpmst(area(e), p, uint32_t(type));
    const uint32_t kept = nnpmgt(p);
    const int32_t datatype = kept == 3 ? ICT_NUMBER : kept == 4 ? ICT_DATE : ICT_CHAR;
    std::vector<uint8_t> stored(datatype == ICT_CHAR ? value.size() + 1 : 32);
    int32_t n = int32_t(value.size());
    if (datatype == ICT_CHAR) {
        std::memcpy(stored.data(), value.data(), value.size());
    } else if (!value.empty()) {
        n = ict_call_parse(e->common, datatype, value.c_str(), long(value.size()), stored.data(), stored.size(),
                           nullptr, 0);
        if (n < 0) return fail(e, 206, key.c_str(), nnpmlm(list));
    }
    if (nnpmsv(area(e), p, stored.data(), uint32_t(n)) != 0) return fail(e, 206, key.c_str(), nnpmlm(list));
    return 0;
}

int32_t ibfrun_run_product(ipgch, pifgc e, ibfrun_value *in, ibfrun_value *out)
{
    (void)out;
    static const product_row kProducts[] = {
        {"MODULE", "USERID", IIGC_MERROW}, {"REPORT", "USERID", IIGC_TARVEX}, {"OPENFILE", "USERID", IIGC_OSTREL},
        {"DOCUMENT", nullptr, IIGC_SABRIN}, {"DOCUMENT", nullptr, IIGC_SABRIN20},
    };
    // The first run makes the link to the other products from the caller's environment record.
    auto *integration = static_cast<iigc_context *>(e->integration);
    if (!integration) {
        auto *environment = static_cast<iigc_environment *>(e->common->environment);
        if (iigc_create_integration_context(environment, nullptr, &integration) != 0) return fail(e, 344);
        iigc_set_context_part(integration, IIGC_ENGINE, e);
        e->integration = integration;
    }
    if (integration->type_code != 7) return fail(e, 344);
    const int32_t product = in[0].integer, communication = in[2].integer, execution = in[3].integer,
                  location = in[4].integer;
    if (product < 1 || product > 5) return fail(e, 217), 4002;
    const product_row &p = kProducts[product - 1];
    if (communication != IBPL_SYNCHRONOUS && communication != IBPL_ASYNCHRONOUS) return fail(e, 226), 4003;
    if (execution != IBPL_BATCH && execution != IBPL_RUNTIME) return fail(e, 306);
    if (location != IBPL_FILESYSTEM && location != IBPL_DB) return fail(e, 307);
    // The product's service: none known is a failure without a message.
    int32_t separate = 0;
    if (iwed_product_service_name(p.base, execution == IBPL_BATCH, &separate) != 0) return 4002;
    const char *document_keyword = product >= 4 && location == IBPL_DB ? "DOCUMENT:DB" : p.document;
    const bool sync = communication == IBPL_SYNCHRONOUS, batch = execution == IBPL_BATCH;

    // The list's parameters: text ones as arguments, data ones as one argument together.
    struct text_argument {
        std::string key, value;
    };
    std::vector<text_argument> texts;
    std::vector<std::pair<std::string, std::string>> data;
    bool connect = true;
    if (!in[5].null) {
        uint32_t s = 0;
        nnpm_list *list = list_of(e, in[5].integer, &s);
        if (!list) return s == NNPM_NO_LIST ? fail(e, 229) : fail(e, 114, "RUN_PRODUCT");
        ca_list *parameters = nnpmlp(list);
        const int32_t count = parameters ? calpnitems(area(e), parameters) : 0;
        if (count == 0) return fail(e, 227, nnpmlm(list));
        for (int32_t i = 0; i < count; ++i) {
            auto *q = reinterpret_cast<nnpm_parameter *>(calpitem(area(e), parameters, i));
            const uint32_t type = nnpmgt(q);
            const std::string value(q->value ? q->value : "", q->value_length);
            if (type == IBPL_TEXT_PARAMETER) {
                std::string key = upper(e, q->key ? q->key : "");
                if (key == "LOGON") {
                    if (upper(e, value) == "NO") connect = false;
                    continue;
                }
                const size_t start = value.find_first_not_of(' ');
                texts.push_back({key, start == std::string::npos ? std::string() : value.substr(start)});
            } else if (type == IBPL_DATA_PARAMETER) {
                data.emplace_back(q->key ? q->key : "", value);
            } else {
                return fail(e, 114, "RUN_PRODUCT");
            }
        }
    }
    if (!data.empty() && !sync) return fail(e, 350);

    std::vector<std::string> arguments;
    arguments.push_back(std::string(document_keyword) + "=" + in[1].text);
    hicgc c = e->common;
    if (p.user && connect && (c->icgc_flg & ICGC_CONNECTED)) {
        const std::string user = c->user_name ? c->user_name : "", password = c->password ? c->password : "",
                          database = c->connect_string ? c->connect_string : "";
        if (!database.empty() && !user.empty())
            arguments.push_back(std::string(p.user) + "=" + user + "/" + password + "@" + database);
        else if (!database.empty())
            arguments.push_back(std::string(p.user) + "=/@" + database);
        else if (!user.empty())
            arguments.push_back(std::string(p.user) + "=" + user + "/" + password);
        else
            arguments.push_back(std::string(p.user) + "=/");
    }
    for (const text_argument &t : texts) arguments.push_back(t.key + "=" + t.value);
    if (!data.empty()) {
        std::string queries = "QUENDAL_QUERIES=(";
        for (const auto &d : data) queries += d.first + "," + d.second + ",";
        queries.back() = ')';
        arguments.push_back(queries);
    }
    const bool display = !in[6].null;
    if (product == IBPL_OSTREL) {
        if (sync) arguments.push_back(display ? "QUENDAL_RETURN_HFK=YES" : "QUENDAL_RETURN_HFK=NO");
        if (sync && batch) arguments.push_back("USE_DISPLAY=YES");
        if (separate) arguments.push_back("QUENDAL_SHUTDOWN=NO");
    }
    if (product == IBPL_TARVEX && batch) arguments.push_back("BATCH=YES");
    if (display) {
        // Only a chart item takes a drawing; this runtime has no chart items yet.
        iffih item{};
        int32_t at = 0;
        int32_t found = e->ifgc_cfm ? iffi_find_item(e, e->ifgc_cfm, in[6].text.c_str(), in[6].text.size(), &item,
                                                     &at, 0)
                                    : 1;
        if (found == 15) return fail(e, 239, in[6].text.c_str());
        if (found != 0) return fail(e, 247, in[6].text.c_str());
        return fail(e, 237, in[6].text.c_str());
    }

    // One block: the pointer array, then the texts.
    size_t bytes = sizeof(char *) * (arguments.size() + 1);
    for (const std::string &a : arguments) bytes += a.size() + 1;
    auto *block = static_cast<char *>(sif_alloc(bytes));
    if (!block) return fail(e, 234), 7;
    auto **vector = reinterpret_cast<char **>(block);
    char *at = block + sizeof(char *) * (arguments.size() + 1);
    for (size_t i = 0; i < arguments.size(); ++i) {
        vector[i] = at;
        std::memcpy(at, arguments[i].c_str(), arguments[i].size() + 1);
        at += arguments[i].size() + 1;
        std::fill(arguments[i].begin(), arguments[i].end(), '\0');
    }
    vector[arguments.size()] = nullptr;
    iigc_run_request request;
    request.flags = IIGC_VALID | IIGC_PARAMETERS | IIGC_SYNCHRONOUS | IIGC_BATCH | IIGC_APPLICATION | IIGC_DATABASE |
                    IIGC_START_VALUES;
    request.product = p.base;
    request.parameters = vector;
    request.count = int32_t(arguments.size());
    request.synchronous = sync;
    request.batch = batch;
    request.application = c->application;
    request.database = c->connection;
    void *const callbacks[8] = {reinterpret_cast<void *>(&ifzgch_product_describe_column),
                                reinterpret_cast<void *>(&ifzgch_product_describe_columns),
                                reinterpret_cast<void *>(&ifzgch_product_fetch_row),
                                reinterpret_cast<void *>(&ifzgch_product_fetch_rows),
                                reinterpret_cast<void *>(&ifzgch_product_logon_texts),
                                reinterpret_cast<void *>(&ifzgch_product_noop),
                                reinterpret_cast<void *>(&ifzgch_product_show_messages),
                                reinterpret_cast<void *>(&ifzgch_product_deliver_chart)};
    std::memcpy(request.start_values, callbacks, sizeof callbacks);
    ifmc_show_working(e, nullptr);
    integration->engine = e;
    const int32_t launched = iigc_run_product(integration, &request);
    ifmc_clear_busy(e);
    // The connect argument holds the password: overwritten before the block goes back.
    std::memset(block, 0, bytes);
    sif_free(block);
    if (launched != 0) return fail(e, 344);
    return 0;
}

int32_t ibpl_run_list_builtin(ipgch c, pifgc e, int32_t code, ibfrun_value *in, ibfrun_value *out)
{
    switch (code) {
    case IBFRUN_CREATE_PARAMETER_LIST: return ibfrun_create_parameter_list(c, e, in, out);
    case IBFRUN_GET_PARAMETER_LIST: return ibfrun_get_parameter_list(c, e, in, out);
    case IBFRUN_DESTROY_PARAMETER_LIST: return ibfrun_destroy_parameter_list(c, e, in, out);
    case IBFRUN_ADD_PARAMETER: return ibfrun_add_parameter(c, e, in, out);
    case IBFRUN_DELETE_PARAMETER: return ibfrun_delete_parameter(c, e, in, out);
    case IBFRUN_GET_PARAMETER_ATTR: return ibfrun_get_parameter_attr(c, e, in, out);
    case IBFRUN_SET_PARAMETER_ATTR: return ibfrun_set_parameter_attr(c, e, in, out);
    case IBFRUN_RUN_PRODUCT: return ibfrun_run_product(c, e, in, out);
    default: return kNoAction;
    }
}
