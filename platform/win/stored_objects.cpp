// Objects kept in a storage that no in-process class of this program makes: one of a class this
// machine registered (ole_classes.h) is that class's, one of any other class is static. Both
// the window system's object calls (win_ole_load) and the report runner's object layer
// (platform/ole's OleLoad) load them here, so that classes, verbs, TreatAs and conversion are
// the same for every container.
#include "win_ole_stored.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "com_counted.h"
#include "ole_classes.h"
#include "win_dc.h"
#include "win_metafile.h"

namespace {

constexpr HRESULT OLE_E_BLANK = static_cast<HRESULT>(0x80040007), CO_E_APPNOTFOUND = static_cast<HRESULT>(0x800401F5),
                  OLEOBJ_E_INVALIDVERB = static_cast<HRESULT>(0x80040181),
                  E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);

int32_t live = 0;
int32_t link_updates = 0;

uint32_t word_at(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The aspect and extent a presentation stream's header gives: clipboard format (-1 and a
// number, or a counted name), target device (its size counts itself), aspect, index, advise
// flags, a reserved word, width and height.
bool presentation_extent(const std::vector<uint8_t> &p, uint32_t *aspect, int32_t size[2])
{
    uint64_t at = 0;
    auto word = [&](uint32_t *out) {
        if (at + 4 > p.size())
            return false;
        *out = word_at(p.data() + at);
        at += 4;
        return true;
    };
    uint32_t first = 0, skip = 0, device = 0, w = 0, h = 0;
    if (!word(&first))
        return false;
    if (first == 0xFFFFFFFFu || first == 0xFFFFFFFEu) {
        if (!word(&skip))
            return false;
    } else if (first > p.size() - at) {
        return false;
    } else {
        at += first;
    }
    if (!word(&device) || (device != 0 && (device < 4 || device - 4 > p.size() - at)))
        return false;
    at += device ? device - 4 : 0;
    if (!word(aspect) || !word(&skip) || !word(&skip) || !word(&skip) || !word(&w) || !word(&h))
        return false;
    size[0] = int32_t(w);
    size[1] = int32_t(h);
    return true;
}

bool read_stream(IStorage *storage, const char *name, std::vector<uint8_t> *out, HRESULT *failure);

// Starts the class's server program (its command line: the program, then its arguments, split
// at blanks) with "-Embedding", as its own process that this one does not wait for.
HRESULT ole_start_server(const char *command)
{
    std::vector<std::string> words;
    for (const char *p = command; p && *p;) {
        while (*p == ' ')
            ++p;
        const char *end = p;
        while (*end && *end != ' ')
            ++end;
        if (end > p)
            words.emplace_back(p, end);
        p = end;
    }
    if (words.empty() || access(words[0].c_str(), X_OK) != 0)
        return CO_E_APPNOTFOUND;
    words.emplace_back("-Embedding");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t first = fork();
    if (first < 0)
        return CO_E_APPNOTFOUND;
    if (first == 0) {
        // The server outlives this program's windows: a grandchild, so that no one waits.
        setsid();
        if (fork() == 0)
            execv(argv[0], argv.data());
        _exit(0);
    }
    int status = 0;
    waitpid(first, &status, 0);
    return 0;
}

class StaticObject final : public com_counted<IOleObject, IOleLink, IPersistStorage, IViewObject> {
public:
    StaticObject(IStorage *storage, const GUID &clsid, std::vector<uint8_t> presentation, bool link,
                 uint32_t update_option, bool has_source, bool registered, ole_class cls)
        : storage_(storage), clsid_(clsid), presentation_(std::move(presentation)), link_(link),
          update_option_(update_option), has_source_(has_source), registered_(registered), class_(std::move(cls))
    {
        storage_->AddRef();
        ++live;
    }
    ~StaticObject() override
    {
        storage_->Release();
        --live;
    }
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IOleObject)
            *out = static_cast<IOleObject *>(this);
        else if (link_ && iid == IID_IOleLink)
            *out = static_cast<IOleLink *>(this);
        else if (iid == IID_IPersistStorage)
            *out = static_cast<IPersistStorage *>(this);
        else if (iid == IID_IViewObject)
            *out = static_cast<IViewObject *>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return 0;
    }
    HRESULT SetHostNames(const char *, const char *) override { return 0; }
    // An object of a registered class is its server's to show; a verb starts the server
    // program the class names, and no server program here means none to start.
    HRESULT DoVerb(int32_t verb, const void *, IOleClientSite *, int32_t, win_window *, const win_ole_rect *) override
    {
        if (!registered_)
            return OLE_E_STATIC;
        if (verb >= 0 && std::none_of(class_.verbs.begin(), class_.verbs.end(),
                                      [&](const ole_class_verb &v) { return v.number == verb; }))
            return OLEOBJ_E_INVALIDVERB;
        return ole_start_server(class_.server.c_str());
    }
    // The verbs the class registered; a static object offers none.
    HRESULT Verbs(std::vector<win_ole_verb> *out) override
    {
        out->clear();
        if (registered_)
            for (const ole_class_verb &v : class_.verbs)
                out->push_back({v.number, v.text, v.menu_flags, v.attributes});
        return 0;
    }
    bool registered() const { return registered_; }
    HRESULT GetUserClassID(CLSID *out) override
    {
        *out = clsid_;
        return 0;
    }
    HRESULT Close(uint32_t) override { return 0; }
    const uint8_t *presentation(uint32_t *size) const
    {
        *size = uint32_t(presentation_.size());
        return presentation_.empty() ? nullptr : presentation_.data();
    }
    // The extent is the cached presentation's, which no one redraws here.
    HRESULT SetExtent(uint32_t, int32_t, int32_t) override { return OLE_E_STATIC; }
    HRESULT GetExtent(uint32_t aspect, int32_t *width, int32_t *height) override
    {
        uint32_t cached = 0;
        int32_t size[2] = {0, 0};
        if (!presentation_extent(presentation_of(aspect), &cached, size) || cached != aspect) {
            *width = *height = 0;
            return OLE_E_BLANK;
        }
        *width = size[0];
        *height = size[1];
        return 0;
    }
    HRESULT GetUserType(uint32_t which, char *buffer, uint32_t capacity) override
    {
        if (buffer && capacity)
            buffer[0] = 0;
        const std::string &named = which == 2 && !class_.short_type.empty() ? class_.short_type : class_.user_type;
        if (registered_ && !named.empty() && buffer && capacity) {
            std::snprintf(buffer, capacity, "%s", named.c_str());
            return 0;
        }
        // A class this machine does not know: the type the object's own program wrote beside
        // it names it all the same.
        std::vector<uint8_t> compobj;
        HRESULT failure = 0;
        if (!read_stream(storage_, "\001CompObj", &compobj, &failure) ||
            ole_compobj_user_type(compobj.data(), uint32_t(compobj.size()), buffer, capacity) == 0)
            return REGDB_E_CLASSNOTREG;
        return 0;
    }
    HRESULT Update() override { return 0; }
    HRESULT GetMiscStatus(uint32_t, uint32_t *status) override
    {
        *status = 0;
        return 0;
    }
    // The link.
    HRESULT SetUpdateOptions(uint32_t options) override
    {
        if (options != 1 && options != 2)
            return E_INVALIDARG;
        update_option_ = options;
        return 0;
    }
    HRESULT GetUpdateOptions(uint32_t *options) override
    {
        *options = update_option_;
        return 0;
    }
    HRESULT SetSourceDisplayName(const char *name) override
    {
        source_ = name ? name : "";
        has_source_ = name != nullptr;
        return 0;
    }
    HRESULT GetSourceDisplayName(std::string *out) override
    {
        if (!has_source_)
            return E_FAIL;
        *out = source_;
        return 0;
    }
    // Of the object and of its link: nothing tells whether the source changed.
    HRESULT IsUpToDate() override { return 1; }
    HRESULT Update(void *) override
    {
        ++link_updates;
        return 0;
    }
    IStorage *storage() const { return storage_; }
    // Persistence: the object's streams stay in the storage it was loaded from; saved into
    // another, they are copied there whole.
    HRESULT GetClassID(CLSID *out) override
    {
        *out = clsid_;
        return 0;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT InitNew(IStorage *) override { return E_UNEXPECTED; }
    HRESULT Load(IStorage *) override { return E_UNEXPECTED; }
    HRESULT Save(IStorage *storage, int same_as_load) override
    {
        if (!storage)
            return E_INVALIDARG;
        if (same_as_load || storage == storage_)
            return 0;
        return storage_->CopyTo(storage);
    }
    HRESULT SaveCompleted(IStorage *) override { return 0; }
    // The view: the cached presentation, which no server redraws here.
    HRESULT Draw(uint32_t aspect, win_dc *dc, int32_t left, int32_t top, int32_t right, int32_t bottom) override
    {
        const int32_t bounds[4] = {left, top, right, bottom};
        const std::vector<uint8_t> &shown = presentation_of(aspect);
        return win_ole_draw_presentation(shown.data(), uint32_t(shown.size()), aspect, dc, bounds);
    }

private:
    // The presentation the cache keeps of an aspect: the first one's when it is of that aspect,
    // else the first of the storage's others that is (read once), else the first one.
    const std::vector<uint8_t> &presentation_of(uint32_t aspect)
    {
        uint32_t cached = 0;
        int32_t size[2] = {0, 0};
        if (presentation_extent(presentation_, &cached, size) && cached == aspect)
            return presentation_;
        auto kept = other_aspects_.find(aspect);
        if (kept == other_aspects_.end()) {
            std::vector<uint8_t> found;
            for (char n = '1'; n <= '9' && found.empty(); ++n) {
                const char name[] = {'\x02', 'O', 'l', 'e', 'P', 'r', 'e', 's', '0', '0', n, 0};
                std::vector<uint8_t> other;
                HRESULT failure = 0;
                if (read_stream(storage_, name, &other, &failure) && presentation_extent(other, &cached, size) &&
                    cached == aspect)
                    found = std::move(other);
            }
            kept = other_aspects_.emplace(aspect, std::move(found)).first;
        }
        return kept->second.empty() ? presentation_ : kept->second;
    }

    IStorage *storage_;
    GUID clsid_;
    std::vector<uint8_t> presentation_;
    std::map<uint32_t, std::vector<uint8_t>> other_aspects_;
    bool link_;
    uint32_t update_option_;
    bool has_source_;
    std::string source_;
    bool registered_;
    ole_class class_;
};

