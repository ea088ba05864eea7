// The group lists of the data-model dialogs, read off the group hierarchy the run builds over
// the loaded module (rtm_prepare_layout_tree): a cross-product group's members hang below it
// with their own groups, ahead of its children.
//
// Entry points: dflt_group_list, dflt_matrix_group_list; dflt_attach_frame_node nests a frame
// in the frame that encloses it over the run's layout view.
#include <algorithm>
#include <map>
#include <vector>

#include "converter.h"
#include "definition.h"
#include "definition_view.h"
#include "run_model.h"

namespace {

struct GroupList {
    run_context *rc;
    rtm_definition def;
    std::map<uint32_t, defhandle *> handles;
    std::vector<uint32_t> ids;

    void add(uint32_t id)
    {
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    // From a group along its sibling chain: each group, the groups of its cross product, its
    // children.
    void add_depth_first(uint32_t g)
    {
        for (; g; g = def.hierarchy.at(g).next) {
            add(g);
            add_depth_first(def.hierarchy.at(g).first_member);
            add_depth_first(def.hierarchy.at(g).first_child);
        }
    }
    bool known(uint32_t id) const { return def.hierarchy.count(id) != 0; }
    // The list of group handles; null with the pending error set when memory failed.
    ca_list *made() const
    {
        ca_list *out = calpcreate(rc->ca, 0, nullptr);
        for (size_t i = 0; out && i < ids.size(); ++i)
            if (calpinsert(rc->ca, out, -2, reinterpret_cast<uintptr_t>(handles.at(ids[i]))) != 0) {
                calpdestroy(rc->ca, out);
                out = nullptr;
            }
        if (!out)
            err_set_pending(rc, ERR_KIND_COMMON, 0);
        return out;
    }
};

// The hierarchy of the module's groups; false after a fault of the data model, which is
// reported here.
bool build(GroupList &list, defhandle *module)
{
    if (rtm_prepare_layout_tree(list.rc, module, list.def, list.handles) == 0)
        return true;
    if (!(list.rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(list.rc);
    return false;
}

}  // namespace

ca_list *dflt_group_list(run_context *rc, defhandle *module, uint32_t group_id)
{
    GroupList list{rc, {}, {}, {}};
    if (!build(list, module))
        return nullptr;
    if (group_id == 1) {
        list.add_depth_first(list.def.first_top);
    } else if (list.known(group_id)) {
        for (uint32_t g = group_id; g; g = list.def.hierarchy.at(g).parent)
            list.add(g);
        list.add_depth_first(list.def.hierarchy.at(group_id).first_child);
    }
    return list.made();
}

ca_list *dflt_matrix_group_list(run_context *rc, defhandle *module, uint32_t group_id)
{
    GroupList list{rc, {}, {}, {}};
    if (group_id == 1)
        return list.made();
    if (!build(list, module))
        return nullptr;
    for (uint32_t g = list.known(group_id) ? group_id : 0; g; g = list.def.hierarchy.at(g).parent) {
        const rtm_defobj *o = list.def.find(g);
        if (o && o->n("CROSS_PROD"))
            list.add_depth_first(list.def.hierarchy.at(g).first_member);
        else
            list.add(g);
    }
    return list.made();
}

int32_t dflt_attach_frame_node(run_context *, rtm_definition &def, uint32_t frame, const std::vector<uint32_t> &frames)
{
    // The page region a layout object is placed in: body, margin, header or trailer pages.
    constexpr int64_t kRegion = 0x0C008000;
    const rtm_defobj *f = def.find(frame);
    if (!f)
        return 0;
    for (uint32_t id : frames) {
        const rtm_defobj *e = def.find(id);
        if (!e || e->kind != DEFK_FRAME || e->n("DISP_ORDER") >= f->n("DISP_ORDER") ||
            (e->n("FORMATFLAG") & kRegion) != (f->n("FORMATFLAG") & kRegion) || !layout_compare_objects(def, *e, *f, 1) ||
            layout_is_descendant(def, frame, id))
            continue;
        def.placement[id].enclosed.push_back(frame);
        def.placement[frame].owner = id;
        return 1;
    }
    return 0;
}
