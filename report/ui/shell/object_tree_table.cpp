// The object-tree table: a 23-bucket hash from the keys of the report object tree (navigator
// view, module, kind, object) to navigator nodes. Object nodes spread by their handles and
// heading nodes (kinds 59 and up) by their kinds, so a lookup walks one short chain.
#include "ca_list.h"
#include "ymbsh.h"

namespace {

// Maps tree keys to navigator nodes through chained entries in a table held by the run context's
// shell. Entering and finding compute the bucket from the same kind and object, so an entry is
// found only with the values it was entered under. Forgetting has no key and scans all buckets.
// The table frees its own entries but not the nodes they point at. Without a table, finds below
// kind 59 give an empty list, other finds give null, and enter reports success.
shell_tree_table *table_of(run_context *rc)
{
    return rc->ui_shell ? rc->ui_shell->tree_table : nullptr;
}

}  // namespace

shell_tree_table *tree_table_create(run_context *rc)
{
    auto *table = static_cast<shell_tree_table *>(rmem_alloc(rc, sizeof(shell_tree_table)));
    if (table)
        *table = shell_tree_table{};
    if (rc->ui_shell)
        rc->ui_shell->tree_table = table;
    return table;
}

void tree_table_free(run_context *rc)
{
    shell_tree_table *table = table_of(rc);
    if (!table)
        return;
    for (shell_tree_node *&head : table->buckets)
        while (shell_tree_node *node = head) {
            // The head moves on before the entry is freed, because next lies inside the entry.
            head = node->next;
            rmem_free(rc, node);
        }
    rmem_free(rc, table);
    rc->ui_shell->tree_table = nullptr;
}

// Kind 60 goes to bucket 14, and an object below kind 59 whose low 16 bits are 256 goes to bucket
// 3. View and module play no part, so entries of different views share chains and a finder must
// compare them.
int32_t tree_table_bucket(run_context *, void *, defhandle *, defhandle *object, int32_t kind)
{
    if (kind >= 59)
        return kind % 23;
    return static_cast<int32_t>((reinterpret_cast<uintptr_t>(object) & 0xFFFF) % 23);
}

// The result's type depends on the kind. Below 59 it is a new list of all matching nodes, possibly
// empty, which the caller must destroy; from 59 up it is the first matching node itself, or null.
void *tree_find_nodes(run_context *rc, void *view, defhandle *module, defhandle *object, int32_t kind)
{
    shell_tree_table *table = table_of(rc);
    shell_tree_node *chain = table ? table->buckets[tree_table_bucket(rc, view, module, object, kind)] : nullptr;
    const auto kind_byte = static_cast<uint8_t>(kind);
    if (kind < 59) {
        ca_list *found = calpcreate(rc->ca, 0, nullptr);
        if (!found) {
            err_pending_from_common_area(rc);
            return nullptr;
        }
        for (shell_tree_node *n = chain; n; n = n->next)
            if (n->view == view && n->module == module && n->kind == kind_byte && n->object == object &&
                calpinsert(rc->ca, found, -2, reinterpret_cast<uintptr_t>(n->value)) != 0) {
                err_pending_from_common_area(rc);
                calpdestroy(rc->ca, found);
                return nullptr;
            }
        return found;
    }
    for (shell_tree_node *n = chain; n; n = n->next) {
        if (n->view != view || n->kind != kind_byte)
            continue;
        // Kind 99 needs both module and object to match, kinds 59 to 61 need only the view, and
        // the rest need the module too.
        if (kind == 99 ? (n->module == module && n->object == object)
                       : (kind <= 61 || n->module == module))
            return n->value;
    }
    return nullptr;
}

// Returns 1 only when memory runs out. Duplicates are not checked for, and a new entry goes to the
// front, so it is found before older ones with the same key.
int32_t tree_table_enter(run_context *rc, void *view, defhandle *module, int32_t kind, defhandle *object, void *node)
{
    shell_tree_table *table = table_of(rc);
    if (!table)
        return 0;
    auto *entry = static_cast<shell_tree_node *>(rmem_alloc(rc, sizeof(shell_tree_node)));
    if (!entry)
        return 1;
    shell_tree_node *&head = table->buckets[tree_table_bucket(rc, view, module, object, kind)];
    *entry = shell_tree_node{view, module, static_cast<uint8_t>(kind), object, node, head};
    head = entry;
    return 0;
}

void tree_table_forget(run_context *rc, void *view, void *node)
{
    shell_tree_table *table = table_of(rc);
    if (!table)
        return;
    for (shell_tree_node *&head : table->buckets)
        for (shell_tree_node **at = &head; *at;) {
            shell_tree_node *n = *at;
            if (n->view == view && n->value == node) {
                *at = n->next;
                rmem_free(rc, n);
            } else {
                at = &n->next;
            }
        }
}
