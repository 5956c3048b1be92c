#include "pictures/picture_header.h"

#include <stb_image.h>
#include <webp/decode.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "floor/tool_error.h"
#include "pictures/picture_limits.h"

namespace tevcli {
namespace {

// Bounds-checked big- and little-endian reads over the file's bytes.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;

  bool has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
  unsigned u8(std::size_t at) const { return data[at]; }
  unsigned be16(std::size_t at) const { return (unsigned(data[at]) << 8) | data[at + 1]; }
  unsigned le16(std::size_t at) const { return data[at] | (unsigned(data[at + 1]) << 8); }
  std::uint32_t be32(std::size_t at) const {
    return (std::uint32_t(be16(at)) << 16) | be16(at + 2);
  }
};

[[noreturn]] void Truncated(const std::string& name) {
  throw ToolError("'" + name + "' is truncated");
}

std::string Megapixels(std::uint64_t pixels) {
  return std::to_string(pixels / 1'000'000) + " megapixels";
}

// The orientation tag of an EXIF block ("Exif\0\0" and a TIFF structure); 1
// when it has none or it is malformed.
int ExifOrientation(const Bytes& exif) {
  if (!exif.has(0, 14) || std::memcmp(exif.data, "Exif\0\0", 6) != 0) return 1;
  const Bytes tiff{exif.data + 6, exif.size - 6};
  const bool little = tiff.data[0] == 'I' && tiff.data[1] == 'I';
  if (!little && !(tiff.data[0] == 'M' && tiff.data[1] == 'M')) return 1;
  auto u16 = [&](std::size_t at) { return little ? tiff.le16(at) : tiff.be16(at); };
  auto u32 = [&](std::size_t at) {
    return little ? (std::uint32_t(tiff.le16(at + 2)) << 16) | tiff.le16(at) : tiff.be32(at);
  };
  const std::uint32_t ifd = u32(4);
  if (!tiff.has(ifd, 2)) return 1;
  const unsigned entries = u16(ifd);
  for (unsigned i = 0; i < entries; ++i) {
    const std::size_t entry = ifd + 2 + std::size_t(i) * 12;
    if (!tiff.has(entry, 12)) return 1;
    if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
      const unsigned value = u16(entry + 8);
      return value >= 1 && value <= 8 ? int(value) : 1;
    }
  }
  return 1;
}

bool IsStartOfFrame(unsigned marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the markers up to the frame header, taking the orientation from an
// EXIF block on the way.
void ReadJpegHeader(const Bytes& in, PictureHeader& header, const std::string& name) {
  std::size_t at = 2;
  for (;;) {
    while (in.has(at, 1) && in.u8(at) != 0xFF)
      ++at;  // bytes between markers are skipped, as decoders do
    while (in.has(at, 1) && in.u8(at) == 0xFF) ++at;
    if (!in.has(at, 1)) Truncated(name);
    const unsigned marker = in.u8(at++);
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) {
      throw ToolError("'" + name + "' is damaged: a JPEG without a frame header");
    }
    if (!in.has(at, 2)) Truncated(name);
    const unsigned length = in.be16(at);
    if (length < 2) throw ToolError("'" + name + "' is damaged");
    if (!in.has(at, length)) Truncated(name);
    if (marker == 0xE1 && header.orientation == 1) {
      header.orientation = ExifOrientation(Bytes{in.data + at + 2, length - 2u});
    }
    if (IsStartOfFrame(marker)) {
      if (length < 7) throw ToolError("'" + name + "' is damaged");
      header.height = int(in.be16(at + 3));
      header.width = int(in.be16(at + 5));
      // Baseline (C0, C1) decodes a few rows at a time; the others keep
      // every coefficient.
      header.needsWholePicture = marker != 0xC0 && marker != 0xC1;
      return;
    }
    at += length;
  }
}

