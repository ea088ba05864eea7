// The definition view the run reads: a report's definition objects by item id with the stored
// columns the checks and the run-time model use, the lookups over it, its reader from the
// definition tables, and the one helper that turns a fault into the run's pending error.
// Kept apart from the query manager's header: its reader uses the store, whose statement
// options share a name with the query manager's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct run_context;
struct ut_context;
struct ros_store;
struct defhandle;

// ---- Definition view ------------------------------------------------------------------
// The stored columns of a report's definition objects as the run reads them, one record per
// object by item id. The run's checks and model read only this view; a host fills it from
// the loaded module or straight from the definition tables (rtm_definition_read).

enum { RTM_STATE_REMOVED = 0x04 | 0x08 | 0x10, RTM_STATE_TEMPORARY = 0x08 };
enum { RTM_MARK_IN_USE = 0x01, RTM_MARK_REFERENCED = 0x02 };

// A column's name as the run's code writes it, with its hash: a name written in the code as a
// literal is hashed when the program is compiled, so a lookup of it reads no byte of the name
// before it compares the one entry its hash leads to; a name the run makes is hashed when it
// is looked up. FNV-1a over the name's bytes.
class rtm_column_name {
public:
    template <size_t N> consteval rtm_column_name(const char (&name)[N]) : text_(name, N - 1), hash_(hash_of(text_)) {}
    explicit rtm_column_name(const char *name) : text_(name), hash_(hash_of(text_)) {}

    std::string_view text() const { return text_; }
    uint32_t hash() const { return hash_; }

    static constexpr uint32_t hash_of(std::string_view name)
    {
        uint32_t h = 2166136261u;
        for (char c : name)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h;
    }

private:
    std::string_view text_;
    uint32_t hash_;
};

// A name the run holds in a variable (not a literal of the code), looked up as it stands.
template <typename S>
concept rtm_column_name_variable =
    std::is_same_v<std::remove_cvref_t<S>, const char *> || std::is_same_v<std::remove_cvref_t<S>, char *>;

// A hash index of names (open addressing, at most half full), each entry a reference to its
// name: a table's column names by place and a map's entries are both found through one. A
// reference of Ref{} marks an empty entry.
template <typename Ref> class rtm_name_index {
public:
    // Room for `count` names, none held yet.
    void reset(size_t count)
    {
        size_t capacity = 4;
        while (capacity < count * 2)
            capacity *= 2;
        entries_.assign(capacity, entry{});
        mask_ = capacity - 1;
    }
    void add(Ref ref, uint32_t h)
    {
        size_t at = h & mask_;
        while (entries_[at].ref != Ref{})
            at = (at + 1) & mask_;
        entries_[at] = entry{ref, h};
    }
    // The reference of the name whose hash is `h`, or Ref{} when it is not there; `name_of`
    // gives a reference's name.
    template <typename NameOf> Ref find(std::string_view name, uint32_t h, const NameOf &name_of) const
    {
        for (size_t at = h & mask_;; at = (at + 1) & mask_) {
            const entry &e = entries_[at];
            if (e.ref == Ref{} || (e.hash == h && same(name_of(e.ref), name)))
                return e.ref;
        }
    }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

private:
    // Whether two names are the same bytes, compared here word by word: a lookup's one
    // compare of a name a few letters long costs less than a call to the library's compare
    // and the registers the call makes the lookup keep.
    static bool same(std::string_view a, std::string_view b)
    {
        const size_t n = a.size();
        if (n != b.size())
            return false;
        const char *p = a.data(), *q = b.data();
        if (n >= 8) {
            for (size_t i = 0; i + 8 < n; i += 8)
                if (word<uint64_t>(p + i) != word<uint64_t>(q + i))
                    return false;
            // The last word ends at the name's end, over bytes the loop may have compared.
            return word<uint64_t>(p + n - 8) == word<uint64_t>(q + n - 8);
        }
        if (n >= 4)
            return word<uint32_t>(p) == word<uint32_t>(q) && word<uint32_t>(p + n - 4) == word<uint32_t>(q + n - 4);
        for (size_t i = 0; i < n; ++i)
            if (p[i] != q[i])
                return false;
        return true;
    }
    template <typename W> static W word(const char *at)
    {
        W w;
        std::memcpy(&w, at, sizeof w);
        return w;
    }

    struct entry {
        Ref ref{};
        uint32_t hash = 0;
    };
    std::vector<entry> entries_;
    size_t mask_ = 0;
};

