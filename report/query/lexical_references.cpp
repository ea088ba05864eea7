// Lexical references: "&name" in a query text stands for the current value of a report
// parameter, a piece of SQL text. The text is split once into pieces (rosplx), references are
// tied to their parameters' entries in the caller's property list (rosglx), and the
// substituted text is rebuilt from the pieces at every bind (roselx), so that a changed
// parameter changes the statement. Bind references (":name") stay in the text.
//
// Entry points: rosplx, rosglx, roselx, rofrlx.
#include <cstdio>
#include <cstring>

#include "ca_plist.h"
#include "qm_internal.h"

using namespace qm;

namespace {

// Splits a query text into text and reference pieces, then joins them with the current parameter
// values into a statement. rosplx makes the list, from kept pieces or a kept scan when there is
// one; rosglx calls it and points each reference piece at its property entry. roselx can then run
// repeatedly on the list until rofrlx ends it. Entries are borrowed, so the property list must
// outlive the last roselx call. Texts start in the context's allocator but grow through
// memory->resize, so both have to work on the same heap.
constexpr uint32_t kAmpersand = 392;
constexpr uint32_t kBindMarker = 391;

// Wider than roa::is_identifier, which starts at 114: codes 2 to 113 pass too, so a word the
// grammar would not take as an identifier can still name a parameter.
bool names_parameter(uint32_t code)
{
    return code == CAKA_IDENTIFIER || code == CAKA_QUOTED || (code >= 2 && code <= 365);
}

// Appends bytes to an open text piece, growing it through the memory record.
uint32_t append_to_piece(ca_context *context, ro_memory *memory, ros_lexical_piece *piece,
                         const char *text, uint32_t length, char separator)
{
    size_t old = piece->text ? std::strlen(piece->text) : 0;
    // Two bytes beyond the token: one for the separator, one for the NUL. After a NUL separator
    // strlen ends right behind this token, so the next one is joined without a gap.
    size_t size = old + length + 2;
    char *grown;
    if (!piece->text) {
        grown = static_cast<char *>(allocate(context, size));
        if (!grown)
            return RO_ERR_NOMEM;
    } else {
        grown = memory && memory->resize ? static_cast<char *>(memory->resize(piece->text, size)) : nullptr;
        if (!grown)
            return fail(context, RO_ERR_GROW);
    }
    std::memcpy(grown + old, text, length);
    grown[old + length] = separator;
    if (separator)
        grown[old + length + 1] = '\0';
    piece->text = grown;
    return 0;
}

// On success the list owns the piece, still without text, so rofrlx on the list also clears up a
// half-made piece. Only a failed insertion is undone here.
ros_lexical_piece *new_piece(ca_context *context, ca_list *list, uint8_t kind)
{
    auto *piece = static_cast<ros_lexical_piece *>(allocate(context, sizeof(ros_lexical_piece)));
    if (!piece)
        return nullptr;
    piece->kind = kind;
    if (calpinsert(context, list, -2, reinterpret_cast<uintptr_t>(piece))) {
        context->free(context, piece);
        return nullptr;
    }
    return piece;
}

// For "select &cols from t where x = :p" the pieces are text "select ", reference "cols" and text
// "from t where x = :p ". An error return leaves the pieces made so far in the list for rosplx to
// release.
uint32_t split(ca_context *context, ro_memory *memory, ca_token_stream *stream, ca_list *list)
{
    int32_t count = cakosgnumtokens(context, stream);
    ros_lexical_piece *open = nullptr;
    for (int32_t i = 0; i < count; i++) {
        uint32_t code = 0, length = 0;
        const char *text = nullptr;
        if (uint32_t rc = cakonget(context, stream, i, &code, nullptr, &length, &text))
            return rc;
        if (code == kAmpersand) {
            uint32_t name_code = 0, name_length = 0;
            const char *name = nullptr;
            if (i + 1 >= count || cakonget(context, stream, i + 1, &name_code, nullptr, &name_length, &name) ||
                !name || name_length == 0 || !names_parameter(name_code))
                return fail(context, ROS_MSG_LEX_NAME);
            if (name_code == CAKA_QUOTED) {
                // The quotes are cut off: "ab", four bytes with its quotes, keeps 2, while ""
                // comes to 0 and is refused below.
                name += 1;
                name_length = name_length >= 2 ? name_length - 2 : 0;
            }
            // This limit lets rosglx upper-case the name into a fixed buffer of ROS_LEX_NAME_MAX +
            // 1 bytes.
            if (name_length == 0 || name_length > ROS_LEX_NAME_MAX)
                return fail(context, ROS_MSG_LEX_NAME);
            ros_lexical_piece *reference = new_piece(context, list, ROS_PIECE_REFERENCE);
            if (!reference)
                return caxercode(context);
            reference->text = copy_text(context, name, name_length);
            if (!reference->text)
                return RO_ERR_NOMEM;
            // Closes the current text piece, so that text after the reference cannot run into the
            // piece before it.
            open = nullptr;
            i++;
            continue;
        }
        if (!open && !(open = new_piece(context, list, ROS_PIECE_TEXT)))
            return caxercode(context);
        // A bind marker keeps its name: a blank between ":" and the name ends the bind
        // reference on the database.
        char separator = code == CAKA_LINE_COMMENT || code == CAKA_HINT_LINE ? '\n' : code == kBindMarker ? '\0' : ' ';
        // The newline after a line comment keeps the tokens that follow out of the comment.
        if (uint32_t rc = append_to_piece(context, memory, open, text, length, separator))
            return rc;
    }
    return 0;
}

// Appends a blank and a part to the substituted text.
uint32_t append_part(ca_context *context, ro_memory *memory, char **output, const char *part, size_t length)
{
    size_t old = *output ? std::strlen(*output) : 0;
    char *grown;
    if (!*output) {
        grown = static_cast<char *>(allocate(context, length + 2));
        if (!grown)
            return RO_ERR_NOMEM;
    } else {
        grown = memory && memory->resize ? static_cast<char *>(memory->resize(*output, old + length + 2)) : nullptr;
        if (!grown)
            return fail(context, RO_ERR_GROW);
    }
    grown[old] = ' ';
    std::memcpy(grown + old + 1, part, length);
    grown[old + 1 + length] = '\0';
    *output = grown;
    return 0;
}

// The pieces of a text split before, made anew from what its split kept.
uint32_t made_pieces(ros_session *session, ca_context *context, ro_memory *memory,
                     const std::vector<KeptPiece> &kept, ca_list **pieces)
{
    ca_list *list = calpcreate(context, static_cast<int32_t>(kept.size()), nullptr);
    if (!list)
        return caxercode(context);
    // Only kind and text are restored. entry stays null, since it belongs to one caller's property
    // list and rosglx has to set it for each new list.
    for (const KeptPiece &k : kept) {
        ros_lexical_piece *piece = new_piece(context, list, k.kind);
        if (!piece || !(piece->text = copy_text(context, k.text.c_str()))) {
            uint32_t rc = piece ? uint32_t(RO_ERR_NOMEM) : caxercode(context);
            rofrlx(session, context, memory, list);
            return rc;
        }
    }
    *pieces = list;
    return 0;
}

}  // namespace