void ReadPngHeader(const Bytes& in, PictureHeader& header, const std::string& name) {
  if (!in.has(8, 25)) Truncated(name);
  if (std::memcmp(in.data + 12, "IHDR", 4) != 0) {
    throw ToolError("'" + name + "' is damaged: a PNG that does not begin with its header");
  }
  const std::uint32_t width = in.be32(16);
  const std::uint32_t height = in.be32(20);
  if (width > std::uint32_t(std::numeric_limits<int>::max()) ||
      height > std::uint32_t(std::numeric_limits<int>::max())) {
    throw ToolError("'" + name + "' is damaged: it claims " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels");
  }
  header.width = int(width);
  header.height = int(height);
  header.needsWholePicture = in.u8(28) != 0;  // Adam7 interlacing
}

void CheckLimits(const PictureHeader& header, const std::string& name);

// Skips a run of GIF sub-blocks; false when the file ends inside it.
bool SkipSubBlocks(const Bytes& in, std::size_t& at) {
  for (;;) {
    if (!in.has(at, 1)) return false;
    const unsigned length = in.u8(at++);
    if (length == 0) return true;
    if (!in.has(at, length)) return false;
    at += length;
  }
}

// Counts the frames by the blocks' lengths alone, and notes where the last
// complete one ends, so that a truncated animation can play what it holds.
void ReadGifHeader(const Bytes& in, PictureHeader& header, const std::string& name) {
  if (!in.has(0, 13)) Truncated(name);
  header.width = int(in.le16(6));
  header.height = int(in.le16(8));
  // A screen too large is refused whatever follows it.
  CheckLimits(header, name);
  std::size_t at = 13;
  if (in.u8(10) & 0x80) at += 3u << ((in.u8(10) & 7) + 1);
  header.frames = 0;
  header.completeBytes = at;
  header.truncated = true;
  bool damaged = false;
  while (in.has(at, 1)) {
    const unsigned block = in.u8(at++);
    if (block == 0x3B) {
      header.truncated = false;
      break;
    }
    if (block == 0x21) {
      if (!in.has(at, 1)) break;
      ++at;
      if (!SkipSubBlocks(in, at)) break;
    } else if (block == 0x2C) {
      if (!in.has(at, 9)) break;
      const std::uint64_t area = std::uint64_t(in.le16(at + 4)) * in.le16(at + 6);
      const unsigned packed = in.u8(at + 8);
      at += 9;
      if (packed & 0x80) at += 3u << ((packed & 7) + 1);
      if (!in.has(at, 1)) break;
      ++at;  // the LZW code size
      if (!SkipSubBlocks(in, at)) break;
      ++header.frames;
      header.framePixels += area;
      header.completeBytes = at;
    } else {
      // Not a block a GIF has: what follows cannot be trusted.
      damaged = true;
      break;
    }
  }
  if (header.frames == 0) {
    if (header.truncated && !damaged) Truncated(name);
    throw ToolError("'" + name + "' is damaged: a GIF without a frame");
  }
}

void ReadWebpHeader(const Bytes& in, PictureHeader& header, const std::string& name) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(in.data, in.size, &features);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) Truncated(name);
  if (status != VP8_STATUS_OK) throw ToolError("'" + name + "' is damaged");
  header.width = features.width;
  header.height = features.height;
  header.animatedWebp = features.has_animation != 0;
}

void CheckLimits(const PictureHeader& header, const std::string& name) {
  if (header.width <= 0 || header.height <= 0) {
    throw ToolError("'" + name + "' is damaged: it claims " + std::to_string(header.width) + " x " +
                    std::to_string(header.height) + " pixels");
  }
  const std::uint64_t pixels = std::uint64_t(header.width) * std::uint64_t(header.height);
  // WebP, an interlaced PNG and the formats stb reads are decoded whole.
  const bool whole = header.format == PictureFormat::Other ||
                     header.format == PictureFormat::Webp ||
                     (header.format == PictureFormat::Png && header.needsWholePicture);
  const std::uint64_t limit = whole ? kMaxWholeDecodePixels : kMaxPicturePixels;
  const std::string size = std::to_string(header.width) + " x " + std::to_string(header.height);
  if (pixels > limit) {
    throw ToolError("'" + name + "' is " + size + " pixels, more than the " + Megapixels(limit) +
                    " tevlcd takes in one picture");
  }
  if (header.width > kMaxPictureSide || header.height > kMaxPictureSide) {
    throw ToolError("'" + name + "' is " + size + " pixels, wider or taller than the " +
                    std::to_string(kMaxPictureSide) + " pixels tevlcd takes");
  }
  // Each frame is kept as large as the canvas, and its own pixels are held
  // while it is decoded.
  // A GIF's frames are all composed on canvases of its size and kept, one
  // frame alone too.
  if (header.format == PictureFormat::Gif && header.frames <= 1 && pixels > kMaxAnimationPixels) {
    throw ToolError("'" + name + "' is " + size + " pixels, more than the " +
                    Megapixels(kMaxAnimationPixels) + " tevlcd takes in a GIF");
  }
  if (header.frames > 1 && pixels * std::uint64_t(header.frames) > kMaxAnimationPixels) {
    throw ToolError("'" + name + "' has " + std::to_string(header.frames) + " frames of " + size +
                    " pixels, more than the " + Megapixels(kMaxAnimationPixels) +
                    " tevlcd takes in one animation");
  }
  if (header.framePixels > kMaxAnimationPixels) {
    throw ToolError("'" + name + "' has frames that claim " + Megapixels(header.framePixels) +
                    " between them, more than the " + Megapixels(kMaxAnimationPixels) +
                    " tevlcd takes in one animation");
  }
}

