// Objects that depend on others: setting, moving, scaling and rotating an object tells its
// dependant how it changed and the areas the dependant changes join the context's, destroying
// either side removes the link, and a name read in another character set is converted.
#include <cstring>
#include <string>
#include <vector>

#include "iconv_program.h"
#include "langsupport.h"
#include "object_fixture.h"

namespace {

// Reasons in the order the updates arrive, one entry for each call of record_update.
struct update_log {
    std::vector<int32_t> reasons;
};

// data points to an allocated slot that holds the log's address, hence the double pointer.
vg_status record_update(vg_context *, vg_object *, vg_object *referenced, void *data, int32_t reason, vg_rect *changed) {
    (*static_cast<update_log **>(data))->reasons.push_back(reason);
    // The union is written back into changed, so the area grows by the referenced object's drawn
    // box and keeps what it already covered.
    vgucun(changed, changed, &referenced->drawn);
    return 0;
}

class Dependants : public ObjectModel {
protected:
    vg_object *rect(vg_rect box) {
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        r.header.mask = 0x1;
        r.mask = 0x1;
        r.box = box;
        return make(&r);
    }
    update_log log;
    // The connector depends on the shape: a link whose update records what it is told.
    void link(vg_object *connector, vg_object *shape) {
        // The slot comes from the context and is handed to the link, so the tests do not free it.
        // The log it points to belongs to the fixture.
        update_log **data = nullptr;
        ASSERT_EQ(vg_alloc(&ctx, reinterpret_cast<void **>(&data), sizeof *data), 0u);
        *data = &log;
        ASSERT_EQ(vgudpa(&ctx.util, connector, shape, data, record_update), 0u);
    }
};

TEST_F(Dependants, EachChangeTellsItsKindAndWidensTheChangedArea) {
    vg_object *connector = rect({0, 0, 10, 10}), *shape = rect({500, 600, 100, 100});
    // record_update reads the shape's drawn box, so it must be computed before the first change.
    ASSERT_EQ(vg_boxes(&ctx, shape, 3) & 0xC0000000u, 0u);
    link(connector, shape);
    ctx.util.changed_area = {0, 0, 0, 0};
    // Setting a user number changes no geometry, yet it still has to be reported, as reason 0.
    vgoh_record set{};
    set.base.mask = 0x8;
    set.base.user_number = -1;
    const vg_point offset{5, 5}, fixed{0, 0}, from{10, 10}, to{20, 20}, centre{5, 5};
    ASSERT_EQ(vgobst(&ctx, connector, &set, 0), 0u);
    ASSERT_EQ(vg_move(&ctx, connector, &offset), 0u);
    ASSERT_EQ(vg_scale(&ctx, connector, &fixed, &from, &to), 0u);
    ASSERT_EQ(vg_rotate(&ctx, connector, &centre, 5760), 0u);
    EXPECT_EQ(log.reasons, (std::vector<int32_t>{0, 1, 2, 3}));
    const vg_rect &area = ctx.util.changed_area;
    // The connector ends as a box of 20 by 20 near the origin, so reaching 500 + 100 = 600 and 600
    // + 100 = 700 takes the shape's box.
    EXPECT_GE(area.x + area.width, 600) << "the shape's box joined the changed area";
    EXPECT_GE(area.y + area.height, 700);
    vgudfn(&ctx.util, connector);
    EXPECT_EQ(vg_destroy(&ctx, connector), 0u);
    EXPECT_EQ(vg_destroy(&ctx, shape), 0u);
}

TEST_F(Dependants, DestroyingEitherSideRemovesTheLink) {
    // The first pass destroys the connector and the second the shape, each with a fresh pair and
    // link.
    for (int destroy_shape = 0; destroy_shape < 2; ++destroy_shape) {
        vg_object *connector = rect({0, 0, 10, 10}), *shape = rect({50, 50, 10, 10});
        link(connector, shape);
        vg_object *gone = destroy_shape ? shape : connector;
        vg_object *survivor = destroy_shape ? connector : shape;
        EXPECT_EQ(vg_destroy(&ctx, gone), 0u);
        EXPECT_EQ(survivor->dependencies, nullptr) << destroy_shape;
        const vg_point offset{3, 3};
        // Cleared after the destroy, so that an entry could come from the move alone.
        log.reasons.clear();
        EXPECT_EQ(vg_move(&ctx, survivor, &offset), 0u);
        EXPECT_TRUE(log.reasons.empty());
        EXPECT_EQ(vg_destroy(&ctx, survivor), 0u);
    }
}

TEST_F(Dependants, ALatin1NameReadIntoAUtf8ContextIsConverted) {
    std::vector<unsigned char> env_memory(ls_env_size() + 64);
    auto *env = reinterpret_cast<ls_env *>(env_memory.data());
    ASSERT_EQ(ls_env_init(env, "AMERICAN_AMERICA.UTF8"), 0);
    ctx.util.language = ls_env_default_handle(env);
    ctx.util.language_env = env;
    ctx.util.charset = uint16_t(ls_charset_id(ctx.util.language));
    ctx.util.convert_charsets = 1;
    // The literals are split because a hex escape takes in every hex digit that follows: the e
    // after DF and the c after E9 would become part of the number.
    const std::string latin = "Stra\xDF" "e \xE0 l'\xE9" "cole";
    vg_object *o = rect({0, 0, 1, 1});
    vgob_record named{};
    named.mask = 0x1;
    named.name = {const_cast<char *>(latin.c_str()), int32_t(latin.size()), 31};
    ASSERT_EQ(vgobst(&ctx, o, &named, 0), 0u);
    o->name->charset = 31; // as read from a drawing stored in a Latin-1 context
    ASSERT_EQ(vgobce(&ctx, o), 0u);
    const IconvResult reference = run_iconv("ISO-8859-1", "UTF-8", latin);
    ASSERT_TRUE(reference.ok);
    ASSERT_NE(o->name->text, nullptr);
    // The three accented letters take two bytes each in UTF-8, so 16 bytes become 19 and the
    // stored length must grow too.
    EXPECT_EQ(std::string(o->name->text, size_t(o->name->length)), reference.bytes);
    EXPECT_EQ(o->name->charset, ctx.util.charset);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    // The environment lives in a local vector, so the context must let go of it before it ends.
    // The object is destroyed while both are still in place.
    ctx.util.language = nullptr;
    ctx.util.language_env = nullptr;
    ls_env_end(env);
}

} // namespace