// An object's stored columns by column name. Copies share one map until a copy changes it
// (operator[], erase, assignment give the changed copy a map of its own): every run copies the
// definition a server keeps for its report file, and few objects change in a run. Lookups take
// the column's name as it is, without making a string of it.
//
// A map made whole (read from the definition tables) also gets a hash index of its names,
// shared like the map, so that the run's many lookups of a column by name (lookup) take the
// name's hash and compare one entry instead of walking the tree's nodes. A column added or
// erased drops the index; a few lookups after it make it again.
//
// The rows of one definition table all have the same integer columns: such a row's columns
// are its values beside the table's names (`row_names`, indexed once for all its rows), and
// the map is made from them only when the row is walked, compared or given a new column.
template <typename V> class rtm_columns {
public:
    using map_type = std::map<std::string, V, std::less<>>;
    using const_iterator = typename map_type::const_iterator;

    // A table's column names, in the map's order, with a hash index of their places. The
    // names are the caller's (a table descriptor's), which outlive every row of the table.
    class row_names {
    public:
        explicit row_names(std::vector<std::string_view> names) : names_(std::move(names))
        {
            index_.reset(names_.size());
            for (uint32_t i = 0; i < names_.size(); ++i)
                index_.add(i + 1, rtm_column_name::hash_of(names_[i]));
        }
        size_t size() const { return names_.size(); }
        std::string_view name(size_t i) const { return names_[i]; }
        // The name's place, or size() when the table has no such column.
        size_t find(std::string_view name, uint32_t h) const
        {
            const uint32_t plus_one = index_.find(name, h, [this](uint32_t p) { return names_[p - 1]; });
            return plus_one ? plus_one - 1 : names_.size();
        }

    private:
        std::vector<std::string_view> names_;
        rtm_name_index<uint32_t> index_;  // a name's place plus one
    };

    rtm_columns() = default;
    // A row's values, one for each of its table's names.
    rtm_columns(std::shared_ptr<const row_names> names, std::vector<V> &&values)
        : map_(std::make_shared<holder>(std::move(names), std::move(values)))
    {
    }
    rtm_columns(std::initializer_list<typename map_type::value_type> values)
        : map_(std::make_shared<holder>(map_type(values)))
    {
    }
    rtm_columns(map_type &&values) : map_(std::make_shared<holder>(std::move(values))) {}
    rtm_columns &operator=(std::initializer_list<typename map_type::value_type> values)
    {
        map_ = std::make_shared<holder>(map_type(values));
        return *this;
    }

    const map_type &get() const { return map_ ? map_->whole() : none(); }
    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }
    const_iterator find(std::string_view column) const { return get().find(column); }
    size_t count(std::string_view column) const { return get().count(column); }
    size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    bool operator==(const rtm_columns &other) const { return get() == other.get(); }

    // The column's value, or null when the object has no such column. The index is made on a
    // lookup, so the holder changes under a const copy: copies live on one thread.
    const V *lookup(const rtm_column_name &column) const
    {
        if (!map_)
            return nullptr;
        const std::string_view name = column.text();
        if (map_->names) {
            const size_t at = map_->names->find(name, column.hash());
            return at < map_->values.size() ? &map_->values[at] : nullptr;
        }
        return lookup_in_map(column);
    }

    V &operator[](std::string_view column)
    {
        // A new value of a column the map holds alone leaves its names, and so its index, as
        // they are.
        if (map_ && map_.use_count() == 1) {
            if (map_->names) {
                const size_t at = map_->names->find(column, rtm_column_name::hash_of(column));
                if (at < map_->values.size())
                    return map_->values[at];
            } else if (auto it = map_->map.find(column); it != map_->map.end())
                return it->second;
        }
        map_type &m = own();
        auto it = m.find(column);
        return it != m.end() ? it->second : m.emplace(std::string(column), V{}).first->second;
    }
    void clear() { map_.reset(); }
    size_t erase(std::string_view column)
    {
        if (!count(column))
            return 0;
        map_type &m = own();
        m.erase(m.find(column));
        return 1;
    }