bool read_stream(IStorage *storage, const char *name, std::vector<uint8_t> *out, HRESULT *failure)
{
    IStream *s = nullptr;
    if (storage->OpenStream(name, 0x10, &s) < 0)
        return false;
    uint64_t size = 0;
    s->Size(&size);
    try {
        out->resize(size);
    } catch (const std::bad_alloc &) {
        s->Release();
        *failure = E_OUTOFMEMORY;
        return false;
    }
    uint32_t read = 0;
    if (!out->empty())
        s->Read(out->data(), uint32_t(out->size()), &read);
    out->resize(read);
    s->Release();
    return true;
}



// The bitmap a presentation stream holds: its header, palette and rows, each checked against
// the stream's size.
struct Dib {
    int32_t width = 0, height = 0;  // height below 0: rows top down
    uint32_t bits = 0, stride = 0;
    const uint8_t *palette = nullptr;
    uint32_t colours = 0;
    const uint8_t *rows = nullptr;
};

// The picture a presentation stream holds when its clipboard format is `format` and its aspect
// `aspect`: the header's target device, index, advise flags, reserved word and extent skipped,
// its bytes and their count checked against the stream's size.
bool presentation_bits(const uint8_t *p, uint32_t size, uint32_t format, uint32_t aspect, const uint8_t **bits,
                       uint32_t *length)
{
    uint64_t at = 0;
    auto word = [&](uint32_t *v) {
        if (at + 4 > size)
            return false;
        *v = word_at(p + at);
        at += 4;
        return true;
    };
    uint32_t marker = 0, kept = 0, device = 0, cached = 0, skip = 0;
    if (!p || !word(&marker) || marker != 0xFFFFFFFFu || !word(&kept) || kept != format)
        return false;
    if (!word(&device) || device < 4 || device - 4 > size - at)
        return false;
    at += device - 4;
    if (!word(&cached) || cached != aspect)
        return false;
    for (int i = 0; i < 5; i++)  // index, advise flags, reserved, width, height
        if (!word(&skip))
            return false;
    if (!word(length) || *length > size - at)
        return false;
    *bits = p + at;
    return true;
}

