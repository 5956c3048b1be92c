// An animated WebP's frames as they are seen, through libwebp's demux
// library: each frame composed on the canvas as its blending and disposal
// say, with its own duration, decoded once.
#pragma once

#include "pictures/gif_frames.h"
#include "pictures/picture_decoders.h"

namespace tevcli {

// Throws ToolError naming the picture when it is damaged, truncated before
// its first frame, or its frames together hold more pixels than one
// animation may (picture_limits.h).
GifFrames DecodeWebpFrames(const Picture& picture);

}  // namespace tevcli
