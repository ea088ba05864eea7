// Layout objects ordered for formatting: which frame encloses which object, which object
// an explicit anchor ties to which, and which objects are pushed down or to the right when
// the object above or to their left grows (implicit anchors made for the run). Objects no
// frame encloses go to the page region of their placement. The objects made for the run are
// taken out again after the model build.
//
// Entry points: layout_order_objects, layout_encloses (also reached as layout_compare_objects
// by the layout editor), layout_is_descendant, defmod_purge_marked_objects.
//
// Marks bits of an object during ordering: 0x01 placed under an enclosing or anchoring
// object; 0x02 anchored in the current pass; 0x04 can push objects to its right; 0x08 can
// push objects below it; 0x10 enclosed by a temporary frame.
#include <algorithm>
#include <functional>

#include "definition.h"
#include "definition_view.h"
#include "run_context.h"
#include "k25_messages.h"

namespace {

// Rebuilds def.placement and def.regions from scratch and hands them over as trees: each object
// ends up under a frame that encloses it, under an object that anchors it, or at the top of a
// region. Matrix expansion comes first because its generated frames must take part. Explicit
// anchors then claim their tails, the remaining objects look for an enclosing frame, and only then
// does Order turn distances between neighbours into implicit anchors. The steps share the marks
// bits and the links in def.placement, so their order matters. The purge at the end undoes what
// was generated.
enum : uint8_t { PLACED = 0x01, ANCHORED = 0x02, PUSHES_RIGHT = 0x04, PUSHES_DOWN = 0x08, IN_TEMPORARY = 0x10 };
enum : uint32_t { PLACEMENT = 0xC008000, PAGE_PLACED = 0x10000000, FIXED = 0x2000 };

// Right and bottom are exclusive: an object whose left equals another's right touches it without
// overlapping.
struct Box {
    int64_t left, top, right, bottom;
};

// The object's outer box: its rectangle grown by half its border on every side.
// In character output objects have no border.
int64_t laycheck_border_width(const rtm_defobj &o, int32_t bitmap) { return bitmap ? o.n("PENWID") : 0; }

// Halving rounds down and the whole border is added to the size, so an odd border's spare unit
// falls right and below. With X 100, WD 50 and PENWID 5 the box runs from 98 to 153.
Box outer_box(const rtm_defobj &o, int32_t bitmap)
{
    const int64_t border = laycheck_border_width(o, bitmap);
    Box b;
    b.left = o.n("X") - border / 2;
    b.top = o.n("Y") - border / 2;
    b.right = b.left + o.n("WD") + border;
    b.bottom = b.top + o.n("HT") + border;
    return b;
}

uint32_t flags_of(const rtm_defobj &o) { return static_cast<uint32_t>(o.n("FORMATFLAG")); }

// Working state of one ordering run. The helpers that take an id expect it to exist in the
// definition, since obj dereferences the lookup directly.
struct Order {
    run_context *rc;
    rtm_definition &def;
    int32_t mode;
    int32_t bitmap;

    rtm_defobj &obj(uint32_t id) { return *def.find(id); }
    rtm_layout_links &links(uint32_t id) { return def.placement[id]; }

    // Records a layout warning and lets the ordering go on; nothing here stops the run.
    int32_t warn(int32_t number, const std::string &a0, const std::string &a1 = "")
    {
        def.layout_warnings.push_back({number, a0, a1});
        return 0;
    }

    // Every object of a list and, recursively, of its children.
    void each_deep(const std::vector<uint32_t> &list, const std::function<void(uint32_t)> &f)
    {
        // Only children are followed, not enclosed objects, because a frame's contents get a pass
        // of their own. The callback must not change the lists being walked.
        for (uint32_t id : list) {
            f(id);
            each_deep(links(id).children, f);
        }
    }