private:
    using entry_ref = const typename map_type::value_type *;

    // A map's lookup, kept apart from a row's: a row's reads its table's names and needs no
    // room of its own, a map's may make the map's index first.
    [[gnu::noinline]] const V *lookup_in_map(const rtm_column_name &column) const
    {
        const std::string_view name = column.text();
        if (map_->index.empty() && !map_->indexed_on_use()) {
            auto it = map_->map.find(name);
            return it == map_->map.end() ? nullptr : &it->second;
        }
        const entry_ref found = map_->index.find(name, column.hash(), [](entry_ref e) -> std::string_view { return e->first; });
        return found ? &found->second : nullptr;
    }

    struct holder {
        map_type map;
        rtm_name_index<entry_ref> index;  // empty: search the map

        size_t searches = 0;  // lookups in the map since it last changed
        bool no_index = false;  // a name no text lookup can reach: the map answers
        // A row's values beside its table's names, until its map is made.
        std::shared_ptr<const row_names> names;
        std::vector<V> values;

        explicit holder(map_type &&m) : map(std::move(m)) { make_index(); }
        holder(std::shared_ptr<const row_names> n, std::vector<V> &&v) : names(std::move(n)), values(std::move(v)) {}
        // A copy is made to be changed: it searches its map until it is read more than changed.
        holder(const holder &other) : map(other.map), names(other.names), values(other.values) {}
        holder &operator=(const holder &) = delete;

        // The map, made from a row's names and values the first time it is asked for (also
        // through a const copy: the holder is shared, and its copies live on one thread).
        const map_type &whole()
        {
            if (names) {
                for (size_t i = 0; i < values.size(); ++i)
                    map.emplace_hint(map.end(), std::string(names->name(i)), std::move(values[i]));
                names.reset();
                values = {};
            }
            return map;
        }

        // A map read a few times since it last changed is read on through an index of its own.
        bool indexed_on_use()
        {
            if (no_index || ++searches < 4)
                return false;
            make_index();
            return !index.empty();
        }
        void changed()
        {
            index.clear();
            searches = 0;
        }

        void make_index()
        {
            if (map.empty())
                return;
            index.reset(map.size());
            for (const auto &entry : map) {
                if (entry.first.find('\0') != std::string::npos) {
                    index.clear();
                    no_index = true;
                    return;
                }
                index.add(&entry, rtm_column_name::hash_of(entry.first));
            }
        }
    };

    static const map_type &none()
    {
        static const map_type empty;
        return empty;
    }
    map_type &own()
    {
        if (!map_)
            map_ = std::make_shared<holder>(map_type());
        else {
            if (map_.use_count() > 1)
                map_ = std::make_shared<holder>(*map_);
            map_->whole();
            map_->changed();
        }
        return map_->map;
    }
    std::shared_ptr<holder> map_;
};

struct rtm_defobj {
    int32_t kind = 0;
    uint32_t item_id = 0;
    uint8_t state = 0;
    uint8_t marks = 0;
    uint8_t flags = 0;   // the header's flags byte: 0x10 a cross-tab's generated grid frame
    std::string name;
    rtm_columns<int64_t> num;       // integer columns by column name
    rtm_columns<std::string> text;  // text columns by column name (absent: null)
    std::vector<int32_t> points;              // the row's point block (POINTS) as words
    // The object's own list: a query's elements, a group's columns, a boilerplate's text
    // segments, a graphics document's column maps.
    std::vector<uint32_t> parts;
    // A query's groups, first (outermost) first; a cross-product group's members.
    std::vector<uint32_t> groups;
    // A program unit: the reference ids (DEREF_ID) of the columns its compiled code reads
    // and assigns, as the language environment reports them.
    std::vector<int32_t> reads, assigns;
    std::vector<uint8_t> code;     // a program unit's stored code (QROLFID_EP), or empty
    std::vector<uint8_t> image;    // an image boilerplate's image file (GRAPH_LFID), or empty
    uint32_t filter_unit = 0;      // a group's filter program unit
    uint32_t formula_unit = 0;     // a column's formula or trigger program unit
    uint32_t format_trigger = 0;   // a layout object's format trigger
    uint32_t action_unit = 0;      // a button's action

    int64_t n(const rtm_column_name &column) const
    {
        const int64_t *v = num.lookup(column);
        return v ? *v : 0;
    }
    const char *t(const rtm_column_name &column) const  // null when the column is null
    {
        const std::string *v = text.lookup(column);
        return v ? v->c_str() : nullptr;
    }
    bool has_text(const rtm_column_name &column) const  // set and not empty
    {
        const char *v = t(column);
        return v && *v;
    }
    // Taken by reference: a literal does not decay to a pointer here, so it takes the
    // overloads above and its hash made when compiled.
    template <rtm_column_name_variable S> int64_t n(S &&column) const { return n(rtm_column_name(column)); }
    template <rtm_column_name_variable S> const char *t(S &&column) const { return t(rtm_column_name(column)); }
    template <rtm_column_name_variable S> bool has_text(S &&column) const
    {
        return has_text(rtm_column_name(column));
    }
};

