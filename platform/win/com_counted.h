// The reference count of an object behind COM-style interfaces, written once for every such
// object here: it starts with the one reference its maker holds, and the object deletes itself
// when the last one is released. What an object gives back on its last release it gives back
// in its destructor; an object that something else still finds on its own (a table of live
// hosts) overrides `last_released` to be dropped from there first. The count is atomic: sinks
// and fonts are released from other threads.
// The interfaces are those of win_com.h and the headers built on it, which the OLE storage
// stand-in (ole_storage.h) shares.
#pragma once

#include <atomic>
#include <cstdint>

template <class... Interfaces>
class com_counted : public Interfaces... {
public:
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override
    {
        const uint32_t left = --references_;
        if (left == 0)
            last_released();
        return left;
    }

protected:
    explicit com_counted(uint32_t references = 1) : references_(references) {}
    virtual ~com_counted() = default;
    com_counted(const com_counted &) = delete;
    com_counted &operator=(const com_counted &) = delete;
    virtual void last_released() { delete this; }

private:
    std::atomic<uint32_t> references_;
};

// An interface object that is a part of a larger one and has no life of its own: its
// references are counted on its owner's count, and it goes when its owner does, whatever that
// count says.
template <class... Interfaces>
class com_part : public Interfaces... {
public:
    uint32_t AddRef() override { return ++owners_references_; }
    uint32_t Release() override { return --owners_references_; }

protected:
    explicit com_part(uint32_t &owners_references) : owners_references_(owners_references) {}
    com_part(const com_part &) = delete;
    com_part &operator=(const com_part &) = delete;

private:
    uint32_t &owners_references_;
};
