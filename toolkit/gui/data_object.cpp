// The data object a drag hands to the drag loop: the list of formats its source offers, each
// with an empty medium, and the rendering of one on request by the source; and the enumerator
// of those formats. The outer part answers IUnknown, the inner one IDataObject; both share
// one count, and the last release frees the object with its renderings.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "com_counted.h"
#include "drag_drop_internal.h"

namespace dd {

namespace {

// Counts data objects and enumerators together: both constructors add one and both destructors
// take one off.
std::atomic<int> g_live{0};

struct rendering {
    FORMATETC format;
    STGMEDIUM medium;
    // Kept apart because the medium's own field is null while it is stored.
    IUnknown *caller_release;   // the medium's own release object, put back before release
};

class enumerator;

}  // namespace

struct data_object final : com_counted<IUnknown> {
    struct inner final : IDataObject {
        // A plain pointer, not a counted reference: inner is a member of outer, and a reference
        // would keep the object alive through itself.
        data_object *outer;
        explicit inner(data_object *o) : outer(o) {}
        // Passing this on to outer gives the same IUnknown from either interface, as COM's rule of
        // identity requires.
        HRESULT QueryInterface(const IID &iid, void **out) override { return outer->QueryInterface(iid, out); }
        uint32_t AddRef() override { return outer->AddRef(); }
        uint32_t Release() override { return outer->Release(); }
        HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) override;
        HRESULT GetDataHere(FORMATETC *format, STGMEDIUM *medium) override;
        HRESULT QueryGetData(FORMATETC *format) override;
        HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return DATA_S_SAMEFORMATETC; }
        HRESULT SetData(FORMATETC *format, STGMEDIUM *medium, int release) override;
        HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC **out) override;
        HRESULT DAdvise(FORMATETC *, uint32_t, IUnknown *, uint32_t *) override { return E_FAIL; }
        HRESULT DUnadvise(uint32_t) override { return E_FAIL; }
        HRESULT EnumDAdvise(IUnknown **) override { return E_FAIL; }
    };

    ut_context *context;
    // Not owned. data_object_release sets it to null, and requests after that are refused while
    // other holders still keep the object.
    ui_dd_source *source;
    inner data{this};
    std::vector<rendering> renderings;

    // The count starts at 0, so whoever creates the object must add the first reference.
    data_object(ut_context *c, ui_dd_source *s) : com_counted(0), context(c), source(s) { ++g_live; }
    ~data_object() override
    {
        clear();
        --g_live;
    }

    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown)
            *out = static_cast<IUnknown *>(this);
        else if (iid == IID_IDataObject)
            *out = static_cast<IDataObject *>(&data);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    void clear()
    {
        for (rendering &r : renderings) {
            // The release object must be back in place first, because it decides how
            // win_release_stg_medium disposes of the contents.
            r.medium.pUnkForRelease = r.caller_release;
            win_release_stg_medium(&r.medium);
        }
        renderings.clear();
    }

    // Finds the first rendering of the same format and aspect whose medium types share a bit with
    // the request: an offer of TYMED_HGLOBAL matches a request for global memory or a stream. The
    // pointer holds until the list changes.
    const rendering *find(const FORMATETC *format) const
    {
        for (const rendering &r : renderings)
            if (r.format.cfFormat == format->cfFormat && r.format.dwAspect == format->dwAspect &&
                (r.format.tymed & format->tymed))
                return &r;
        return nullptr;
    }
};