struct rtm_layout_view {
    int32_t units = 1;
    int32_t page_wid = 0, page_hgt = 0, body_wid = 0, body_hgt = 0;
    int32_t print_wid = 0, print_hgt = 0, char_wid = 0, char_hgt = 0;
    int32_t x_panels = 1, y_panels = 1;
    std::vector<std::pair<int32_t, int32_t>> panel_origins;  // x_panels * y_panels entries
    uint16_t headers = 0, trailers = 0;
    int32_t orient = 0;  // bit 0x04: landscape
    int32_t bidi_dir = 0;  // the layout's reading direction (0: the run language's)
};

// The parameter form: its page and its fields and boilerplate (objects of the definition).
struct rtm_form_view {
    int32_t units = 1;
    int32_t char_wid = 0, char_hgt = 0, form_wid = 0, form_hgt = 0;
    std::vector<uint32_t> fields, boilerplate;
};

// Run-time links of a group, valid from one hierarchy build to the next.
struct rtm_group_links {
    uint32_t parent = 0, first_child = 0, prev = 0, next = 0, first_member = 0;
    std::vector<uint32_t> link_parents;
    // A cross-product group whose members are one line of groups of one query: the run walks
    // that query's rows for the dimensions and the cells alike.
    uint8_t one_query = 0;
};

// Run-time fields of a layout object, filled by the layout ordering.
struct rtm_layout_links {
    std::vector<uint32_t> children;  // objects anchored to this one (pushed by it, or explicit anchor tails)
    std::vector<uint32_t> enclosed;  // a frame's enclosed objects
    uint32_t owner = 0;              // the object that encloses or anchors this one
};

// A warning of the layout ordering, kept for the formatter's warning call.
struct rtm_warning {
    int32_t number;
    std::string arg0, arg1;
};

struct rtm_kept_ordering;
struct rtm_kept_instances;

struct rtm_definition {
    std::map<uint32_t, rtm_defobj> objects;
    // The display tags by their item id (TAG of the objects and segments drawn with them).
    std::map<uint32_t, rtm_defobj> tags;
    // The data model's lists.
    std::vector<uint32_t> queries, xprod_groups, report_columns, links;
    // The layout's lists, in the layout record's order.
    std::vector<uint32_t> frames, fields, boilerplate, matrices, graphics, buttons, anchors;
    std::vector<uint32_t> layout_objects;  // every layout object in display order
    rtm_layout_view layout;
    rtm_form_view form;
    int32_t run_flags = 0;  // the layout's RUN_FLAGS
    uint8_t changed = 0;    // the module was changed (character-mode conversion)
    // The layout ordering: run-time fields by item id and the four page regions (main, second,
    // header, trailer) of the objects no frame encloses.
    std::map<uint32_t, rtm_layout_links> placement;
    std::vector<uint32_t> regions[4];
    int32_t warnings = 0;  // the run option that asks for layout warnings
    std::vector<rtm_warning> layout_warnings;
    uint32_t triggers[5] = {};
    // The module's own program units: units of no object other than its report triggers
    // (functions, procedures and packages its other units call), in the order read.
    std::vector<uint32_t> module_units;
    int32_t check_mode = 0;
    uint32_t decurref_id = 0;
    // The version of the module's definition tables (the layout's INTERN_VER), which with
    // the module's version word decides whether stored code is current; 0 when not stored.
    uint32_t definition_version = 0;
    // The group hierarchy (dm_build_group_hierarchy).
    std::map<uint32_t, rtm_group_links> hierarchy;
    uint32_t first_top = 0;
    // A copy of a view kept for later runs (rtm_definition_read_kept, _module_kept) shares the
    // orderings the runs of that view made (the group hierarchy, the layout checks and
    // ordering), so a later run with the same page takes the ordered view instead of ordering
    // it again. Null for any other view; a caller that changes a kept copy before building its
    // model drops it.
    std::shared_ptr<rtm_kept_ordering> kept_ordering;

    rtm_defobj *find(uint32_t item_id);
    const rtm_defobj *find(uint32_t item_id) const;
    // Adds an object and returns it; the caller puts it into the lists it belongs to.
    rtm_defobj &add(int32_t kind, uint32_t item_id, const char *name = "");
    // An item id above every object's, for objects made for the run.
    uint32_t next_id() const { return objects.empty() ? 1 : objects.rbegin()->first + 1; }
};