bool presentation_dib(const uint8_t *p, uint32_t size, uint32_t aspect, Dib *out)
{
    const uint8_t *dib = nullptr;
    uint32_t length = 0;
    if (!presentation_bits(p, size, 8, aspect, &dib, &length) || length < 40)
        return false;
    const uint32_t header = word_at(dib);
    const int32_t w = int32_t(word_at(dib + 4)), h = int32_t(word_at(dib + 8));
    const uint32_t bits = uint32_t(dib[14] | dib[15] << 8), compression = word_at(dib + 16);
    uint32_t colours = word_at(dib + 32);
    if (header < 40 || header > length || w <= 0 || h == 0 || w > 0x8000 || h > 0x8000 || h < -0x8000)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    if (compression != 0 && !(compression == 3 && bits == 32))
        return false;
    if (bits <= 8 && (colours == 0 || colours > (1u << bits)))
        colours = 1u << bits;
    if (bits > 8)
        colours = 0;
    const uint64_t palette = uint64_t(header) + (compression == 3 && header == 40 ? 12 : 0);
    const uint64_t stride = (uint64_t(w) * bits + 31) / 32 * 4;
    const uint64_t rows = palette + 4ull * colours;
    if (rows + stride * uint64_t(h < 0 ? -int64_t(h) : h) > length)
        return false;
    *out = Dib{w, h, bits, uint32_t(stride), dib + palette, colours, dib + rows};
    return true;
}