// An object that several others hang on keeps every one of them: the link arrays grow with
// their entries, and each is told of a move.
TEST_F(Dependants, AnObjectWithThreeDependantsKeepsThemAll) {
    vg_object *shape = rect({500, 600, 100, 100});
    vg_object *connectors[3] = {rect({0, 0, 10, 10}), rect({20, 0, 10, 10}), rect({40, 0, 10, 10})};
    for (vg_object *c : connectors) {
        update_log **data = nullptr;
        ASSERT_EQ(vg_alloc(&ctx, reinterpret_cast<void **>(&data), sizeof *data), 0u);
        *data = &log;
        // The roles are the reverse of link(): the shape comes first, so its own record lists the
        // three connectors.
        ASSERT_EQ(vgudpa(&ctx.util, shape, c, data, record_update), 0u);
    }
    auto *r = static_cast<vgu_link_record *>(shape->dependencies);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->references_count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r->references[i], connectors[i]);
    const vg_point offset{5, 5};
    ASSERT_EQ(vg_move(&ctx, shape, &offset), 0u);
    EXPECT_EQ(log.reasons, (std::vector<int32_t>{1, 1, 1}));
    // Freeing the shape's links also clears the connectors' side, which lets the objects be
    // destroyed in any order.
    vgudfn(&ctx.util, shape);
    for (vg_object *c : connectors) {
        EXPECT_EQ(c->dependencies, nullptr);
        EXPECT_EQ(vg_destroy(&ctx, c), 0u);
    }
    EXPECT_EQ(vg_destroy(&ctx, shape), 0u);
}