// The orderings of one kept view, one per page and output kind the runs asked for: each the view as the
// model's build left it once the group hierarchy was built, the layout checked on that page
// and its objects ordered, with the page the checks settled. The build adds one when those
// steps succeed without leaving an error pending (at most kLimit are kept); the runs of a
// view live on one thread.
struct rtm_kept_ordering {
    static constexpr size_t kLimit = 4;  // the orderings kept, the oldest going first
    struct entry {
        int32_t bitmap = 0, option_wid = 0, option_hgt = 0;
        bool printed = false;  // the run's mode was set (its printed area is checked)
        int32_t page_wid = 0, page_hgt = 0, body_wid = 0, body_hgt = 0;
        std::shared_ptr<const rtm_definition> ordered;
        // The layout instance trees the runs of this ordering build, kept by the first whose
        // walk read nothing but the view and its model (rtinst_build_regions_kept).
        std::shared_ptr<rtm_kept_instances> instances;
    };
    std::vector<entry> entries;
    // The code of the units the view's runs compiled from their texts (the view keeps no
    // stored code for them), by what decides such a compile (the unit's kind, owner, type and
    // text, the session's settings), with the name each bind number of the code stood for in
    // the session that compiled it: a later run decodes it instead of compiling the text again
    // when its session numbers those names alike. A unit that does not compile keeps none,
    // so every run reports its error.
    struct unit_code {
        std::vector<uint8_t> code;
        std::vector<std::pair<int32_t, std::string>> binds;
    };
    std::map<std::string, std::shared_ptr<const unit_code>> units;
};

// A live object: found by item id and not removed, deleted or temporary; kind 0 any kind.
const rtm_defobj *dm_find_live_object(const rtm_definition &def, uint32_t item_id, int32_t kind = 0);
// Item ids separated by blanks (or group names with by_name); unknown words are skipped.
std::vector<uint32_t> defid_parse_list(run_context *rc, const rtm_definition &def, const char *text,
                                       int32_t by_name);
std::string defid_format_list(const rtm_definition &def, const std::vector<uint32_t> &ids, int32_t by_name);

// Sets the run's pending error to message `number` with the object's name as argument 0
// (none for null) and returns the number.
int32_t rtm_fail(run_context *rc, int32_t number, const char *arg0 = nullptr, const char *arg1 = nullptr);

// Reads the definition view of a stored module (owner and module id) from the definition
// tables through the store, or with a null owner every row of a store that holds one module
// (one made from a definition file); 0, or the store message with the pending error set. Text
// segments and column maps, which share their owner's item id, get ids above every stored
// one.
int32_t rtm_definition_read(run_context *rc, ut_context *ctx, ros_store *st, const char *owner, uint32_t modid,
                            rtm_definition &def);
// Reads the definition view of a loaded module as it stands in memory, changed or not: the
// rows a save would store, made without a store, read as rtm_definition_read reads a
// store's; 0, or 1058 with the pending error set.
int32_t rtm_definition_read_module(run_context *rc, defhandle *module, rtm_definition &def);

// ---- Layout ordering and matrix expansion -------------------------------------------------

// The group hierarchy of the view's data model (mode 0 at design time, 1 for a run), which
// the ordering needs before it expands a matrix over one query's line of groups; 0, or the
// data model's message number with the pending error set.
int32_t dm_build_group_hierarchy(run_context *rc, rtm_definition &def, int32_t mode);

// Expands every cross-tab of the layout into its generated grid; 0, or the message number of
// the first problem with the pending error set.
int32_t matrix_expand_layout(run_context *rc, rtm_definition &def);
int32_t matrix_expand_group(run_context *rc, rtm_definition &def, const std::vector<uint32_t> &matrices);
// Orders the layout objects for formatting (mode 0 or 1 makes implicit anchors, any other
// value only orders); bitmap 0 for character-mode output, where borders take no room.
int32_t layout_order_objects(run_context *rc, rtm_definition &def, int32_t mode, int32_t bitmap);
// 1 when the outer object's box, less its border, holds the inner object's box with its border;
// the layout editor asks the same question under the name layout_compare_objects.
int32_t layout_encloses(const rtm_definition &def, const rtm_defobj &outer, const rtm_defobj &inner, int32_t bitmap);
int32_t layout_compare_objects(const rtm_definition &def, const rtm_defobj &outer, const rtm_defobj &inner, int32_t bitmap);
int32_t layout_is_descendant(const rtm_definition &def, uint32_t object, uint32_t candidate);
// Takes the objects made for the run (state 0x08) out of the definition again.
void defmod_purge_marked_objects(rtm_definition &def);

