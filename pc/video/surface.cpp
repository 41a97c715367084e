// SPDX-License-Identifier: GPL-3.0-or-later
// The video side's seam for the console device: what it draws on.

#include "pc/internal.h"
#include "pc/video/vga.h"

namespace pc::detail {

VideoSurface video_surface() {
    using video::hw;
    VideoSurface s;
    if (!hw.mode) return s;
    if (hw.mode->model == video::model_text)
        s.kind = VideoSurface::Kind::text;
    else if (hw.mode->model == video::model_planar)
        s.kind = VideoSurface::Kind::planar;
    s.width = hw.mode->width;
    s.height = hw.mode->height;
    s.planes = hw.planes.data();
    s.plane_bytes = hw.plane_bytes;
    return s;
}

void video_drawn(uint32_t words) {
    video::hw.planes.wrote(0, words);
    video::mark_changed();
}

}  // namespace pc::detail