namespace {

class enumerator final : public com_counted<IEnumFORMATETC> {
public:
    enumerator(data_object *object, FORMATETC *formats, uint32_t count, uint32_t position)
        : com_counted(0), object_(object), formats_(formats), count_(count), position_(position)
    {
        // The enumerator keeps the object alive, since Clone passes it on to the next enumerator.
        object_->AddRef();
        ++g_live;
    }

    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == IID_IEnumFORMATETC))
            return E_NOINTERFACE;
        *out = static_cast<IEnumFORMATETC *>(this);
        AddRef();
        return S_OK;
    }

    HRESULT Next(uint32_t asked, FORMATETC *out, uint32_t *fetched) override
    {
        // COM lets the count be left out when one element is asked for; with more, the caller
        // could not tell how many were written.
        if (!fetched && asked != 1)
            return E_POINTER;
        uint32_t given = 0;
        for (; given < asked && position_ < count_; ++given)
            out[given] = formats_[position_++];
        if (fetched)
            *fetched = given;
        return given == 0 ? S_FALSE : S_OK;
    }
    HRESULT Skip(uint32_t n) override
    {
        // Added in 64 bits, so a very large n cannot wrap round to a small position.
        if (position_ + uint64_t(n) >= count_)
            return S_FALSE;
        position_ += n;
        return S_OK;
    }
    HRESULT Reset() override
    {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFORMATETC **out) override
    {
        if (!out)
            return E_POINTER;
        *out = make(object_, formats_, count_, position_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    // A copy of the formats (task allocator) at a position; null without memory.
    static enumerator *make(data_object *object, const FORMATETC *formats, uint32_t count, uint32_t position)
    {
        // At least one element is allocated, so an empty list does not ask for 0 bytes, where a
        // null answer could be mistaken for lack of memory.
        auto *copy = static_cast<FORMATETC *>(win_task_alloc(sizeof(FORMATETC) * std::max<uint32_t>(count, 1)));
        if (!copy)
            return nullptr;
        // An empty vector may give a null pointer, which memcpy must not get even for 0 bytes.
        if (count)
            std::memcpy(copy, formats, sizeof(FORMATETC) * count);
        auto *made = new (std::nothrow) enumerator(object, copy, count, position);
        if (!made) {
            // Until an enumerator exists the copy belongs to this function; afterwards the
            // destructor frees it.
            win_task_free(copy);
            return nullptr;
        }
        made->AddRef();
        return made;
    }

private:
    ~enumerator() override
    {
        win_task_free(formats_);
        --g_live;
        object_->Release();
    }
    data_object *object_;
    FORMATETC *formats_;
    uint32_t count_, position_;
};

// The description a format is offered with: the text format as CF_TEXT in global memory, the
// object formats by their own mediums, anything else in global memory.
FORMATETC offered(ut_context *context, uint32_t id)
{
    FORMATETC f{uint16_t(id), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    if (id == text_format(context)) {
        f.cfFormat = CF_TEXT;
    } else if (id == CF_METAFILEPICT) {
        f.tymed = TYMED_MFPICT;
    } else if (id == win_register_format("Embedded Object")) {
        f.tymed = TYMED_ISTORAGE;
    } else if (id == win_register_format("Link Source")) {
        f.tymed = TYMED_ISTREAM;
    }
    return f;
}

}  // namespace

HRESULT data_object::inner::GetData(FORMATETC *format, STGMEDIUM *medium)
{
    if (!format || !medium)
        return E_INVALIDARG;
    *medium = STGMEDIUM{};
    // Takes the same path as GetDataHere, but from a cleared medium, so the source sees no
    // leftovers of the caller's.
    return GetDataHere(format, medium);
}

HRESULT data_object::inner::GetDataHere(FORMATETC *format, STGMEDIUM *medium)
{
    if (!format || !medium)
        return E_INVALIDARG;
    if (!outer->source)
        return DV_E_FORMATETC;
    // The source renders anew at each request. The stored renderings serve to answer QueryGetData
    // and EnumFormatEtc, not to supply data.
    HRESULT result = uiddzSourceRender(outer->source, format->cfFormat, format, medium);
    if (result != S_OK)
        return result;
    // With no release object, the receiver frees the medium by its type.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT data_object::inner::QueryGetData(FORMATETC *format)
{
    return format && outer->find(format) ? S_OK : S_FALSE;
}

HRESULT data_object::inner::SetData(FORMATETC *format, STGMEDIUM *medium, int release)
{
    // The object takes data only when it also takes ownership, as clear later releases every
    // stored medium.
    if (!release)
        return E_FAIL;
    // A null format or medium empties the list instead of adding to it.
    if (!format || !medium) {
        outer->clear();
        return S_OK;
    }
    try {
        rendering r{*format, *medium, medium->pUnkForRelease};
        r.medium.pUnkForRelease = nullptr;
        outer->renderings.push_back(r);
    } catch (const std::bad_alloc &) {
        // The medium was not stored, so it still belongs to the caller.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT data_object::inner::EnumFormatEtc(uint32_t direction, IEnumFORMATETC **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (direction != DATADIR_GET)
        return E_FAIL;
    // The enumerator copies this list, so formats set later do not show up in an enumeration
    // already begun.
    std::vector<FORMATETC> formats;
    for (const rendering &r : outer->renderings)
        formats.push_back(r.format);
    *out = enumerator::make(outer, formats.data(), uint32_t(formats.size()), 0);
    return *out ? S_OK : E_FAIL;
}

data_object *uiddzDataObjectNew(ut_context *context, ui_dd_source *source)
{
    auto *object = new (std::nothrow) data_object(context, source);
    // The caller's reference, given back through data_object_release.
    if (object)
        object->AddRef();
    return object;
}

// Stores an empty medium for every id, in the given order. An id of 0 or a failed store stops with
// 1, and the formats before it stay offered.
int uiddzOfferFormats(data_object *object, int32_t count, const uint32_t *ids)
{
    for (int32_t i = 0; i < count; ++i) {
        if (ids[i] == 0)
            return 1;
        FORMATETC format = offered(object->context, ids[i]);
        STGMEDIUM empty{};
        empty.tymed = format.tymed;
        if (object->data.SetData(&format, &empty, 1) != S_OK)
            return 1;
    }
    return 0;
}

IDataObject *data_interface(data_object *object)
{
    // No reference is added: the pointer is good as long as the caller's hold on the object.
    return object ? &object->data : nullptr;
}

void data_object_release(data_object *object)
{
    if (object) {
        // Detached before the release, because a drop target may still hold the object and ask for
        // data after the source is gone.
        object->source = nullptr;
        object->Release();
    }
}

int live_objects()
{
    return g_live;
}

}  // namespace dd
