// Movies that a card button names: the movie entry gives the caption and the video file, which
// is found by the card record's product and version, opened by the video library and played in
// the media widgets' video player, centred on the screen with the caption as its title. At most
// one movie is open; the player never closes itself, so its close request destroys it here.
#include "viewer_internal.h"

#include "mm_video.h"
#include "mm_widgets.h"

#include <cstring>

namespace lumbrisk {

namespace {

constexpr uint16_t kVideoReference = 0x0207, kVideoFile = 0x040A, kTitle = 0x0309;

int32_t movie_event(ut_context *, mmmw_event *event, void *data)
{
    if (event->code == MMMW_EV_DONE)
        close_movie(static_cast<viewer *>(data));
    return 0;
}

// The video file's path: with "Sound On" the name whose extension is replaced by "_" first,
// then the name without its extension.
int find_video(viewer *v, const std::string &name, char *path, size_t size)
{
    if (name.size() > 128)
        return 1;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return 1;
    if ((v->flags & VF_SOUND_ON) && find_media(v, (name.substr(0, dot) + "_").c_str(), 32, path, size) == 0)
        return 0;
    return find_media(v, name.substr(0, dot).c_str(), 32, path, size);
}

int open_movie(viewer *v, const char *path, const std::string &caption)
{
    ut_context *c = v->context;
    mmov_attributes r{};
    r.mask = MMOV_ATTR_STREAM;
    r.stream.kind = MMRP_FILE;
    r.stream.u.path = mm_toolkit_string{const_cast<char *>(path), int32_t(std::strlen(path)), 0};
    v->video = mmovoc(c, &r);
    mmvp_creation creation{};
    // A top-level window of its own, as the main window is, rather than one inside a frame.
    creation.common.mask = MMMW_CALLBACK | MMMW_KIND | MMMW_MODALITY;
    creation.common.kind = 7;
    creation.common.modality = 1;
    creation.common.callback = movie_event;
    creation.common.user_data = v;
    const mmvp_video_record video{MMVP_VIDEO, v->video};
    v->movie = v->video ? mmvpc(c, &creation, &video) : nullptr;
    mmmw_attributes size{};
    size.mask = MMMW_SIZE;
    if (!v->movie || mmmwg(c, v->movie, &size) != 0) {
        close_movie(v);
        return 1;
    }
    mmmw_attributes place{};
    place.mask = MMMW_POSITION | (caption.empty() ? 0u : uint32_t(MMMW_TITLE));
    place.x = int16_t((screen_width(c) - size.width) / 2);
    place.y = int16_t((screen_height(c) - size.height) / 2);
    place.title = ut_tkstring{const_cast<char *>(caption.c_str()), -1, 0};
    if (mmmws(c, v->movie, &place) != 0 || mmvpsh(c, v->movie) != 0) {
        close_movie(v);
        return 1;
    }
    return 0;
}

} // namespace

int play_movie(viewer *v, const char *entry)
{
    if (!(v->flags & VF_MOVIES))
        return 14;
    if (!v->file)
        return 1;
    cc_node *nodes = nullptr;
    if (int status = read_entry(sets_of(v), v->file, v->topics, entry, CC_KIND_MOVIE, &nodes, nullptr)) {
        free_nodes(nodes);
        return status == CC_NOT_FOUND ? CC_NOT_FOUND : 1;
    }
    std::string caption, file;
    if (nodes && nodes->tag == kTitle && nodes->next && nodes->next->tag == CC_TAG_TEXT && nodes->next->text)
        caption = nodes->next->text;
    for (const cc_node *n = nodes; n; n = n->next)
        if (n->tag == kVideoReference) {
            if (n->attributes && n->attributes->code == kVideoFile && n->attributes->string)
                file = n->attributes->string;
            break;
        }
    free_nodes(nodes);
    if (file.empty())
        return 1;
    if (v->movie)
        return 0;  // one movie at a time: the request while one is open is ignored
    char path[512];
    if (int status = find_video(v, file, path, sizeof path))
        return status;
    return open_movie(v, path, caption);
}

void close_movie(viewer *v)
{
    if (v->movie)
        mmvpd(v->context, v->movie);
    if (v->video)
        mmovod(v->context, v->video);
    v->movie = nullptr;
    v->video = nullptr;
}

} // namespace lumbrisk
