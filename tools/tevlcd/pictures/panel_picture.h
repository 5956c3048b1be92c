// A picture file made into what the panel shows: decoded at the smallest
// size that serves the panel, scaled in linear light, turned the right way up
// and turned as asked, centred on the background.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "pictures/image_fit.h"
#include "pictures/picture_decoders.h"
#include "pictures/rgb_image.h"

namespace tevcli {

// The file at `path` with its header read and accepted. Throws ToolError with
// a plain message when it is missing, a folder, empty, not a picture, or
// larger than the limits allow.
Picture OpenPicture(const std::string& path);
// The same for a picture in memory; `name` is what messages call it.
Picture PictureFromMemory(const std::uint8_t* data, std::size_t size, const std::string& name);

// The panel's `width` x `height` picture of `picture`. Throws ToolError when
// it turns out damaged or truncated.
RgbImage PanelPicture(const Picture& picture, int width, int height, const Framing& framing);

// The same for `imageWidth` x `imageHeight` pixels of red, green, blue and
// alpha (an animation's frame), of the given orientation.
RgbImage PanelPictureOfRgba(const std::uint8_t* rgba, int imageWidth, int imageHeight, int width,
                            int height, const Framing& framing);

// The same for `imageWidth` x `imageHeight` pixels of red, green and blue
// (a raw frame).
RgbImage PanelPictureOfRgb(const std::uint8_t* rgb, int imageWidth, int imageHeight, int width,
                           int height, const Framing& framing);

// The size `header`'s picture is seen at, the right way up: width, height.
std::pair<int, int> SeenSize(const PictureHeader& header);

// `picture` stretched to `width` x `height`, the right way up, over black:
// decoded and scaled to that size at once, never held at its own.
RgbImage PictureStretchedTo(const Picture& picture, int width, int height);

// The picture at `path` at its own size, the right way up, over black.
RgbImage PictureAtItsSize(const std::string& path);

}  // namespace tevcli