uint32_t dib_pixel(const Dib &d, int32_t x, int32_t y)
{
    const int32_t rows = d.height < 0 ? -d.height : d.height;
    const uint8_t *row = d.rows + uint64_t(d.height < 0 ? y : rows - 1 - y) * d.stride;
    uint32_t index = 0;
    switch (d.bits) {
    case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
    case 4: index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF; break;
    case 8: index = row[x]; break;
    // Pixels and palette entries are blue, green, red; a colour reference is 0x00BBGGRR.
    case 24: return uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
    default: return uint32_t(row[4 * x]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x + 2];
    }
    if (index >= d.colours)
        return 0;
    const uint8_t *c = d.palette + 4 * index;
    return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}


}  // namespace

int32_t ole_link_stream_read(const uint8_t *bytes, uint32_t size, uint32_t *update_option, int32_t *has_source)
{
    *update_option = 0;
    *has_source = 0;
    if (!bytes || size < 20 || !(word_at(bytes + 4) & 1))
        return 1;
    *update_option = word_at(bytes + 8);
    uint64_t at = 16;
    uint32_t absolute = 0;
    for (int moniker = 0; moniker < 3; moniker++) {
        if (at + 4 > size)
            return moniker == 0 ? 1 : 0;  // later monikers may be left off
        const uint32_t length = word_at(bytes + at);
        at += 4;
        if (length > size - at)
            return 1;
        at += length;
        absolute = length;
    }
    *has_source = absolute > 0 ? 1 : 0;
    return 0;
}

