// The simulated wave devices: their description and per-device volume, kept for the process.
// Sound runs on the toolkit's one event thread, so the state needs no lock.
#include "wave.h"

#include <cstring>

namespace {

wv_sim_config default_config()
{
    wv_sim_config c{};
    c.output_count = 1;
    std::strcpy(c.outputs[0].name, "Simulated Wave Out");
    c.outputs[0].formats = WV_ALL_FORMATS;
    c.input_count = 1;
    std::strcpy(c.inputs[0].name, "Simulated Wave In");
    c.inputs[0].formats = WV_ALL_FORMATS;
    return c;
}

wv_sim_config g_config = default_config();
uint32_t g_volume[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

} // namespace

extern "C" uint32_t wvoutcount(void)
{
    return g_config.output_count;
}

extern "C" uint32_t wvincount(void)
{
    return g_config.input_count;
}

extern "C" int wvoutcaps(uint32_t device, wv_caps *caps)
{
    if (device >= g_config.output_count || !caps)
        return WV_BAD_DEVICE;
    *caps = g_config.outputs[device];
    return WV_OK;
}

extern "C" int wvincaps(uint32_t device, wv_caps *caps)
{
    if (device >= g_config.input_count || !caps)
        return WV_BAD_DEVICE;
    *caps = g_config.inputs[device];
    return WV_OK;
}

extern "C" int wvoutgetvol(uint32_t device, uint32_t *volume)
{
    if (device >= g_config.output_count || !volume)
        return WV_BAD_DEVICE;
    *volume = g_volume[device];
    return WV_OK;
}

extern "C" int wvoutsetvol(uint32_t device, uint32_t volume)
{
    if (device >= g_config.output_count)
        return WV_BAD_DEVICE;
    g_volume[device] = volume;
    return WV_OK;
}

extern "C" void wvsimset(const wv_sim_config *config)
{
    g_config = config ? *config : default_config();
    if (g_config.output_count > 4)
        g_config.output_count = 4;
    if (g_config.input_count > 4)
        g_config.input_count = 4;
    for (uint32_t &v : g_volume)
        v = 0xFFFFFFFFu;
}
