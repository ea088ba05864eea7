// In-memory stand-in for the resource manager's message objects: a list of (name, type,
// tree) objects and nodes with names, an optional string and children. Only the calls the
// error stack makes are here, each with the result codes the resource manager gives.
#include "ca_rem_seam.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Holds messages in a store and copies them on request into trees of named nodes. A caller finds
// the file for a message, creates a root, loads the message under it, then measures and reads the
// text by a dotted path before destroying the tree. Parents own their children through unique_ptr,
// while the parent pointer is a plain back link that is null in a root. Loaded nodes hold their
// own copies of the text, so they do not depend on the store afterwards.
struct ca_rem_node {
    std::string name;
    bool has_string = false;
    std::string text;
    std::vector<std::unique_ptr<ca_rem_node>> children;
    ca_rem_node *parent = nullptr;
};

namespace {
struct rem_object {
    std::string name, type;
    std::string set_name, text;
};
} // namespace

struct ca_rem_store {
    std::vector<rem_object> objects;
};

// The casts to unsigned char are needed because tolower is undefined for negative values other
// than EOF, which plain char can produce for bytes above 127.
static bool same_lower(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

extern "C" {

ca_rem_store *ca_rem_store_create(void)
{
    return new (std::nothrow) ca_rem_store;
}

void ca_rem_store_destroy(ca_rem_store *store)
{
    delete store;
}

int ca_rem_store_add_message(ca_rem_store *store, const char *key, const char *set_name,
                             const char *text)
{
    // The set name is stored twice, as the object's type for lookups and as the name of the node
    // that will carry the text.
    store->objects.push_back({key, set_name, set_name, text});
    return 0;
}

void *ca_rem_rff(void *rem, const char *name, const char *type)
{
    auto *store = static_cast<ca_rem_store *>(rem);
    // The store itself serves as the file handle, which is why ca_rem_rgc can cast either file or
    // rem to a store. Name and type are compared with case here, unlike node paths.
    for (auto &object : store->objects)
        if (object.name == name && object.type == type)
            return store;
    return nullptr;
}

ca_rem_node *ca_rem_ncr(void *)
{
    auto *node = new (std::nothrow) ca_rem_node;
    if (node)
        node->name = "root";
    return node;
}

int32_t ca_rem_rgc(void *rem, void *file, const char *name, const char *type, ca_rem_node *node,
                   const char *component)
{
    auto *store = static_cast<ca_rem_store *>(file ? file : rem);
    for (auto &object : store->objects)
        if (object.name == name && object.type == type) {
            // Builds two levels under the given node. With component "msg" and set name "us", the
            // text is then reached as "msg.us", and "msg" itself has no string.
            auto root = std::make_unique<ca_rem_node>();
            root->name = component;
            root->parent = node;
            auto leaf = std::make_unique<ca_rem_node>();
            leaf->name = object.set_name;
            leaf->has_string = true;
            leaf->text = object.text;
            leaf->parent = root.get();
            root->children.push_back(std::move(leaf));
            node->children.push_back(std::move(root));
            return 0;
        }
    return 2201;
}

// Walks one path part per pass and ignores case. A null or empty path gives the starting node, and
// a part that matches no child, or is longer than 31 characters, gives null. Among children of the
// same name the first wins.
ca_rem_node *ca_rem_nfd(void *, ca_rem_node *node, const char *path)
{
    if (!path)
        return node;
    std::string rest = path;
    while (node && !rest.empty()) {
        size_t dot = rest.find('.');
        std::string part = rest.substr(0, dot);
        rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
        if (part.size() > 31)
            return nullptr;
        ca_rem_node *next = nullptr;
        for (auto &child : node->children)
            if (same_lower(child->name, part)) {
                next = child.get();
                break;
            }
        node = next;
    }
    return node;
}

// Result 1 means that no node was found, 2105 that the node has no string. The length counts no
// terminating zero.
int32_t ca_rem_ngsl(void *rem, ca_rem_node *node, const char *path, int32_t *length)
{
    ca_rem_node *found = ca_rem_nfd(rem, node, path);
    if (!found)
        return 1;
    if (!found->has_string)
        return 2105;
    *length = static_cast<int32_t>(found->text.size());
    return 0;
}

int32_t ca_rem_nls(void *rem, ca_rem_node *node, const char *path, int32_t maximum,
                   ca_rem_string_desc *descriptor)
{
    ca_rem_node *found = ca_rem_nfd(rem, node, path);
    if (!found) {
        descriptor->length = 0;
        return 1;
    }
    if (!found->has_string)
        return 2105;
    size_t n = found->text.size() < static_cast<size_t>(maximum) ? found->text.size()
                                                                   : static_cast<size_t>(maximum);
    // Copies at most maximum bytes and adds no terminating zero, so readers must use
    // descriptor->length. Text of 10 bytes with a maximum of 4 gives 4 bytes and result 0.
    std::memcpy(descriptor->buffer, found->text.data(), n);
    descriptor->length = static_cast<int32_t>(n);
    descriptor->attribute = 0;
    return 0;
}

int32_t ca_rem_ndy(void *rem, ca_rem_node *node, const char *path)
{
    ca_rem_node *found = ca_rem_nfd(rem, node, path);
    if (!found)
        return 2101;
    if (found->parent) {
        auto &siblings = found->parent->children;
        for (auto it = siblings.begin(); it != siblings.end(); ++it)
            if (it->get() == found) {
                // Erasing the unique_ptr frees the node and everything below it, so both the
                // iterator and found are dead and the function returns at once.
                siblings.erase(it);
                return 0;
            }
    }
    // A root has no parent that owns it, so it is deleted directly; its children go with it.
    delete found;
    return 0;
}
}
