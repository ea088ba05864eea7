// The definition view the run reads: objects by item id with their stored columns, the
// lookup of live objects, the text lists of item ids, and the one place that turns a fault
// into the run's pending error.
#include <stdlib.h>

#include <cstring>

#include "definition_view.h"
#include "run_context.h"

rtm_defobj *rtm_definition::find(uint32_t item_id)
{
    auto it = objects.find(item_id);
    return it == objects.end() ? nullptr : &it->second;
}

const rtm_defobj *rtm_definition::find(uint32_t item_id) const
{
    auto it = objects.find(item_id);
    return it == objects.end() ? nullptr : &it->second;
}

rtm_defobj &rtm_definition::add(int32_t kind, uint32_t item_id, const char *name)
{
    rtm_defobj &o = objects[item_id];
    o.kind = kind;
    o.item_id = item_id;
    o.name = name ? name : "";
    return o;
}

const rtm_defobj *dm_find_live_object(const rtm_definition &def, uint32_t item_id, int32_t kind)
{
    const rtm_defobj *o = item_id ? def.find(item_id) : nullptr;
    if (!o || (o->state & RTM_STATE_REMOVED) || (kind && o->kind != kind))
        return nullptr;
    return o;
}

std::vector<uint32_t> defid_parse_list(run_context *, const rtm_definition &def, const char *text, int32_t by_name)
{
    std::vector<uint32_t> out;
    if (!text)
        return out;
    const char *p = text;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        const char *start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
            ++p;
        if (p == start)
            break;
        // Words longer than a name are cut, as the designer writes none longer.
        std::string word(start, std::min<size_t>(static_cast<size_t>(p - start), 31));
        if (by_name) {
            for (const auto &[id, o] : def.objects)
                if (o.kind == 6 && strcasecmp(o.name.c_str(), word.c_str()) == 0) {
                    out.push_back(id);
                    break;
                }
        } else {
            uint32_t id = static_cast<uint32_t>(atol(word.c_str()));
            if (def.find(id))
                out.push_back(id);
        }
    }
    return out;
}

std::string defid_format_list(const rtm_definition &def, const std::vector<uint32_t> &ids, int32_t by_name)
{
    std::string out;
    for (uint32_t id : ids) {
        if (!out.empty())
            out += ' ';
        const rtm_defobj *o = def.find(id);
        out += by_name && o ? o->name : std::to_string(id);
    }
    return out;
}

int32_t rtm_fail(run_context *rc, int32_t number, const char *arg0, const char *arg1)
{
    err_set_message_arg(rc, 0, arg0 ? arg0 : "", 1);
    err_set_message_arg(rc, 1, arg1 ? arg1 : "", 1);
    err_set_pending(rc, ERR_KIND_REPORT, static_cast<uint32_t>(number));
    return number;
}