extern "C" {

// Every failure leaves *pieces null, so the caller then has no list to release.
uint32_t rosplx(ros_session *session, ca_context *context, ro_memory *memory, const char *text,
                ca_list **pieces)
{
    *pieces = nullptr;
    if (std::vector<KeptPiece> split_before; kept_pieces(context, text, &split_before))
        return made_pieces(session, context, memory, split_before, pieces);
    bool kept = false;
    // kept, not stream, decides whether to scan: a kept scan that comes back null means its copy
    // failed, and that goes to the error exit instead of scanning again.
    ca_token_stream *stream = kept_scan(context, text, 0, &kept);
    if (!kept && (stream = cakpcreate(context, text, 0, 0, ymosk2nocomm, 0, 0)))
        keep_scan(context, text, 0, stream);
    if (!stream) {
        uint32_t code = caxercode(context);
        return code ? code : fail(context, RO_ERR_NOMEM);
    }
    uint32_t rc = 0;
    ca_list *list = nullptr;
    if (cakosgstate(context, stream) == 26) {
        char offset[10];
        int32_t at = cakonfind(context, stream, 0, 0);
        std::snprintf(offset, sizeof offset, "%u", at >= 0 ? cakongoffset(context, stream, at) : 0u);
        caxer1push(context, ROS_MSG_LEX_TOKENS, offset);
        rc = ROS_MSG_LEX_TOKENS;
    } else if (!(list = calpcreate(context, 0, nullptr))) {
        rc = caxercode(context);
    } else if ((rc = split(context, memory, stream, list)) != 0) {
        rofrlx(session, context, memory, list);
        list = nullptr;
    } else {
        // Reached only after a complete split, when each piece has a text, so no std::string is
        // built from null. A failed split keeps no pieces.
        std::vector<KeptPiece> split_now;
        for (int32_t i = 0; i < calpnitems(context, list); i++) {
            const auto *piece = reinterpret_cast<const ros_lexical_piece *>(calpitem(context, list, i));
            split_now.push_back({piece->kind, piece->text});
        }
        keep_pieces(context, text, std::move(split_now));
    }
    cakpdestroy(context, stream);
    *pieces = list;
    return rc;
}

uint32_t rosglx(ros_session *session, ca_context *context, ro_memory *memory, const char *text,
                ca_property_list *properties, ca_list **pieces)
{
    *pieces = nullptr;
    if (!text)
        return fail(context, RO_ERR_MISSING);
    ca_list *list = nullptr;
    if (uint32_t rc = rosplx(session, context, memory, text, &list))
        return rc;
    uint32_t rc = 0;
    int32_t count = calpnitems(context, list);
    for (int32_t i = 0; i < count && !rc; i++) {
        auto *piece = reinterpret_cast<ros_lexical_piece *>(calpitem(context, list, i));
        if (piece->kind != ROS_PIECE_REFERENCE)
            continue;
        char name[ROS_LEX_NAME_MAX + 1];
        size_t n = std::strlen(piece->text);
        // Lookup is by the upper-cased name, so &cols, &COLS and a quoted "Cols" all reach COLS.
        // The n + 1 bytes take the NUL along.
        esv_bytes_upper(name, piece->text, n + 1, context->langp, &context->global);
        if (!properties || !cauplsexists(context, properties, name)) {
            caxer1push(context, ROS_MSG_NO_BIND_VALUE, name);
            rc = ROS_MSG_NO_BIND_VALUE;
            break;
        }
        // roselx puts the value into the statement as text read straight from entry->value, hence
        // only the two character types pass and a value held in a segment is refused.
        auto *entry = reinterpret_cast<ros_column *>(cauplsget(context, properties, name));
        if (!entry)
            rc = fail(context, RO_ERR_MISSING);
        else if (entry->type != ROS_TYPE_CHAR && entry->type != ROS_TYPE_LONG) {
            caxer1push(context, ROS_MSG_LEX_TYPE, name);
            rc = ROS_MSG_LEX_TYPE;
        } else if (entry->in_segment)
            rc = fail(context, ROS_MSG_LEX_SEGMENT);
        else
            piece->entry = entry;
    }
    if (rc) {
        rofrlx(session, context, memory, list);
        return rc;
    }
    *pieces = list;
    return 0;
}

// Appends to *text, so the caller passes null to start a fresh statement. With "a, b" as the value
// of cols, the pieces shown at split give " select  a, b from t where x = :p ": append_part puts a
// blank before each part, besides the one ending a text piece. On an error *text keeps what was
// built so far and stays the caller's to release.
uint32_t roselx(ros_session *, ca_context *context, ro_memory *memory, ca_list *pieces, char **text)
{
    if (!pieces) {
        *text = nullptr;
        return 0;
    }
    int32_t count = calpnitems(context, pieces);
    for (int32_t i = 0; i < count; i++) {
        auto *piece = reinterpret_cast<ros_lexical_piece *>(calpitem(context, pieces, i));
        if (!piece)
            return fail(context, RO_ERR_MISSING);
        if (piece->kind == ROS_PIECE_TEXT) {
            if (uint32_t rc = append_part(context, memory, text, piece->text, std::strlen(piece->text)))
                return rc;
            continue;
        }
        // The value is read from the parameter's entry now, not remembered from an earlier
        // call: the entry's buffer may have been replaced when the value grew.
        const ros_column *entry = piece->entry;
        // A reference without an entry or value adds nothing, not even a blank, and keeps the
        // value_copy of an earlier call.
        if (!entry || !entry->value)
            continue;
        const char *value = static_cast<const char *>(entry->value);
        // The value may fill its buffer without a NUL, so value_length bounds the search: "a, b"
        // and a NUL in a 10-byte buffer give 4, ten bytes without a NUL give 10.
        size_t n = strnlen(value, entry->value_length);
        if (uint32_t rc = append_part(context, memory, text, value, n))
            return rc;
        // Copied before the old copy is released, so a failed allocation leaves the piece with its
        // earlier value_copy.
        char *copy = copy_text(context, value, static_cast<long>(n));
        if (!copy)
            return RO_ERR_NOMEM;
        release(context, memory, piece->value_copy);
        piece->value_copy = copy;
    }
    return 0;
}

uint32_t rofrlx(ros_session *, ca_context *context, ro_memory *memory, ca_list *pieces)
{
    if (!pieces)
        return 0;
    uint32_t rc = 0;
    int32_t count = calpnitems(context, pieces);
    for (int32_t i = 0; i < count; i++) {
        auto *piece = reinterpret_cast<ros_lexical_piece *>(calpitem(context, pieces, i));
        if (!piece) {
            rc = fail(context, RO_ERR_MISSING);
            continue;
        }
        // piece->entry is left alone, as it belongs to the property list.
        release(context, memory, piece->text);
        release(context, memory, piece->value_copy);
        release(context, memory, piece);
    }
    if (!rc)
        calpdestroy(context, pieces);
    return rc;
}

}  // extern "C"