// The bytes a file must have for the pixels its header claims, for the
// layouts whose size is fixed by it: an uncompressed BMP, a binary PNM; 0
// for others.
std::uint64_t UncompressedBytes(const Bytes& in) {
  const auto le32 = [&in](std::size_t at) {
    return std::uint32_t(in.le16(at)) | (std::uint32_t(in.le16(at + 2)) << 16);
  };
  if (in.has(0, 34) && in.u8(0) == 'B' && in.u8(1) == 'M' && le32(14) >= 40) {
    const std::uint32_t compression = le32(30);
    if (compression != 0 && compression != 3) return 0;  // run-length or embedded
    const std::uint64_t width = std::uint64_t(std::abs(std::int64_t(std::int32_t(le32(18)))));
    const std::uint64_t height = std::uint64_t(std::abs(std::int64_t(std::int32_t(le32(22)))));
    const std::uint64_t rowBytes = (width * in.le16(28) + 31) / 32 * 4;
    return le32(10) + rowBytes * height;
  }
  if (in.has(0, 3) && in.u8(0) == 'P' && (in.u8(1) == '5' || in.u8(1) == '6')) {
    // "P6", then width, height and the largest value, each after white space
    // and comments, then one white-space byte before the pixels.
    std::size_t at = 2;
    std::uint64_t numbers[3] = {};
    for (std::uint64_t& number : numbers) {
      for (;;) {
        while (in.has(at, 1) && std::isspace(in.u8(at))) ++at;
        if (!in.has(at, 1) || in.u8(at) != '#') break;
        while (in.has(at, 1) && in.u8(at) != '\n') ++at;
      }
      if (!in.has(at, 1) || !std::isdigit(in.u8(at))) return 0;  // stb will say
      while (in.has(at, 1) && std::isdigit(in.u8(at)) && number < (1u << 30)) {
        number = number * 10 + (in.u8(at++) - '0');
      }
    }
    const std::uint64_t channels = in.u8(1) == '6' ? 3 : 1;
    const std::uint64_t sampleBytes = numbers[2] > 255 ? 2 : 1;
    return at + 1 + numbers[0] * numbers[1] * channels * sampleBytes;
  }
  return 0;
}

}  // namespace

std::uint64_t WorkingBytes(const PictureHeader& header) {
  const std::uint64_t pixels = std::uint64_t(header.width) * std::uint64_t(header.height);
  const std::uint64_t rows = std::uint64_t(header.width) * 3 * 96;  // decoder rows and the pipe
  switch (header.format) {
    case PictureFormat::Jpeg:
      return header.needsWholePicture ? pixels * 3 + rows : rows;  // 2 bytes a coefficient, 4:2:0
    case PictureFormat::Png:
      return header.needsWholePicture ? pixels * 4 + rows : rows;
    case PictureFormat::Gif:
      return 0;  // decoded when the animation is opened
    case PictureFormat::Webp:
    case PictureFormat::Other:
      return pixels * 8;  // the picture and the decoder's own copy
  }
  return pixels * 8;
}

std::string NotAPicture(const std::string& name) {
  return "'" + name +
         "' is not a picture tevlcd can read (PNG, JPEG, WebP, GIF, BMP, TGA, PSD, HDR, PIC or "
         "PNM)";
}

PictureHeader ReadPictureHeader(const std::uint8_t* data, std::size_t size,
                                const std::string& name) {
  if (size == 0) throw ToolError("'" + name + "' is empty");
  const Bytes in{data, size};
  PictureHeader header;
  if (in.has(0, 8) && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) {
    header.format = PictureFormat::Png;
    ReadPngHeader(in, header, name);
  } else if (in.has(0, 3) && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    header.format = PictureFormat::Jpeg;
    ReadJpegHeader(in, header, name);
  } else if (in.has(0, 6) &&
             (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
    header.format = PictureFormat::Gif;
    ReadGifHeader(in, header, name);
  } else if (in.has(0, 12) && std::memcmp(data, "RIFF", 4) == 0 &&
             std::memcmp(data + 8, "WEBP", 4) == 0) {
    header.format = PictureFormat::Webp;
    ReadWebpHeader(in, header, name);
  } else {
    if (size > std::size_t(std::numeric_limits<int>::max())) throw ToolError(NotAPicture(name));
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_memory(data, int(size), &width, &height, &channels)) {
      throw ToolError(NotAPicture(name));
    }
    header.width = width;
    header.height = height;
    CheckLimits(header, name);
    // stb fills what a short file lacks with black, after allocating and
    // scaling it all: a BMP or PNM too short for what it claims is refused
    // here, from its size.
    if (std::uint64_t needed = UncompressedBytes(in); needed > size) Truncated(name);
    return header;
  }
  CheckLimits(header, name);
  return header;
}

}  // namespace tevcli