uint32_t ole_compobj_user_type(const uint8_t *bytes, uint32_t size, char *buffer, uint32_t capacity)
{
    if (buffer && capacity)
        buffer[0] = 0;
    // A 28-byte header, then the user type as a length (its terminating null counted) and
    // its characters.
    if (!bytes || !buffer || capacity == 0 || size < 32)
        return 0;
    const uint32_t length = word_at(bytes + 28);
    if (length == 0 || length > size - 32)
        return 0;
    uint32_t n = 0;
    while (n < length && n + 1 < capacity && bytes[32 + n])
        ++n;
    std::memcpy(buffer, bytes + 32, n);
    buffer[n] = 0;
    return n;
}

int32_t ole_standin_link_updates(void)
{
    return link_updates;
}

HRESULT win_ole_load_stored(IStorage *storage, const IID &iid, void **out)
{
    *out = nullptr;
    if (!storage)
        return E_INVALIDARG;
    GUID clsid{};
    HRESULT r = win_read_class_stg(storage, &clsid);
    if (r < 0)
        return r;
    // A class another stands in for is loaded as that other one.
    GUID treated{};
    CoGetTreatAsClass(clsid, &treated);
    ole_class cls;
    const bool registered = !(clsid == GUID{}) && ole_class_find(treated, &cls);
    if (registered)
        clsid = treated;
    HRESULT failure = 0;
    std::vector<uint8_t> presentation, link;
    read_stream(storage, "\x02OlePres000", &presentation, &failure);
    read_stream(storage, "\x01Ole", &link, &failure);
    if (failure < 0)
        return failure;
    uint32_t option = 0;
    int32_t has_source = 0;
    const bool linked = ole_link_stream_read(link.data(), uint32_t(link.size()), &option, &has_source) == 0;
    auto *object = new (std::nothrow)
        StaticObject(storage, clsid, std::move(presentation), linked, option, has_source != 0, registered,
                     std::move(cls));
    if (!object)
        return E_OUTOFMEMORY;
    r = object->QueryInterface(iid, out);
    static_cast<IOleObject *>(object)->Release();
    return r;
}

const uint8_t *ole_object_presentation(IOleObject *object, uint32_t *size)
{
    *size = 0;
    auto *o = dynamic_cast<StaticObject *>(object);
    return o ? o->presentation(size) : nullptr;
}

IStorage *win_ole_stored_storage(IOleObject *object)
{
    auto *o = dynamic_cast<StaticObject *>(object);
    return o ? o->storage() : nullptr;
}

int32_t win_ole_stored_objects_alive(void)
{
    return live;
}

HRESULT win_ole_draw_presentation(const uint8_t *presentation, uint32_t size, uint32_t aspect, win_dc *dc,
                                  const int32_t bounds[4])
{
    if (!dc || !bounds)
        return E_INVALIDARG;
    const uint8_t *bits = nullptr;
    uint32_t length = 0;
    if (presentation_bits(presentation, size, 3, aspect, &bits, &length)) {
        win_metafile *mf = win_metafile_from_bits(bits, length);
        if (!mf)
            return OLE_E_BLANK;
        // A damaged record ends the playing; what came before it stays drawn.
        win_metafile_play(dc, mf, bounds[0], bounds[1], bounds[2], bounds[3]);
        win_metafile_delete(mf);
        return 0;
    }
    Dib d;
    if (!presentation_dib(presentation, size, aspect, &d))
        return OLE_E_BLANK;
    const int32_t left = bounds[0], top = bounds[1], width = bounds[2] - bounds[0], height = bounds[3] - bounds[1];
    if (width <= 0 || height <= 0)
        return 0;
    const int32_t rows = d.height < 0 ? -d.height : d.height;
    // Only the pixels the context holds are drawn, whatever the bounds claim.
    const int32_t x0 = std::max(left, 0), y0 = std::max(top, 0);
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(left) + width, win_dc_width(dc)));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(top) + height, win_dc_height(dc)));
    for (int32_t y = y0; y < y1; ++y) {
        const int32_t sy = int32_t(int64_t(y - top) * rows / height);
        for (int32_t x = x0; x < x1; ++x)
            win_dc_set_pixel(dc, x, y, dib_pixel(d, int32_t(int64_t(x - left) * d.width / width), sy));
    }
    return 0;
}
