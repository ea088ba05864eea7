// Grants of a database module to further users: one TOOL_ACCESS row per product, owner, module
// id and grantee, written, listed and removed on a store the caller has opened; nothing here
// commits. A store file has no grant table, so the three operations refuse it.
//
//   vgitsg  adds the grants, grantee names in upper case
//   vgitlg  lists the module's grants
//   vgitdg  removes the grants of the given grantees
#include <cstring>
#include <string>
#include <vector>

#include "hasquel.h"
#include "vgit.h"

namespace {

enum { AND = 9, LAST = 0 };

// The grantee name in upper case as a counted text of at most 255 characters; a longer name is
// refused rather than cut, so no grant can go to a different user than the one named.
vg_status grantee_text(graphics_context *ctx, const vg_string &name, std::vector<uint8_t> &counted)
{
    const size_t given = name.length < 0 ? std::strlen(name.text) : (size_t)name.length;
    vg_string upper{nullptr, 0, 0};
    vg_status status = vgust2u(ctx, std::string(name.text, given).c_str(), &upper);
    if (status == 0)
        status = vgus2up(ctx, &upper);
    const size_t n = upper.text ? std::strlen(upper.text) : 0;
    if (status == 0 && n > 255)
        status = (vg_status)VGIT_STORE_FAILED;
    if (status == 0) {
        const uint16_t length = (uint16_t)n;
        counted.assign(2 + n + 1, 0);
        std::memcpy(counted.data(), &length, 2);
        std::memcpy(counted.data() + 2, upper.text, n);
    }
    if (upper.text)
        ctx->release(ctx->user_data, upper.text);
    return status;
}

// OWNER, MODID and PRODUCT of the module; the grantee, when given, as the fourth condition.
bool module_query(graphics_context *ctx, const vgit_location *location, rosQDesc *query, const uint8_t *product,
                  const uint8_t *owner, const int32_t *modid, const uint8_t *grantee)
{
    if (vgitsom(ctx->toolkit, location, query, owner, modid, 1) != 0)
        return false;
    query->qdnpreds = grantee ? 4 : 3;
    if (rosqds(ctx->toolkit, query, 3, "PRODUCT", 1, product, rosTYPE_VARCHARP, grantee ? AND : LAST) != 1)
        return false;
    return !grantee || rosqds(ctx->toolkit, query, 4, "GRANTEE", 1, grantee, rosTYPE_VARCHARP, LAST) == 1;
}

}  // namespace

extern "C" {

vg_status vgitsg(graphics_context *ctx, const vgit_location *location, const uint8_t *product, const uint8_t *owner,
                 int32_t modid, const vg_string *grantees, int32_t count)
{
    if (count <= 0)
        return 0;
    if (location->kind != VGIT_DATABASE_STORE)
        return (vg_status)VGIT_STORE_FAILED;
    std::vector<std::vector<uint8_t>> names((size_t)count);
    std::vector<vgit_grant_row> rows((size_t)count);
    std::vector<void *> list(1 + (size_t)count);
    list[0] = reinterpret_cast<void *>((intptr_t)count);
    for (int32_t i = 0; i < count; ++i) {
        if (vg_status status = grantee_text(ctx, grantees[i], names[(size_t)i]))
            return status;
        rows[(size_t)i] = {const_cast<uint8_t *>(product), const_cast<uint8_t *>(owner), modid,
                           names[(size_t)i].data()};
        list[1 + (size_t)i] = &rows[(size_t)i];
    }
    return (vg_status)vgitins(ctx->toolkit, location, location->store, vgittatb,
                              reinterpret_cast<rosRArr *>(list.data()), vgitgbnd, vgitgbnd);
}

vg_status vgitlg(graphics_context *ctx, const vgit_location *location, const uint8_t *product, const uint8_t *owner,
                 int32_t modid, rosRArr **list)
{
    *list = nullptr;
    if (location->kind != VGIT_DATABASE_STORE)
        return (vg_status)VGIT_STORE_FAILED;
    rosQPred preds[3];
    rosQDesc query{0, 0, preds};
    if (!module_query(ctx, location, &query, product, owner, &modid, nullptr))
        return (vg_status)VGIT_STORE_FAILED;
    const int32_t found = rosfet(ctx->toolkit, location->store, vgittatb[0], list, &vgitg0db, &query);
    return found == 1 || found == -101 ? 0 : (vg_status)VGIT_STORE_FAILED;
}

vg_status vgitdg(graphics_context *ctx, const vgit_location *location, const uint8_t *product, const uint8_t *owner,
                 int32_t modid, const vg_string *grantees, int32_t count)
{
    if (location->kind != VGIT_DATABASE_STORE)
        return (vg_status)VGIT_STORE_FAILED;
    for (int32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> name;
        if (vg_status status = grantee_text(ctx, grantees[i], name))
            return status;
        rosQPred preds[4];
        rosQDesc query{0, 0, preds};
        if (!module_query(ctx, location, &query, product, owner, &modid, name.data()))
            return (vg_status)VGIT_STORE_FAILED;
        vgit_grant_row row{const_cast<uint8_t *>(product), const_cast<uint8_t *>(owner), modid, name.data()};
        void *one[2] = {reinterpret_cast<void *>((intptr_t)1), &row};
        if (rosdel(ctx->toolkit, location->store, vgittatb[0], reinterpret_cast<rosRArr *>(one), &vgitg0db, &query) !=
            1)
            return (vg_status)VGIT_STORE_FAILED;
    }
    return 0;
}

}  // extern "C"
