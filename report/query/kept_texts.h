// Kept texts: what a text reads as (its tokens, what they say) depends on nothing but the text,
// the character set it is read in and the dialect, so a reader that meets the same texts again
// and again, as a server does for each of its jobs, keeps its readings for the process. One
// store holds at most `limit` texts and `bytes` bytes of their texts together, the oldest going
// first; a reading is kept once, and later keepings of the same key leave it as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "ca_context.h"
#include "esv.h"

// Text, dialect, and the character set the reader classed the text's characters by.
using KeptTextKey = std::tuple<std::string, int32_t, bool, uint32_t, uint32_t>;

inline KeptTextKey kept_text_key(const ca_context *context, std::string text, int32_t dialect)
{
    const esv_lang *lang = context->langp;
    return {std::move(text), dialect, lang != nullptr, lang ? lang->charset_id : 0, lang ? lang->flags : 0};
}

template <class Reading>
class KeptTexts {
public:
    constexpr KeptTexts(size_t limit, size_t bytes) : limit_(limit), bytes_limit_(bytes) {}

    // Calls `use` with the kept reading of `key` under the store's lock; false when none is kept.
    template <class Use>
    bool find(const KeptTextKey &key, Use &&use)
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = readings_.find(key);
        if (found == readings_.end())
            return false;
        use(found->second);
        return true;
    }

    // Keeps `reading` for `key` unless one is kept already or the text alone passes the bytes.
    void keep(KeptTextKey key, Reading reading)
    {
        const size_t size = std::get<0>(key).size();
        std::lock_guard<std::mutex> hold(lock_);
        if (size > bytes_limit_ || !readings_.emplace(key, std::move(reading)).second)
            return;
        bytes_ += size;
        order_.push_back(std::move(key));
        while (order_.size() > limit_ || bytes_ > bytes_limit_) {
            bytes_ -= std::get<0>(order_.front()).size();
            readings_.erase(order_.front());
            order_.pop_front();
        }
    }

private:
    const size_t limit_, bytes_limit_;
    std::mutex lock_;
    std::map<KeptTextKey, Reading> readings_;
    std::list<KeptTextKey> order_;
    size_t bytes_ = 0;
};