    // Derives afresh in which directions each object can push. FORMATFLAG 0x04 means down and 0x01
    // right; a frame also gets them from DIRECTION, so a generated down frame (0x1001) pushes down
    // and a cell frame (4) pushes right.
    void direction_marks(const std::vector<uint32_t> &list)
    {
        each_deep(list, [&](uint32_t id) {
            rtm_defobj &o = obj(id);
            o.marks &= static_cast<uint8_t>(~(PUSHES_RIGHT | PUSHES_DOWN));
            const uint32_t f = flags_of(o);
            const int64_t angle = o.kind == DEFK_BOILERPLATE ? o.n("ROTANGLE") : 0;
            if (angle) {
                const bool down = f & 0x04, right = f & 0x01;
                if (down && right) {
                    o.marks |= PUSHES_RIGHT | PUSHES_DOWN;
                    if (angle % 5760)
                        warn(1335, o.name);
                } else if (down || right) {
                    // With just one direction set, a multiple of 11520 keeps it, an odd multiple
                    // of 5760 swaps it, and any other angle allows both. For 17280 the rest is
                    // 5760, so down becomes right. The remainder takes the sign of the angle,
                    // hence the test for -5760 as well.
                    const int64_t rest = angle % 11520;
                    if (rest == 0)
                        o.marks |= down ? PUSHES_DOWN : PUSHES_RIGHT;
                    else if (rest == 5760 || rest == -5760)
                        o.marks |= down ? PUSHES_RIGHT : PUSHES_DOWN;
                    else
                        o.marks |= PUSHES_RIGHT | PUSHES_DOWN;
                }
                return;
            }
            const int64_t direction = o.kind == DEFK_FRAME ? o.n("DIRECTION") : 0;
            if ((f & 0x04) || (direction & 0x101))
                o.marks |= PUSHES_DOWN;
            if ((f & 0x01) || (direction & 0x404))
                o.marks |= PUSHES_RIGHT;
        });
    }

    // The pusher becomes the head and the pushed object the tail. In modes other than 0 and 1 no
    // anchor object is made, yet the caller still moves the pushed object under its pusher, so the
    // tree is the same in every mode.
    void layout_create_implicit_anchor(uint32_t pusher, uint32_t pushed, bool down)
    {
        if (mode != 0 && mode != 1)
            return;
        const rtm_defobj &q = obj(pusher), &p = obj(pushed);
        const uint32_t id = def.next_id();
        rtm_defobj &a = def.add(DEFK_ANCHOR, id);
        a.state = RTM_STATE_TEMPORARY;
        // The head point lies on the last unit inside the pusher: with Y 100 and HT 50 a downward
        // anchor starts at 149.
        a.num = {{"NUM_POINTS", 2},  {"HEAD_ID", pusher},  {"TAIL_ID", pushed},
                 {"HEAD_PCT", 0},    {"TAIL_PCT", 0},      {"HEAD_EDGE", down ? 4 : 2},
                 {"TAIL_EDGE", down ? 3 : 1}, {"COLLAPSE", down ? 2 : 1},
                 {"HEAD_X", down ? q.n("X") : q.n("X") + q.n("WD") - 1},
                 {"HEAD_Y", down ? q.n("Y") + q.n("HT") - 1 : q.n("Y")},
                 {"TAIL_X", p.n("X")},       {"TAIL_Y", p.n("Y")}};
        def.anchors.push_back(id);
    }

    // Gives page-placed objects their final format bits, going down through the children lists;
    // here `enclosing` is the object whose children are being visited, 0 at the top level.
    void layout_mark_page_objects(const std::vector<uint32_t> &list, uint32_t enclosing)
    {
        for (uint32_t id : list) {
            rtm_defobj &o = obj(id);
            const uint32_t f = flags_of(o);
            // Any bit of 0x1F00 means the anchor pass has already decided for this object, and
            // that decision stands.
            if ((f & PAGE_PLACED) && !(f & 0x1F00)) {
                uint32_t bits = 0x20000100;
                // The default 0x20000100 becomes 0x800 only if the parent carries none of these
                // three bits and lies where it could push this object down or right.
                if (enclosing && !(flags_of(obj(enclosing)) & (0x200 | 0x400 | 0x1000))) {
                    const rtm_defobj &e = obj(enclosing);
                    const Box b = outer_box(o, bitmap), eb = outer_box(e, bitmap);
                    const bool below = b.top >= eb.bottom && b.left < eb.right && eb.left < b.right && (e.marks & PUSHES_DOWN);
                    const bool right = b.left >= eb.right && b.top < eb.bottom && eb.top < b.bottom && (e.marks & PUSHES_RIGHT);
                    if (below || right)
                        bits = 0x800;
                }
                o.num["FORMATFLAG"] = f | bits;
            }
            layout_mark_page_objects(links(id).children, id);
        }
    }

