// The new program unit dialog run modally as a person fills it in: each kind's skeleton makes
// a unit that compiles cleanly with the caret where its body starts, a long name is cut to 30
// bytes, a second procedure of a name is refused, an empty name stays open, a cancelled run
// hands back no unit, and a stored run makes a stored unit of the connected user's owner.
#include "dialog_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

enum { V_NAME = 1, V_PROCEDURE = 3, V_FUNCTION = 4, V_SPEC = 5, V_BODY = 6, V_OK = 7, V_CANCEL = 8 };

class NewUnitDialog : public DialogHost, public testing::Test {
protected:
    ui_window *dialog = nullptr;
    std::function<void()> person;  // what the person does once the dialog is up
    bool acted = false;

    void SetUp() override
    {
        dialog = deunpinstantiate(ui, nullptr);
        ASSERT_NE(dialog, nullptr) << std::hex << caxercode(c);
        deuwn_request r{};
        r.mask = 0x1;
        r.chained = act;
        r.chained_data = reinterpret_cast<uintptr_t>(this);
        deuwnset(t, dialog, &r);
    }
    static int act(ut_context *, ui_event *e, void *data)
    {
        auto *self = static_cast<NewUnitDialog *>(data);
        if (e->word[0] == UIEV_WIN_SHOWN && self->person && !self->acted) {
            self->acted = true;
            self->person();
        }
        return 0;
    }
    void choose(uint32_t radio)
    {
        for (uint32_t v : {V_PROCEDURE, V_FUNCTION, V_SPEC, V_BODY}) {
            ui_radio_attrs a{};
            a.mask = 0x2;
            a.value = v == radio;
            uirds(t, V(dialog, v), &a);
        }
    }
    // One run: the person types the name, picks the kind and presses OK (or Cancel).
    std::pair<dep_progunit *, int32_t> run(const std::string &name, uint32_t kind, uint32_t button = V_OK)
    {
        acted = false;
        person = [=, this] {
            put(dialog, V_NAME, name);
            if (kind)
                choose(kind);
            press(dialog, button);
        };
        dep_progunit *unit = nullptr;
        int32_t cancelled = -1;
        EXPECT_EQ(deunprun(t, dialog, &unit, &cancelled), 0u) << std::hex << caxercode(c);
        return {unit, cancelled};
    }
    std::string source(dep_progunit *u)
    {
        deppu_request r{};
        r.mask1 = 0x1;
        deppuget(c, u, &r);
        std::string s = r.main_text ? r.main_text : "";
        deppufreerequest(c, &r);
        return s;
    }
    int32_t caret(dep_progunit *u)
    {
        deppu_request r{};
        r.mask1 = 0x80000000u;
        r.mask2 = 0x4;
        deppuget(c, u, &r);
        if (!r.placement)
            return -1;
        depui_request p{};
        p.mask = 0x20;
        depuiget(c, r.placement, &p);
        return p.values[0];
    }
};

TEST_F(NewUnitDialog, EveryKindsSkeletonCompilesWithTheCaretAtItsBody)
{
    struct {
        const char *name;
        uint32_t radio;
        const char *at;  // the text the caret stands before
    } kinds[] = {{"new_proc", V_PROCEDURE, "NULL;"},
                 {"new_func", V_FUNCTION, "RETURN NULL;"},
                 {"new_pkg", V_SPEC, "\nEND;"},
                 {"new_pkg", V_BODY, "\nEND;"}};
    for (const auto &k : kinds) {
        reported.clear();
        auto [unit, cancelled] = run(k.name, k.radio);
        ASSERT_NE(unit, nullptr) << k.name << " " << error_texts;
        EXPECT_EQ(cancelled, 0);
        EXPECT_FALSE(shown(dialog));
        const std::string text = source(unit);
        EXPECT_NE(text.find(k.name), std::string::npos) << text;
        EXPECT_EQ(deppucompile(c, unit), 0u) << text << " " << std::hex << caxercode(c);
        caxerclear(c);
        const int32_t at = caret(unit);
        ASSERT_GE(at, 0);
        EXPECT_EQ(text.compare(size_t(at), std::strlen(k.at), k.at), 0) << text.substr(size_t(at));
    }
}

