// The program-unit editor window loaded from the environment's resource file, over real units
// and compiles: the edit-copy cycle with its status texts and buttons, the unsaved-changes
// question on close, the unit list of the namespace (its null entry, a unit created later, a
// unit another editor shows), the placement record's unset values, and the namespace going.
#include "deue.h"
#include "editor_host.h"

#include <gtest/gtest.h>

namespace {

// EditorHost is named first among the bases, so the host is built before the test part and torn
// down after it. Each test gets a host of its own, and no unit or window carries over from one
// test to the next.
class EditorWindow : public EditorHost, public testing::Test {};

TEST_F(EditorWindow, EditCopyCycleThroughStatusCompileApplyAndRevert)
{
    dep_progunit *u = unit("PROCEDURE P IS BEGIN NULL; END;");
    ui_window *w = open(u);
    ASSERT_NE(w, nullptr) << std::hex << (reported.empty() ? 0 : reported[0]);
    pump();
    EXPECT_EQ(label(V(17)), "Not Modified");
    EXPECT_EQ(label(V(18)), "Not Compiled");
    EXPECT_FALSE(enabled(V(1)));
    EXPECT_TRUE(enabled(V(0)));
    EXPECT_TRUE(enabled(V(4)));
    // type() appends at a character position. This text adds 11 characters in 15 bytes to the 31
    // already there, so the "x" typed further down goes in at 42, where a count of bytes would
    // give 46.
    type(w, "\n-- Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
    EXPECT_EQ(label(V(17)), "Modified");
    EXPECT_TRUE(enabled(V(1)));
    EXPECT_TRUE(enabled(V(2)));
    EXPECT_TRUE(enabled(V(0)));
    EXPECT_EQ(press(w, 0), 0u) << "Compile";
    pump();
    EXPECT_EQ(label(V(18)), "Successfully Compiled");
    type(w, "x");
    EXPECT_EQ(label(V(18)), "Not Compiled") << "a change after a clean compile";
    // The trailing x has not been compiled, and the status says so, yet Apply stores it: applying
    // does not depend on a clean compile.
    EXPECT_EQ(press(w, 1), 0u) << "Apply";
    pump();
    EXPECT_EQ(source(u), "PROCEDURE P IS BEGIN NULL; END;\n-- Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xACx");
    EXPECT_EQ(label(V(17)), "Not Modified");
    type(w, "zzz");
    EXPECT_EQ(press(w, 2), 0u) << "Revert";
    pump();
    // Compared with the unit rather than a literal: Revert goes back to the text last applied, x
    // included, and only "zzz" is dropped.
    EXPECT_EQ(pane_text(w), source(u));
    deupw_request g{};
    // 0x80 is the bit open() uses to hand a unit in. The unit a window holds is read under 0x100,
    // as the tests below do.
    g.mask = 0x80;
    EXPECT_EQ(deupwget(t, w, &g), DEUPW_ERR_GET_UNIT) << "the unit to show cannot be read";
    caxerclear(c);
}

TEST_F(EditorWindow, ClosingAModifiedUnitAsksAndEachAnswerDoesItsPart)
{
    dep_progunit *u = unit("PROCEDURE P IS BEGIN NULL; END;");
    const std::string committed = source(u);
    // The applying answer has to come last. The committed text is read once, before the loop, so
    // after a row that applies, source(u) would differ from it even where a later row applied
    // nothing.
    struct Case {
        int32_t answer;
        uint32_t result;
        bool applied, still_shown;
    } cases[] = {{4, 3, false, true}, {2, 0, false, false}, {1, 0, true, false}};  // 4: Cancel
    for (const Case &k : cases) {
        ui_window *w = open(u);
        ASSERT_NE(w, nullptr);
        type(w, "--" + std::to_string(k.answer));
        // Set before the close, because the question is asked and answered inside deupwclose.
        win_script_dialog_answer(k.answer);
        EXPECT_EQ(deupwclose(t, w), k.result) << k.answer;
        deupw_request g{};
        // The window can still be queried after it closes, so the shown flag, not the handle,
        // tells whether the editor is still up.
        g.mask = 0x40000 | 0x100;
        ASSERT_EQ(deupwget(t, w, &g), 0u);
        EXPECT_EQ(g.shown == 1, k.still_shown) << k.answer;
        EXPECT_EQ(source(u) != committed, k.applied) << k.answer;
        // Only Cancel gets here, with "--4" still in the pane. The second close discards it, so
        // the next row opens on the committed text again.
        if (k.still_shown) {
            EXPECT_NE(g.unit, nullptr) << "window, unit and changes kept";
            EXPECT_NE(pane_text(w).find("--4"), std::string::npos);
            win_script_dialog_answer(2);
            ASSERT_EQ(deupwclose(t, w), 0u);
        }
    }
}

TEST_F(EditorWindow, UnitListFollowsTheNamespaceAndRefusesAUnitShownElsewhere)
{
    deupw_request r{};
    r.mask = 0x2000000;
    r.ns = current_namespace();
    // Opened on a namespace, not on a unit, so open() does not serve here. V() looks views up in
    // last, which therefore has to be set by hand.
    ui_window *w = last = deupwopen(ui, &r);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    pump();
    EXPECT_EQ(items(V(13)), (std::vector<std::string>{"(none)"})) << "an empty namespace: the null entry";
    EXPECT_FALSE(enabled(V(0)) || enabled(V(1)) || enabled(V(2)) || enabled(V(4)));
    dep_progunit *b = unit("PROCEDURE B IS BEGIN NULL; END;");
    pump();
    // Still one row after the first unit arrives: the null entry stands only in an empty list and
    // gives way to B.
    ASSERT_EQ(items(V(13)).size(), 1u) << "a unit created at the console is listed";
    EXPECT_NE(items(V(13))[0].find('B'), std::string::npos) << items(V(13))[0];
    dep_progunit *a = unit("PROCEDURE A IS BEGIN NULL; END;");
    pump();
    ASSERT_EQ(items(V(13)).size(), 2u);
    // A was created second but takes row 0, which is the row chosen below.
    EXPECT_NE(items(V(13))[0].find('A'), std::string::npos);
    // Another editor shows A; choosing A here is refused and that window raised.
    deupw_request other{};
    other.mask = 0x80;
    other.set_unit = a;
    // Loaded and shown directly because open() would move last to this window, and V(13) below
    // must stay the first window's list.
    ui_window *second = deupwload(ui, &other);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(deupwshow(t, second), 0u);
    choose(V(13), 0);
    // keep_errors moves errors from the context into reported, so either place may hold them at
    // this point.
    ASSERT_GT(caxernerrors(c) + reported.size(), 0u);
    EXPECT_TRUE(reported_code(DEUPW_ERR_EDITED)) << "0x1928FB04 for the unit shown elsewhere";
    deupw_request g{};
    g.mask = 0x100;
    ASSERT_EQ(deupwget(t, w, &g), 0u);
    // The window holds an edit copy, and deppuzero leads back to the unit it came from. Nothing
    // here chose B: the window took it up when it appeared in the empty namespace.
    EXPECT_EQ(deppuzero(c, g.unit), b) << "the window keeps its own unit";
    deupwclose(t, second);
    (void)a;
}

TEST_F(EditorWindow, DestroyingTheNamespaceClosesTheEditorUnapplied)
{
    dep_namespace *ns = child_namespace("scratch");
    dep_progunit *u = unit_in(ns, "PROCEDURE Q IS BEGIN NULL; END;");
    ui_window *w = open(u);
    ASSERT_NE(w, nullptr);
    // Leaves the copy modified. No dialog answer is scripted, as the close must come from the
    // namespace going and not from a reply.
    type(w, "-- never applied");
    ASSERT_EQ(depnsdestroy(c, ns), 0u) << std::hex << caxercode(c);
    pump();
    deupw_request g{};
    g.mask = 0x40000 | 0x100;
    ASSERT_EQ(deupwget(t, w, &g), 0u);
    EXPECT_EQ(g.shown, 0);
    EXPECT_EQ(g.unit, nullptr);
}

TEST_F(EditorWindow, APlacementSplitOutOfRangeIsNotRestored)
{
    depui_request make{};
    // The lowest int32_t marks a value as unset. It sits beside two set values, 101 for the split
    // and 5.
    make.present = 0x20 | 0x40 | 0x8;
    make.values[0] = int32_t(0x80000000u);
    make.values[1] = 101;
    make.first[0] = int32_t(0x80000000u);
    make.first[1] = 5;
    dep_placement *p = depuicreate(c, &make);
    ASSERT_NE(p, nullptr);
    dep_progunit *u = unit("PROCEDURE P IS BEGIN NULL; END;", p);
    ui_window *w = open(u);
    ASSERT_NE(w, nullptr);
    deusl_request s{};
    s.mask = 0x8;
    ASSERT_EQ(deuslget(t, V(15), &s), 0u);
    // Pins only that 101 is not taken over, not which extent the window uses instead.
    EXPECT_NE(s.first_extent, 101);
    ui_tedit_attrs a{};
    a.mask = 0x4;
    uiteg(t, V(14), &a);
    EXPECT_EQ(a.cursorpos, 0) << "an unset caret is restored as 0";
    win_script_dialog_answer(2);
    deupwclose(t, w);
}

TEST_F(EditorWindow, StepsThroughCompileMessagesWithTheCaretAtEachOnesPlace)
{
    dep_progunit *u = unit("PROCEDURE P IS\nBEGIN\n  X := ;\nEND;");
    ui_window *w = open(u);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(press(w, 0), 2u);
    pump();
    EXPECT_EQ(label(V(18)), "Compiled with Errors");
    deusl_request s{};
    s.mask = 0x8;
    ASSERT_EQ(deuslget(t, V(15), &s), 0u);
    EXPECT_GT(s.second_extent, 0) << "the messages get their share of the split";
    ASSERT_EQ(deupwnextmsg(t, w), 0u) << std::hex << caxercode(c);
    pump();
    deupf_request where{};
    where.mask = 0x40;
    ASSERT_EQ(deupfget(t, pane(w), &where), 0u);
    EXPECT_EQ(where.line, 3) << "the caret at the message's line";
    EXPECT_GT(where.column, 1);
    caxerclear(c);
}

TEST_F(EditorWindow, OpeningAUnitReusesTheSharedWindowOrMakesANewOne)
{
    dep_progunit *a = unit("PROCEDURE A IS BEGIN NULL; END;");
    dep_progunit *b = unit("PROCEDURE B IS BEGIN NULL; END;");
    // With 0 as the last argument the unit goes into the shared window, replacing what that shows.
    // With 1 it gets a separate window.
    ASSERT_EQ(deupwopenunit(ui, a, 0), 0u);
    pump();
    ui_window *shared = deupwfind(ui, 0, a);
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(deupwopenunit(ui, b, 0), 0u) << "a clean unit is left without a question";
    pump();
    EXPECT_EQ(deupwfind(ui, 0, b), shared) << "the shared window now shows B";
    // The shared window has moved on to B, so no editor shows A now, and the lookup that follows
    // can only find the window this call makes.
    ASSERT_EQ(deupwopenunit(ui, a, 1), 0u);
    pump();
    ui_window *own = deupwfind(ui, 0, a);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared) << "a window of its own";
}

}  // namespace
