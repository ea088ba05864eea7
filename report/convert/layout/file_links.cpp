// Linked-file boilerplate: the outside file whose contents a boilerplate of TYPE 52 shows, found
// along the report's search path and read for the editor.
//
// A report is outside input: whoever wrote it chose the file names of its linked files. A name
// may therefore reach only files under the report's own folder or a folder of the reports'
// search path; an absolute name or one climbing out with ".." that lands anywhere else is
// treated as a file that is not there (message 119), so that opening a report reads nothing of
// the user's that the report was not given.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ca_element.h"
#include "definition.h"
#include "definition_store.h"
#include "layout_editor.h"
#include "run_context.h"

namespace {

// The file kinds a linked file of each GRAPH_TYPE is searched with.
uint32_t kinds_of_graph_type(uint32_t graph_type)
{
    static const uint32_t kinds[] = {0, 0, 0x400, 0x800, 0x2000, 0x4000, 0x1000, 0x8000, 0x10000, 0x20000, 0x3F000};
    return (graph_type < sizeof kinds / sizeof kinds[0] ? kinds[graph_type] : 0x3F000) | PATH_FILES | PATH_BARE;
}

std::string real(const std::string &path)
{
    char buffer[PATH_MAX];
    return !path.empty() && realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

bool under(const std::string &file, const std::string &folder)
{
    if (folder.empty() || file.size() <= folder.size() || file.compare(0, folder.size(), folder) != 0)
        return false;
    return folder.back() == '/' || file[folder.size()] == '/';
}

std::string report_folder(run_context *rc, defhandle *module)
{
    auto *m = module ? static_cast<defobj_module *>(defmem_lock(rc, module)) : nullptr;
    std::string folder;
    if (m && m->store_descriptor) {
        auto *d = static_cast<defstore_descriptor *>(defmem_lock(rc, m->store_descriptor));
        folder = d && d->directory ? defmem_text(rc, d->directory) : std::string();
        defmem_unlock(rc, m->store_descriptor);
    }
    if (m)
        defmem_unlock(rc, module);
    return folder.empty() ? std::string(".") : folder;
}

}  // namespace

int32_t lh_file_link_find(run_context *rc, defhandle *module, const char *name, uint32_t graph_type, std::string *full)
{
    full->clear();
    if (!name || !*name)
        return 0;
    const std::string folder = report_folder(rc, module);
    std::vector<std::string> allowed{real(folder)};
    ca_list *list = rc->search_paths ? rc->search_paths[PATH_REPORTS] : nullptr;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        if (auto *element = reinterpret_cast<ca_element *>(calpitem(rc->ca, list, i));
            element && element->kind == CAELD_DIRECTORY && element->text)
            allowed.push_back(real(element->text));
    // The report's own folder first, then the search path.
    std::string found;
    const std::string beside = name[0] == '/' ? std::string(name) : folder + "/" + name;
    if (!real(beside).empty()) {
        found = real(beside);
    } else {
        char path[1024];
        uint32_t size = sizeof path;
        if (path_find_file(rc, list, name, kinds_of_graph_type(graph_type), path, &size) != 0)
            found = real(path);
    }
    if (found.empty())
        return 0;
    for (const std::string &dir : allowed)
        if (under(found, dir)) {
            *full = found;
            return 1;
        }
    return 0;
}

uint32_t lh_file_link_load(run_context *rc, defhandle *module, defhandle *definition, const char *name,
                           uint32_t graph_type, int32_t report_missing, defhandle **text)
{
    *text = nullptr;
    std::string full;
    if (!lh_file_link_find(rc, module, name, graph_type, &full)) {
        if (report_missing) {
            auto *h = definition ? static_cast<defobj_header *>(defmem_lock(rc, definition)) : nullptr;
            const std::string object = h ? defmem_text(rc, h->name) : std::string();
            if (h)
                defmem_unlock(rc, definition);
            err_set_message_arg(rc, 0, object.c_str(), 1);
            err_set_message_arg(rc, 1, name ? name : "", 1);
            err_report_message(rc, 119, nullptr);
        }
        return 0x80000000u;
    }
    // The editor shows a text file's contents; a picture's contents are the runner's to draw.
    if (graph_type != 1)
        return 0;
    uint32_t length = 0;
    if (deffile_read_text(rc, full.c_str(), text, &length) != 0 || !*text) {
        *text = nullptr;
        rc->pending_flags = 0;
        err_set_message_arg(rc, 0, full.c_str(), 1);
        err_report_message(rc, 606, nullptr);
        return 0x80000000u;
    }
    return 0;
}

vg_status lh_file_link_reload(vg_context *ctx, vg_object *o, int32_t report_missing)
{
    lay_editor *e = lay_editor_of(ctx);
    defhandle *d = e ? lay_definition_of(e, o) : nullptr;
    if (!d)
        return 0;
    run_context *rc = e->rc;
    auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, d));
    if (!b)
        return 0;
    const std::string name = b->linkedfile ? defmem_text(rc, b->linkedfile) : std::string();
    uint32_t graph_type = 1;
    defobj_stored_int_get(rc, &b->h, "GRAPH_TYPE", &graph_type);
    defmem_unlock(rc, d);
    defhandle *text = nullptr;
    // Objects made from the file are plain graphics: they get no definitions.
    const uint8_t suppress = e->suppress;
    e->suppress = 1;
    const uint32_t status = lh_file_link_load(rc, e->module, d, name.c_str(), graph_type, report_missing, &text);
    e->suppress = suppress;
    e->link_texts.erase(d);
    if (status == 0 && text) {
        e->link_texts[d] = defmem_text(rc, text);
        defmem_free(rc, text);
    } else if (status == 0) {
        e->link_texts[d] = std::string();
    }
    return 0;
}

vg_status lh_file_link_draw(vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *t)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return LAY_HIDDEN;
    lay_editor *e = lay_editor_of(ctx);
    defhandle *d = e ? lay_definition_of(e, o) : nullptr;
    if (!d)
        return 0;
    // A linked file shows its text; one whose file is not there a cross over its box.
    const auto shown = e->link_texts.find(d);
    if (shown == e->link_texts.end()) {
        const vg_rect b = o->geometric;
        vguiln(&ctx->util, b.x, b.y, b.x + b.width, b.y + b.height, t);
        vguiln(&ctx->util, b.x + b.width, b.y, b.x, b.y + b.height, t);
        return 0;
    }
    if (shown->second.empty())
        return 0;
    return lh_draw_text(e->rc, ctx, o, &o->geometric, shown->second.c_str(), 0, 1, e->name_font, 0, t);
}