    // Repeatedly picks the closest pusher and pushed pair, anchors it and moves the pushed object
    // from `list` into the pusher's children. Each round removes one entry, so the loop ends; what
    // stays in `list` is what nothing pushes, plus objects already anchored explicitly.
    int32_t layout_anchor_pass(std::vector<uint32_t> &list)
    {
        if (list.empty())
            return 0;
        direction_marks(list);
        if (def.warnings)
            for (uint32_t f : list) {
                const rtm_defobj &fo = obj(f);
                if (fo.kind != DEFK_FRAME)
                    continue;
                for (uint32_t s : list) {
                    const rtm_defobj &so = obj(s);
                    if (s == f || (flags_of(so) & FIXED))
                        continue;
                    const Box a = outer_box(fo, bitmap), b = outer_box(so, bitmap);
                    // Strict comparisons let boxes that merely touch pass without a warning; only
                    // an object drawn after the frame is reported.
                    if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom &&
                        fo.n("DISP_ORDER") < so.n("DISP_ORDER"))
                        warn(1305, fo.name, so.name);
                }
            }
        // The objects that can push, in walk order, with their boxes and marks: nothing changes
        // them while one pair is sought, so the search reads each object once, not once for
        // every object it might push.
        struct Pusher {
            uint32_t id;
            uint8_t marks;
            Box box;
        };
        std::vector<Pusher> pushers;
        for (;;) {
            uint32_t best_pushed = 0, best_pusher = 0;
            int64_t best = INT64_MAX;
            bool best_down = false, tie = false;
            // Rebuilt every round because the previous one changed a mark and moved an object.
            // Children are included, so an object that has left `list` can still push others.
            pushers.clear();
            each_deep(list, [&](uint32_t q) {
                const rtm_defobj &qo = obj(q);
                if (!(flags_of(qo) & FIXED))
                    pushers.push_back({q, qo.marks, outer_box(qo, bitmap)});
            });
            for (uint32_t p : list) {
                const rtm_defobj &po = obj(p);
                // Tails of explicit anchors carry this mark from the start and so never get a
                // second, implicit anchor.
                if (po.marks & ANCHORED)
                    continue;
                const Box pb = outer_box(po, bitmap);
                for (const Pusher &pusher : pushers) {
                    const uint32_t q = pusher.id;
                    if (q == p)
                        continue;
                    const Box &qb = pusher.box;
                    int64_t distance = -1;
                    bool down = false;
                    // This test and the next cannot both hold, as one needs pb.left < qb.right and
                    // the other the opposite. Touching objects give distance 0, which counts; -1
                    // means no push.
                    if (pb.top >= qb.bottom && pb.left < qb.right && qb.left < pb.right && (pusher.marks & PUSHES_DOWN)) {
                        distance = pb.top - qb.bottom;
                        down = true;
                    }
                    if (pb.left >= qb.right && pb.top < qb.bottom && qb.top < pb.bottom && (pusher.marks & PUSHES_RIGHT)) {
                        distance = pb.left - qb.right;
                        down = false;
                    }
                    if (distance < 0)
                        continue;
                    // The strict comparison keeps the first pair found among equals, so the order
                    // of `list` and of the walk decides. A tie is noted only when another pusher
                    // is equally close to the same object.
                    if (distance < best) {
                        best = distance;
                        best_pushed = p;
                        best_pusher = q;
                        best_down = down;
                        tie = false;
                    } else if (distance == best && p == best_pushed) {
                        tie = true;
                    }
                }
            }
            if (!best_pushed) {
                layout_mark_page_objects(list, 0);
                return 0;
            }
            if (def.warnings && tie)
                warn(1319, obj(best_pushed).name, obj(best_pusher).name);
            layout_create_implicit_anchor(best_pusher, best_pushed, best_down);
            list.erase(std::find(list.begin(), list.end(), best_pushed));
            links(best_pusher).children.push_back(best_pushed);
            links(best_pushed).owner = best_pusher;
            rtm_defobj &pushed = obj(best_pushed);
            // Same rule as for children in layout_mark_page_objects; setting a bit of 0x1F00 here
            // keeps that later walk from overriding it.
            if (flags_of(pushed) & PAGE_PLACED) {
                const uint32_t q = flags_of(obj(best_pusher));
                pushed.num["FORMATFLAG"] = flags_of(pushed) | ((q & (0x200 | 0x400 | 0x1000)) ? 0x20000100 : 0x800);
            }
            // The pushed object can now push on in the same direction, which builds chains. Say A
            // pushes down and ends at 100, B spans 110 to 130 and C starts at 150: A takes B at
            // distance 10, then B takes C at 20 rather than A at 50.
            pushed.marks |= ANCHORED | (best_down ? PUSHES_DOWN : PUSHES_RIGHT);
        }
    }
};

