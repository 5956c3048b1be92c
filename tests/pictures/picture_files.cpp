/*
 * Turns an RgbImage into the bytes of a PNG, JPEG, WebP or PPM file held in memory, makes a
 * repeatable synthetic photograph to encode, and measures how far two pictures differ. EncodePng
 * is the longest path: it settles header, palette and transparency first, then PngRow packs the
 * pixels using the same palette map, and AppendPngData collects what libpng writes. The encoders
 * share no state between calls, and the caller owns the Bytes it gets back.
 */
#include "picture_files.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace tevpicturetest {
namespace {

// libpng hands the file over in pieces, so this appends; the io pointer is the Bytes that
// EncodePng registered with png_set_write_fn.
void AppendPngData(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

bool SameColour(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// One row of `image` in the variant's layout, samples scaled to its depth.
std::vector<std::uint8_t> PngRow(const RgbImage& image, int y, const PngVariant& v,
                                 const std::map<std::uint32_t, int>& palette) {
  // Samples stay at 8-bit scale, or as palette indexes, until the packing below.
  std::vector<int> samples;
  for (int x = 0; x < image.width; ++x) {
    const Rgb c = image.at(x, y);
    // Only the two alpha layouts use this; palette and RGB pictures carry transparency in the tRNS
    // chunk that EncodePng sets.
    const bool clear = v.withTransparent && SameColour(c, v.transparent);
    switch (v.colourType) {
      case PNG_COLOR_TYPE_PALETTE:
        // at() throws for a colour the map lacks, so the map must come from this same image.
        samples.push_back(palette.at((std::uint32_t(c.r) << 16) | (c.g << 8) | c.b));
        break;
      case PNG_COLOR_TYPE_GRAY:
        // Grey layouts read red alone, so the picture should already have equal channels.
        samples.push_back(c.r);
        break;
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        samples.insert(samples.end(), {c.r, clear ? 0 : 255});
        break;
      case PNG_COLOR_TYPE_RGB:
        samples.insert(samples.end(), {c.r, c.g, c.b});
        break;
      default:
        samples.insert(samples.end(), {c.r, c.g, c.b, clear ? 0 : 255});
        break;
    }
  }
  std::vector<std::uint8_t> row;
  if (v.bitDepth == 16) {
    // Writing the byte twice multiplies it by 257, which stretches 0..255 over 0..65535: 0x80
    // becomes 0x8080. With equal halves, byte order cannot matter.
    for (const int s : samples) row.insert(row.end(), {std::uint8_t(s), std::uint8_t(s)});
  } else if (v.bitDepth == 8) {
    row.assign(samples.begin(), samples.end());
  } else {
    // Fewer bits: palette indexes as they are, greys shifted down.
    const int perByte = 8 / v.bitDepth;
    // Rounds up to whole bytes: 10 samples of 1 bit need (10 + 7) / 8 = 2. The zero fill matters
    // because samples are ORed in.
    row.assign((samples.size() + perByte - 1) / perByte, 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const int s =
          v.colourType == PNG_COLOR_TYPE_PALETTE ? samples[i] : samples[i] >> (8 - v.bitDepth);
      // The leftmost pixel takes the highest bits. At depth 2, grey 200 becomes 200 >> 6 = 3, and
      // as the second pixel it is shifted by 8 - 2 * 2 = 4, giving 0x30. A palette index must fit
      // the depth or it would spill into its neighbour.
      row[i / perByte] |= std::uint8_t(s << (8 - v.bitDepth * (1 + int(i % perByte))));
    }
  }
  return row;
}

}  // namespace

Bytes EncodePng(const RgbImage& image, const PngVariant& v) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where it is turned into an exception once the
  // structs are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng could not write the test picture");
  }
  png_set_write_fn(png, &out, AppendPngData, nullptr);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), v.bitDepth,
               v.colourType, v.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::map<std::uint32_t, int> palette;
  std::vector<png_color> colours;
  std::vector<png_byte> alphas;
  if (v.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const Rgb c = image.at(x, y);
        const std::uint32_t key = (std::uint32_t(c.r) << 16) | (c.g << 8) | c.b;
        // emplace succeeds only for a colour's first appearance, so indexes follow scan order:
        // red, blue, red gives red 0 and blue 1. Colours and alphas grow together to keep one
        // alpha per entry.
        if (palette.emplace(key, int(colours.size())).second) {
          colours.push_back({c.r, c.g, c.b});
          alphas.push_back(v.withTransparent && SameColour(c, v.transparent) ? 0 : 255);
        }
      }
    }
    png_set_PLTE(png, info, colours.data(), int(colours.size()));
    if (v.withTransparent) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
  } else if (v.colourType == PNG_COLOR_TYPE_RGB && v.withTransparent) {
    // A 16-bit key must equal the samples as PngRow widens them, hence the same factor of 257;
    // otherwise no pixel would match it.
    const int scale = v.bitDepth == 16 ? 257 : 1;
    png_color_16 key{0, png_uint_16(v.transparent.r * scale), png_uint_16(v.transparent.g * scale),
                     png_uint_16(v.transparent.b * scale), 0};
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<png_bytep> pointers;
  for (int y = 0; y < image.height; ++y) rows.push_back(PngRow(image, y, v, palette));
  for (auto& row : rows) pointers.push_back(row.data());
  // Adam7 passes go over the picture repeatedly, so libpng gets pointers to complete rows, which
  // must stay alive until this returns.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodeJpeg(const RgbImage& image, int quality, int orientation, bool progressive) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The standard error manager ends the process on a fatal error, so failures here do not arrive
  // as exceptions.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one itself; pointer and size are final only after
  // jpeg_finish_compress, and the memory is released with free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(image.width);
  info.image_height = JDIMENSION(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; they also choose the
  // 4:2:0 sampling and would overwrite a quality set earlier.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  if (orientation != 0) {
    // "Exif\0\0", a little-endian TIFF header, one IFD with the orientation.
    const std::uint8_t exif[] = {'E', 'x',  'i',  'f', 0,
                                 0,   'I',  'I',  42,  0,
                                 8,   0,    0,    0,   1,
                                 0,   0x12, 0x01, 3,   0,
                                 1,   0,    0,    0,   std::uint8_t(orientation),
                                 0,   0,    0,    0,   0,
                                 0,   0};
    // Extra markers are accepted only between jpeg_start_compress and the first scanline.
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
  }
  while (info.next_scanline < info.image_height) {
    // libjpeg's row type is not const, though compression only reads the row. Writing it advances
    // next_scanline, which ends the loop.
    JSAMPROW row =
        const_cast<JSAMPROW>(image.pixels.data() + image.offset(0, int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

Bytes EncodeWebp(const RgbImage& image) {
  std::uint8_t* data = nullptr;
  const std::size_t size =
      WebPEncodeLosslessRGB(image.pixels.data(), image.width, image.height, image.width * 3, &data);
  if (size == 0) throw std::runtime_error("libwebp could not write the test picture");
  Bytes out(data, data + size);
  WebPFree(data);
  return out;
}

Bytes EncodePpm(const RgbImage& image) {
  const std::string header =
      "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), image.pixels.begin(), image.pixels.end());
  return out;
}

RgbImage PhotoLike(int width, int height) {
  RgbImage image(width, height);
  // A fixed seed makes the picture identical on each call, so quality thresholds measured on it
  // are repeatable.
  std::uint32_t seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // Uses the top byte, as the low bits of such a generator repeat quickly, and maps it to -8..8:
    // 200 % 17 - 8 = 5.
    return int(seed >> 24) % 17 - 8;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = double(x) / width;
      const double v = double(y) / height;
      double r = 60 + 150 * u, g = 90 + 100 * v, b = 170 - 120 * u * v;
      // A sharp-edged disc and a soft one.
      const double d1 = std::hypot(u - 0.3, (v - 0.4) * height / width);
      // Scaling v by height / width measures distance in picture widths, so the disc stays round:
      // at 1920 wide its radius is about 230 pixels.
      if (d1 < 0.12) r = 230, g = 180, b = 40;
      const double d2 = std::hypot(u - 0.72, (v - 0.6) * height / width);
      // Full strength up to 0.12 from the centre, nothing from 0.16 on, and half at 0.14.
      const double soft = std::clamp((0.16 - d2) / 0.04, 0.0, 1.0);
      r += (30 - r) * soft, g += (120 - g) * soft, b += (60 - b) * soft;
      // Texture: fine stripes in the lower third, like grass or fabric.
      if (v > 0.7) g += 25 * std::sin(x * 0.9 + y * 0.4);
      // One value for the three channels varies brightness rather than tint.
      const int n = noise();
      const auto clip = [](double c) { return std::uint8_t(std::clamp(c, 0.0, 255.0)); };
      image.set(x, y, {clip(r + n), clip(g + n), clip(b + n)});
    }
  }
  return image;
}

double Psnr(const RgbImage& a, const RgbImage& b) {
  // Differing sizes score 0, which fails any positive lower bound.
  if (a.width != b.width || a.height != b.height) return 0.0;
  double squares = 0.0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = double(a.pixels[i]) - double(b.pixels[i]);
    squares += d * d;
  }
  // Identical pictures would divide by zero, so they get a fixed high score.
  if (squares == 0.0) return 99.0;
  // The mean is over channel samples, not pixels. If each sample is off by 1, the result is about
  // 48.1 dB.
  return 10.0 * std::log10(255.0 * 255.0 * double(a.pixels.size()) / squares);
}

}  // namespace tevpicturetest
