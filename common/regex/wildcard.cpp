// The wildcard matcher: whole strings against patterns where "%" stands for any run of
// bytes and "_" for exactly one byte. A pattern is compiled into segment records once;
// matching backtracks through the resume points that literal searches after "%" leave.
#include "ca_regex.h"

#include <cstring>

uint32_t caumkt(const char *pattern, caum_record *records)
{
    uint32_t count = 0;
    const char *p = pattern;
    while (*p) {
        caum_record r{};
        r.text = p;
        if (*p == '%') {
            r.kind = 2;
            while (*p == '%')
                p++;
        } else if (*p == '_') {
            r.kind = 3;
            while (*p == '_') {
                p++;
                r.length++;
            }
        } else {
            r.kind = 4;
            while (*p && *p != '%' && *p != '_') {
                p++;
                r.length++;
            }
        }
        count++;
        if (records)
            records[count] = r;
    }
    if (records) {
        records[0] = {1, count, pattern, nullptr, 0};
        records[count + 1] = {0, 0, nullptr, nullptr, 0};
    }
    return count;
}

caum_record *caumcreate(ca_context *context, const char *pattern)
{
    uint32_t count = caumkt(pattern, nullptr);
    auto *records = static_cast<caum_record *>(context->allocate(context, (count + 2) * sizeof(caum_record)));
    if (!records)
        return nullptr;
    caumkt(pattern, records);
    return records;
}

int caumck(const char *text, uint32_t available, const char *literal, uint32_t length)
{
    return length <= available && std::memcmp(text, literal, length) == 0;
}

int caumatch(ca_context *, caum_record *pattern, const char *string)
{
    for (caum_record *r = pattern;; r++) {
        r->resume_text = nullptr;
        r->resume_length = 0;
        if (r->kind == 0)
            break;
    }
    const char *s = string;
    uint32_t n = static_cast<uint32_t>(std::strlen(string));
    caum_record *segment = pattern + 1;
    bool any = false;
    for (;;) {
        // Step 2 and 3: walk segments while bytes and segments remain.
        bool failed = false;
        for (;;) {
            if (n == 0 || segment->kind == 0) {
                if (n != 0 && any)
                    n = 0;
                if (n == 0 && segment->kind == 2)
                    segment++;
                break;
            }
            if (segment->kind == 2) {
                any = true;
                segment++;
            } else if (segment->kind == 3) {
                if (segment->length > n) {
                    failed = true;
                    break;
                }
                s += segment->length;
                n -= segment->length;
                segment++;
            } else {
                uint32_t k = segment->length;
                bool found = false;
                if (any) {
                    while (k <= n) {
                        while (n > 0 && *s != *segment->text) {
                            s++;
                            n--;
                        }
                        if (n > 0 && caumck(s, n, segment->text, k)) {
                            segment->resume_text = s + 1;
                            segment->resume_length = n - 1;
                            found = true;
                            break;
                        }
                        if (n == 0)
                            break;
                        s++;
                        n--;
                    }
                } else {
                    found = caumck(s, n, segment->text, k);
                }
                if (!found) {
                    failed = true;
                    break;
                }
                any = false;
                s += k;
                n -= k;
                segment++;
            }
        }
        // Step 4.
        if (!failed && n == 0 && segment->kind == 0)
            return 1;
        caum_record *resume = nullptr;
        for (caum_record *r = pattern;; r++) {
            if (r->resume_text) {
                resume = r;
                break;
            }
            if (r->kind == 0)
                break;
        }
        if (!resume)
            return 0;
        s = resume->resume_text;
        n = resume->resume_length;
        resume->resume_text = nullptr;
        any = true;
        segment = resume;
    }
}

void *caumfree(ca_context *context, caum_record *pattern)
{
    return context->free(context, pattern);
}