// DISP_ORDER becomes the position in layout_objects; an id without an object is skipped but still
// uses up its number.
void renumber(rtm_definition &def)
{
    for (size_t i = 0; i < def.layout_objects.size(); ++i)
        if (rtm_defobj *o = def.find(def.layout_objects[i]))
            o->num["DISP_ORDER"] = static_cast<int64_t>(i);
}

}  // namespace

// Compares the area inside a's border with b's outer box; shared edges count as enclosed. Here
// half the border rounds up: X 100, WD 50 and PENWID 5 leave 103 to 148.
int32_t layout_encloses(const rtm_definition &, const rtm_defobj &a, const rtm_defobj &b, int32_t bitmap)
{
    const int64_t border = laycheck_border_width(a, bitmap);
    const int64_t left = a.n("X") + (border + 1) / 2, top = a.n("Y") + (border + 1) / 2;
    const int64_t right = left + a.n("WD") - border, bottom = top + a.n("HT") - border;
    Box ob = outer_box(b, bitmap);
    // A line's zero extent makes its box its own segment, whatever its border.
    if (b.kind == DEFK_BOILERPLATE && b.n("TYPE") == 2 && b.n("CAPSTYLE") == 0) {
        // Only the ends along the line lose the border; its thickness across still counts. A
        // horizontal line with X 10, WD 100 and PENWID 4 spans 10 to 110, but reaches 2 above and
        // below its Y.
        if (b.n("WD") == 0) {
            ob.top = b.n("Y");
            ob.bottom = b.n("Y") + b.n("HT");
        } else if (b.n("HT") == 0) {
            ob.left = b.n("X");
            ob.right = b.n("X") + b.n("WD");
        }
    }
    return ob.left >= left && ob.top >= top && ob.right <= right && ob.bottom <= bottom;
}

int32_t layout_compare_objects(const rtm_definition &def, const rtm_defobj &outer, const rtm_defobj &inner, int32_t bitmap)
{
    return layout_encloses(def, outer, inner, bitmap);
}

// Searches depth first through children and enclosed objects, and an object counts as its own
// descendant. The recursion relies on links without loops, which is why the ordering calls it
// before adding a link that could close one.
int32_t layout_is_descendant(const rtm_definition &def, uint32_t object, uint32_t candidate)
{
    if (object == candidate)
        return 1;
    auto it = def.placement.find(object);
    if (it == def.placement.end())
        return 0;
    for (const auto *list : {&it->second.children, &it->second.enclosed})
        for (uint32_t c : *list)
            if (layout_is_descendant(def, c, candidate))
                return 1;
    return 0;
}

