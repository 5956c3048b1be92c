#include "pictures/panel_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "pictures/gif_frames.h"
#include "pictures/resampler.h"
#include "pictures/row_pipe.h"

namespace tevcli {
namespace {

// Rows of RGBA laid over the background, as sRGB values the way viewers do.
void BlendRow(const std::uint8_t* rgba, int width, Rgb background, std::uint8_t* rgb) {
  for (int x = 0; x < width; ++x, rgba += 4, rgb += 3) {
    const int alpha = rgba[3];
    const int rest = 255 - alpha;
    rgb[0] = std::uint8_t((rgba[0] * alpha + background.r * rest + 127) / 255);
    rgb[1] = std::uint8_t((rgba[1] * alpha + background.g * rest + 127) / 255);
    rgb[2] = std::uint8_t((rgba[2] * alpha + background.b * rest + 127) / 255);
  }
}

// Pictures at least this large are scaled on a second thread while they are
// decoded (a 1080p JPEG decoded at a quarter of its size is 130,000);
// below it, starting a thread costs more than it saves.
constexpr std::uint64_t kPipedPixels = 100000;

// Takes the decoded rows straight into the resampler. The plan's output size
// was fixed from the full-size picture, so a JPEG decoded scaled comes out at
// exactly the size its full decode would.
class FittingSink : public RowSink {
 public:
  FittingSink(int outWidth, int outHeight, int targetWidth, int targetHeight, FitMode mode,
              Rgb background)
      : outWidth_(outWidth),
        outHeight_(outHeight),
        targetWidth_(targetWidth),
        targetHeight_(targetHeight),
        mode_(mode),
        background_(background) {}

  void start(int width, int height) override {
    width_ = width;
    const FitPlan plan = PlanFit(width, height, targetWidth_, targetHeight_, mode_);
    resampler_.emplace(plan.region, outWidth_, outHeight_);
    rgb_.resize(std::size_t(width) * 3);
    const bool scaled = plan.region.width != outWidth_ || plan.region.height != outHeight_;
    if (scaled && std::uint64_t(width) * std::uint64_t(height) >= kPipedPixels) {
      pipe_.emplace(rgb_.size(), [this](const std::uint8_t* rgb) { resampler_->push(rgb); });
    }
  }

  void row(const std::uint8_t* pixels, int channels) override {
    if (pipe_) {
      std::uint8_t* to = pipe_->nextRow();
      if (channels == 4) {
        BlendRow(pixels, width_, background_, to);
      } else {
        std::memcpy(to, pixels, rgb_.size());
      }
      pipe_->commit();
      return;
    }
    if (channels == 4) {
      BlendRow(pixels, width_, background_, rgb_.data());
      pixels = rgb_.data();
    }
    resampler_->push(pixels);
  }

  RgbImage finish() {
    if (pipe_) pipe_->finish();
    return resampler_->finish();
  }

 private:
  int outWidth_;
  int outHeight_;
  int targetWidth_;
  int targetHeight_;
  FitMode mode_;
  Rgb background_;
  int width_ = 0;
  std::optional<Resampler> resampler_;
  std::vector<std::uint8_t> rgb_;
  std::optional<RowPipe> pipe_;  // after the resampler: its thread uses it
};

// The panel's size in the picture's stored orientation.
std::pair<int, int> TargetInStoredOrientation(int width, int height, Turn turn) {
  return turn.swapsAxes() ? std::pair{height, width} : std::pair{width, height};
}

// The smallest of libjpeg's scales n/8 at which the shown part still has at
// least as many pixels as it is scaled to.
int JpegEighths(const FitPlan& plan) {
  for (int n = 1; n < 8; ++n) {
    if (std::ceil(plan.region.width * n / 8.0) >= plan.width &&
        std::ceil(plan.region.height * n / 8.0) >= plan.height) {
      return n;
    }
  }
  return 8;
}

Picture Accepted(FileBytes bytes, const std::string& name) {
  PictureHeader header = ReadPictureHeader(bytes.data(), bytes.size(), name);
  return Picture{name, std::move(bytes), header};
}

}  // namespace

Picture OpenPicture(const std::string& path) { return Accepted(FileBytes(path), path); }

Picture PictureFromMemory(const std::uint8_t* data, std::size_t size, const std::string& name) {
  return Accepted(FileBytes(data, size), name);
}

RgbImage PanelPicture(const Picture& picture, int width, int height, const Framing& framing) {
  const Turn turn{picture.header.orientation, framing.rotate};
  const auto [targetWidth, targetHeight] = TargetInStoredOrientation(width, height, turn);
  const FitPlan plan =
      PlanFit(picture.header.width, picture.header.height, targetWidth, targetHeight, framing.fit);
  FittingSink sink(plan.width, plan.height, targetWidth, targetHeight, framing.fit,
                   framing.background);
  switch (picture.header.format) {
    case PictureFormat::Jpeg:
      DecodeJpeg(picture, JpegEighths(plan), sink);
      break;
    case PictureFormat::Png:
      DecodePng(picture, sink);
      break;
    case PictureFormat::Webp:
      DecodeWebp(picture, sink);
      break;
    case PictureFormat::Gif: {
      const GifFrames frames = DecodeGifFrames(picture);
      return PanelPictureOfRgba(frames.frame(0), frames.width, frames.height, width, height,
                                framing);
    }
    case PictureFormat::Other:
      DecodeWhole(picture, sink);
      break;
  }
  return OnBackground(ApplyTurn(sink.finish(), turn), width, height, framing.background);
}

namespace {

// Rows of `channels` bytes a pixel (RGB or RGBA), fitted and turned as `framing` says.
RgbImage PanelPictureOfRows(const std::uint8_t* pixels, int channels, int imageWidth,
                            int imageHeight, int width, int height, const Framing& framing) {
  const Turn turn{1, framing.rotate};
  const auto [targetWidth, targetHeight] = TargetInStoredOrientation(width, height, turn);
  const FitPlan plan = PlanFit(imageWidth, imageHeight, targetWidth, targetHeight, framing.fit);
  FittingSink sink(plan.width, plan.height, targetWidth, targetHeight, framing.fit,
                   framing.background);
  sink.start(imageWidth, imageHeight);
  const std::size_t stride = std::size_t(imageWidth) * channels;
  for (int y = 0; y < imageHeight; ++y) sink.row(pixels + std::size_t(y) * stride, channels);
  return OnBackground(ApplyTurn(sink.finish(), turn), width, height, framing.background);
}

}  // namespace

RgbImage PanelPictureOfRgba(const std::uint8_t* rgba, int imageWidth, int imageHeight, int width,
                            int height, const Framing& framing) {
  return PanelPictureOfRows(rgba, 4, imageWidth, imageHeight, width, height, framing);
}

RgbImage PanelPictureOfRgb(const std::uint8_t* rgb, int imageWidth, int imageHeight, int width,
                           int height, const Framing& framing) {
  return PanelPictureOfRows(rgb, 3, imageWidth, imageHeight, width, height, framing);
}

std::pair<int, int> SeenSize(const PictureHeader& header) {
  const bool turned = Turn{header.orientation, 0}.swapsAxes();
  return turned ? std::pair{header.height, header.width} : std::pair{header.width, header.height};
}

RgbImage PictureStretchedTo(const Picture& picture, int width, int height) {
  return PanelPicture(picture, width, height, Framing{FitMode::Stretch, 0, Rgb{}});
}

RgbImage PictureAtItsSize(const std::string& path) {
  const Picture source = OpenPicture(path);
  const auto [width, height] = SeenSize(source.header);
  return PictureStretchedTo(source, width, height);
}

}  // namespace tevcli