TEST_F(NewUnitDialog, ALongNameIsCutAndASecondProcedureOfANameIsRefused)
{
    const std::string forty = "a123456789b123456789c123456789d123456789";
    auto [unit, cancelled] = run(forty, V_PROCEDURE);
    ASSERT_NE(unit, nullptr) << error_texts;
    EXPECT_NE(source(unit).find("PROCEDURE " + forty.substr(0, 30) + " IS"), std::string::npos) << source(unit);
    EXPECT_EQ(source(unit).find(forty.substr(0, 31)), std::string::npos);

    auto [first, c0] = run("twice", V_PROCEDURE);
    ASSERT_NE(first, nullptr) << error_texts;
    // The second stays up with the message; the person then cancels.
    acted = false;
    person = [this] {
        put(dialog, V_NAME, "twice");
        press(dialog, V_OK);
        EXPECT_TRUE(reported_code(DEUNP_ERR_EXISTS)) << error_texts;
        EXPECT_TRUE(shown(dialog));
        press(dialog, V_CANCEL);
    };
    dep_progunit *second = nullptr;
    int32_t gave_up = -1;
    EXPECT_EQ(deunprun(t, dialog, &second, &gave_up), 0u);
    EXPECT_EQ(gave_up, 1);
    EXPECT_NE(deppufind(session, "TWICE", DEP_KIND_PROCEDURE_BODY), nullptr);
    // A specification and a body of one name stand side by side.
    reported.clear();
    auto [spec, c1] = run("pair", V_SPEC);
    auto [body, c2] = run("pair", V_BODY);
    EXPECT_NE(spec, nullptr);
    EXPECT_NE(body, nullptr) << error_texts;
}

TEST_F(NewUnitDialog, AnEmptyNameStaysOpenAndACancelledRunGivesNoUnit)
{
    acted = false;
    person = [this] {
        put(dialog, V_NAME, "");
        press(dialog, V_OK);
        EXPECT_TRUE(reported_code(DEUNP_ERR_NO_NAME));
        EXPECT_TRUE(shown(dialog));
        press(dialog, V_CANCEL);
    };
    dep_progunit *unit = reinterpret_cast<dep_progunit *>(1);
    int32_t cancelled = -1;
    EXPECT_EQ(deunprun(t, dialog, &unit, &cancelled), 0u);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(cancelled, 1);
    // The next run starts from an empty name and the procedure kind.
    acted = false;
    person = [this] {
        EXPECT_EQ(text(dialog, V_NAME), "");
        ui_radio_attrs a{};
        a.mask = 0x2;
        uirdg(t, V(dialog, V_PROCEDURE), &a);
        EXPECT_EQ(a.value, 1);
        press(dialog, V_CANCEL);
    };
    EXPECT_EQ(deunprun(t, dialog, &unit, &cancelled), 0u);
    EXPECT_TRUE(acted);
}

// With the stored flag the dialog makes a stored program unit of the connected user's owner on
// the database: named as its skeleton names it, not yet known to the database, holding the
// skeleton as its source; a second procedure of the name clashes, a specification and a body of
// one name stand side by side.
TEST_F(NewUnitDialog, AStoredRunMakesAStoredUnitOfTheConnectedUsersOwner)
{
    const char *pg = std::getenv("QUENDAL_PG");
    ASSERT_NE(pg, nullptr) << "QUENDAL_PG names the test server";
    ASSERT_EQ(deiininterpret(c, interpreter(), (std::string(".connect db \"quendal@pg:") + pg + "\"\n").c_str(), 1),
              0u)
        << error_texts;
    deunp_request r{};
    r.mask = 0x2;
    r.stored = 1;
    ASSERT_EQ(deunpset(t, dialog, &r), 0u);
    auto [made, cancelled] = run("fresh_unit", V_PROCEDURE);
    ASSERT_NE(made, nullptr) << error_texts;
    EXPECT_EQ(cancelled, 0);
    auto *unit = reinterpret_cast<dep_stored_unit *>(made);
    char name[64] = {};
    depso_request g{};
    g.mask = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20;
    g.name = name;
    g.name_length = sizeof name - 1;
    ASSERT_EQ(depsoget(c, unit, &g), 0u);
    EXPECT_STREQ(name, "FRESH_UNIT");
    EXPECT_EQ(g.kind & 0xC0u, g.kind) << "a procedure";
    EXPECT_EQ(g.status, 0u) << "not known to the database yet";
    ASSERT_NE(g.source, nullptr);
    ASSERT_EQ(calpnitems(c, g.source), 1);
    EXPECT_NE(std::string(reinterpret_cast<const char *>(calpitem(c, g.source, 0))).find("fresh_unit"),
              std::string::npos);
    EXPECT_EQ(depsofind(c, g.owner, "FRESH_UNIT", 0xFC), unit);
    // A second procedure of the name clashes; the dialog stays open and is then cancelled.
    acted = false;
    person = [this] {
        put(dialog, V_NAME, "fresh_unit");
        choose(V_PROCEDURE);
        press(dialog, V_OK);
        EXPECT_TRUE(reported_code(DEUNP_ERR_EXISTS));
        EXPECT_TRUE(shown(dialog));
        press(dialog, V_CANCEL);
    };
    dep_progunit *none = nullptr;
    EXPECT_EQ(deunprun(t, dialog, &none, &cancelled), 0u);
    EXPECT_EQ(none, nullptr);
    auto [spec, c1] = run("pair_unit", V_SPEC);
    auto [body, c2] = run("pair_unit", V_BODY);
    EXPECT_NE(spec, nullptr);
    EXPECT_NE(body, nullptr) << error_texts;
}

}  // namespace