int32_t layout_order_objects(run_context *rc, rtm_definition &def, int32_t mode, int32_t bitmap)
{
    // Matrix expansion compares DISP_ORDER, so the numbers must be current before it; the frames
    // it inserts into layout_objects make the second renumbering necessary.
    renumber(def);
    if (int32_t r = matrix_expand_layout(rc, def))
        return r;
    if (!def.matrices.empty())
        renumber(def);
    Order o{rc, def, mode, bitmap};
    std::vector<uint32_t> gathered;
    for (const auto *list : {&def.frames, &def.fields, &def.boilerplate, &def.graphics, &def.buttons})
        gathered.insert(gathered.end(), list->begin(), list->end());
    def.placement.clear();
    for (auto &region : def.regions)
        region.clear();
    for (uint32_t id : gathered) {
        rtm_defobj &x = o.obj(id);
        x.marks &= static_cast<uint8_t>(~(PLACED | ANCHORED | IN_TEMPORARY));
        const uint32_t f = flags_of(x);
        // Drops the bits an earlier ordering set on page-placed objects; otherwise they would look
        // already decided in this one.
        if (f & PAGE_PLACED)
            x.num["FORMATFLAG"] = f & ~(0x20000000u | 0x1F00u);
        def.placement[id] = rtm_layout_links{};
    }
    // State 0x10 is what matrix expansion sets on the frames it replaces, so these get no place
    // while their generated copies do.
    auto removed = [&](const rtm_defobj &x) { return (x.state & (0x04 | 0x10)) != 0; };
    // Frames from the last drawn to the first, each with its drawing order and placement read
    // once: the search for an object's enclosing frame reads them for every object, and the
    // ordering changes neither.
    struct Frame {
        // The object pointers are used only until the enclosing search ends, before the anchor
        // passes add new objects.
        uint32_t id;
        const rtm_defobj *object;
        int64_t order;
        uint32_t placement;
    };
    std::vector<Frame> frames;
    frames.reserve(def.frames.size());
    for (uint32_t fid : def.frames) {
        const rtm_defobj &f = o.obj(fid);
        frames.push_back({fid, &f, f.n("DISP_ORDER"), flags_of(f) & PLACEMENT});
    }
    // Going from the last drawn to the first makes the topmost fitting frame win: if frames 1 and
    // 4 both enclose an object with order 6, frame 4 takes it.
    std::stable_sort(frames.begin(), frames.end(), [](const Frame &a, const Frame &b) { return a.order > b.order; });
    for (uint32_t aid : def.anchors) {
        const rtm_defobj &a = o.obj(aid);
        if (a.state & 0x10)
            continue;
        const uint32_t head = static_cast<uint32_t>(a.n("HEAD_ID")), tail = static_cast<uint32_t>(a.n("TAIL_ID"));
        if (!def.find(head) || !def.find(tail))
            continue;
        rtm_defobj &t = o.obj(tail);
        // An object can be the tail of one anchor only, because it can hang in one place of the
        // tree.
        if (t.marks & PLACED)
            return rtm_fail(rc, K25_OBJECT_CANNOT_BE_END_OF_TWO);
        if (tail == head || layout_is_descendant(def, tail, head))
            return rtm_fail(rc, K25_ANCHOR_WOULD_MAKE_LOOP_OBJECT_CANNOT);
        t.marks |= PLACED | ANCHORED;
        const rtm_defobj &h = o.obj(head);
        // A tail lying inside a head frame drawn before it joins the frame's contents; any other
        // tail becomes a child of the head.
        if (h.kind == DEFK_FRAME && h.n("DISP_ORDER") < t.n("DISP_ORDER") && layout_encloses(def, h, t, bitmap)) {
            o.links(head).enclosed.push_back(tail);
            o.links(tail).owner = head;
        } else {
            o.links(head).children.push_back(tail);
        }
    }
    for (uint32_t id : gathered) {
        rtm_defobj &x = o.obj(id);
        if ((x.marks & PLACED) || removed(x))
            continue;
        const int64_t order = x.n("DISP_ORDER");
        const uint32_t placement = flags_of(x) & PLACEMENT;
        for (const Frame &frame : frames) {
            const uint32_t fid = frame.id;
            const rtm_defobj &f = *frame.object;
            // The frame must be drawn earlier, share the placement bits, and not already hang
            // below the object, since that would close a loop.
            if (fid == id || removed(f) || frame.order >= order || frame.placement != placement ||
                !layout_encloses(def, f, x, bitmap) || layout_is_descendant(def, id, fid))
                continue;
            o.links(fid).enclosed.push_back(id);
            o.links(id).owner = fid;
            x.marks |= PLACED;
            break;
        }
    }
    for (uint32_t id : gathered) {
        const rtm_defobj &x = o.obj(id);
        if ((x.marks & PLACED) || removed(x))
            continue;
        const uint32_t f = flags_of(x);
        // The first matching bit decides, and an object with none of the three goes to region 0.
        const int region = (f & 0x8000) ? 1 : (f & 0x4000000) ? 2 : (f & 0x8000000) ? 3 : 0;
        def.regions[region].push_back(id);
    }
    for (uint32_t fid : def.frames) {
        const rtm_defobj &f = o.obj(fid);
        if (f.state & RTM_STATE_TEMPORARY)
            for (uint32_t e : o.links(fid).enclosed) {
                rtm_defobj &x = o.obj(e);
                if (!(x.state & RTM_STATE_TEMPORARY) && !(flags_of(x) & 0x04))
                    x.marks |= IN_TEMPORARY;
            }
        // The pass shrinks the list it is given, so it works on a copy that is written back with
        // only the objects that were not moved under a pusher.
        std::vector<uint32_t> enclosed = o.links(fid).enclosed;
        if (int32_t r = o.layout_anchor_pass(enclosed))
            return r;
        o.links(fid).enclosed = enclosed;
    }
    if (int32_t r = o.layout_anchor_pass(def.regions[0]))
        return r;
    // Region 1 gets no implicit anchors, only the page format bits.
    o.layout_mark_page_objects(def.regions[1], 0);
    for (int region : {2, 3})
        if (int32_t r = o.layout_anchor_pass(def.regions[region]))
            return r;
    return 0;
}

