// The built-in test frame: a session over the C heap and the argument cells of one call.
#include "builtin_fixture.h"

#include <cstdlib>

BuiltinSession::BuiltinSession(const char *setting)
{
    ops.allocate = [](runtime_session *, void *, uint32_t length, int32_t, int32_t) -> void * {
        return std::malloc(length);
    };
    ops.free = [](runtime_session *, void *, void *p, uint32_t, int32_t, int32_t) -> int32_t {
        std::free(p);
        return 0;
    };
    ops.message = [](runtime_session *, void *, int32_t, int32_t, int32_t, int32_t, const char *) -> int32_t {
        return 0;
    };
    session.globals = &globals;
    session.units = &units;
    globals.ops = &ops;
    globals.alloc_tag = 2;
    env_memory.resize(ls_env_size());
    auto *env = reinterpret_cast<ls_env *>(env_memory.data());
    ls_env_init(env, setting);
    session.language_env = env;
    session.language = ls_env_default_handle(env);
    qro_guarded(s, 0, [&] {
        hepcre(s, &heap, 1000, 1000);
        hepmar(s, &heap);
        return 0;
    });
    record.session = s;
    record.code_version = QRO_CODE_VERSION;
}

BuiltinSession::~BuiltinSession()
{
    qro_guarded(s, 0, [&] {
        hepdes(s, &heap);
        return 0;
    });
    ls_env_end(session.language_env);
}

std::vector<uint8_t> number_value(const char *decimal)
{
    std::vector<uint8_t> v(numdate::EVN_VALUE_SIZE);
    numdate::evnchn(decimal, v.data(), v.size());
    v.resize(static_cast<size_t>(v[0]) + 1);
    return v;
}

std::string number_text(const uint8_t *value)
{
    char field[64];
    numdate::evnnuc(value, field, sizeof field);
    std::string s(field, sizeof field);
    return s.substr(s.find_first_not_of(' '));
}

Call &Call::text(std::optional<std::string> t)
{
    if (!t) {
        cells_.push_back(0);
        return *this;
    }
    auto &bytes = storage_.emplace_back(t->size() + 4);
    int16_t indicator = 0;
    uint16_t length = static_cast<uint16_t>(t->size());
    std::memcpy(bytes.data(), &indicator, 2);
    std::memcpy(bytes.data() + 2, &length, 2);
    std::memcpy(bytes.data() + 4, t->data(), t->size());
    cells_.push_back(reinterpret_cast<qro_cell>(bytes.data()));
    return *this;
}

Call &Call::integer(std::optional<int32_t> v)
{
    cells_.push_back(v ? 0 : -1);
    cells_.push_back(v ? *v : 0);
    return *this;
}

Call &Call::number(const char *decimal)
{
    auto &bytes = storage_.emplace_back(sizeof(numdate::evn_storage));
    auto *n = new (bytes.data()) numdate::evn_storage;
    if (decimal) {
        n->indicator = 0;
        std::vector<uint8_t> v = number_value(decimal);
        std::memcpy(n->value, v.data(), v.size());
    }
    cells_.push_back(reinterpret_cast<qro_cell>(n));
    return *this;
}

Call &Call::date(std::optional<std::vector<uint8_t>> d)
{
    cells_.push_back(d ? 0 : -1);
    cells_.push_back(0);
    cells_.push_back(0);
    if (d)
        std::memcpy(&cells_[cells_.size() - 2], d->data(), numdate::EVD_DATE_SIZE);
    return *this;
}

Call &Call::text_result(int32_t capacity)
{
    // The slot (capacity word, storage pointer) and its own area: the owner record for a
    // slot without storage yet, room for the declared length otherwise.
    size_t own = capacity < 0 ? sizeof(hep_mark) : static_cast<size_t>(capacity) + 4;
    size_t at = cells_.size();
    cells_.resize(at + 2 + (own + sizeof(qro_cell) - 1) / sizeof(qro_cell), 0);
    auto *slot = reinterpret_cast<char_slot *>(&cells_[at]);
    slot->capacity = capacity;
    slot->storage = nullptr;
    if (capacity < 0) {
        auto *owner = reinterpret_cast<hep_mark *>(&cells_[at + 2]);
        owner->heap = &b_.heap;
        owners_.push_back(at + 2);
    } else {
        reinterpret_cast<char_storage *>(&cells_[at + 2])->indicator = -1;
    }
    return *this;
}

Call &Call::number_result()
{
    size_t at = cells_.size();
    cells_.resize(at + 2 + (sizeof(numdate::evn_storage) + sizeof(qro_cell) - 1) / sizeof(qro_cell), 0);
    new (&cells_[at + 2]) numdate::evn_storage;
    return *this;
}

Call::~Call()
{
    for (size_t at : owners_) {
        auto *owner = reinterpret_cast<hep_mark *>(&cells_[at]);
        qro_guarded(b_.s, 0, [&] {
            while (owner->objects)
                hepfre(b_.s, owner->heap, reinterpret_cast<uint8_t *>(owner->objects) + HEP_OBJECT_HEADER);
            return 0;
        });
    }
}

int32_t Call::run(int32_t n)
{
    b_.record.pending = 0;
    qro_builtin_handler h = qro_builtin_entry(n);
    if (!h)
        return -1;
    qro_guarded(b_.s, 0, [&] {
        h(b_.er, cells_.data());
        return 0;
    });
    return b_.record.pending;
}

std::optional<std::string> Call::text_at(size_t cell)
{
    char_storage *c = evc_slot_storage(reinterpret_cast<char_slot *>(&cells_[cell]));
    if (c->indicator != 0)
        return std::nullopt;
    return std::string(reinterpret_cast<const char *>(c->text), c->length);
}

std::optional<int32_t> Call::integer_at(size_t cell) const
{
    if (cells_[cell] & 0xFFFF)
        return std::nullopt;
    return static_cast<int32_t>(cells_[cell + 1]);
}

std::optional<std::string> Call::number_at(size_t cell)
{
    auto *slot = reinterpret_cast<number_slot *>(&cells_[cell]);
    numdate::evn_storage *n = slot->storage ? slot->storage : reinterpret_cast<numdate::evn_storage *>(slot + 1);
    if (n->indicator != 0)
        return std::nullopt;
    return number_text(n->value);
}

std::optional<std::vector<uint8_t>> Call::date_at(size_t cell) const
{
    if (cells_[cell] & 0xFFFF)
        return std::nullopt;
    auto *bytes = reinterpret_cast<const uint8_t *>(&cells_[cell + 1]);
    return std::vector<uint8_t>(bytes, bytes + numdate::EVD_DATE_SIZE);
}