// Also clears state 0x10, so replaced frames and joined matrices are available again for the next
// expansion. Objects with state 0x04 are passed over entirely.
void defmod_purge_marked_objects(rtm_definition &def)
{
    // Must stay in ascending id order for the binary search in `drop`; it gets that order from the
    // iteration over def.objects. Collecting first also avoids erasing from the container during
    // the walk.
    std::vector<uint32_t> temporary;
    for (auto &[id, x] : def.objects) {
        if (x.state & 0x04)
            continue;
        x.state &= static_cast<uint8_t>(~0x10);
        if (x.state & RTM_STATE_TEMPORARY)
            temporary.push_back(id);
    }
    auto drop = [&](std::vector<uint32_t> &list) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](uint32_t id) {
                                      return std::binary_search(temporary.begin(), temporary.end(), id);
                                  }),
                   list.end());
    };
    for (std::vector<uint32_t> *list : {&def.anchors, &def.frames, &def.layout_objects, &def.regions[0], &def.regions[1],
                                        &def.regions[2], &def.regions[3]})
        drop(*list);
    // Surviving objects may still link to temporary ones, so those ids leave their lists before
    // the objects themselves are erased below.
    for (auto &[id, l] : def.placement) {
        drop(l.children);
        drop(l.enclosed);
    }
    for (auto t = def.tags.begin(); t != def.tags.end();)
        t = (t->second.state & RTM_STATE_TEMPORARY) ? def.tags.erase(t) : std::next(t);
    for (uint32_t id : temporary) {
        def.placement.erase(id);
        def.objects.erase(id);
    }
}
