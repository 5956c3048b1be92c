/*
 * Saves the last frame of each simulated panel as a PNG, once at the end of a run or after each
 * frame shown. A frame is matched to its panel's capability by index, decoded by that pixel format
 * and size, encoded by stb and written through a file descriptor. A frame that cannot be decoded
 * is reported on the output stream and skipped, while a failure to write the file throws
 * ToolError.
 */
#include "simulation/panel_pictures.h"

#include <fcntl.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "floor/panel_name.h"
#include "floor/tool_error.h"
#include "panel/pixel_format.h"

namespace tevcli {
namespace {

const PanelCapability* CapabilityOf(const std::vector<PanelCapability>& capabilities, int index) {
  for (const PanelCapability& c : capabilities) {
    if (c.index == index) return &c;
  }
  return nullptr;
}

// Where stb's encoder puts the PNG's bytes: a file, the first error kept.
struct PngSink {
  int fd;
  int error = 0;
};

void WriteToSink(void* context, void* data, int size) {
  auto* sink = static_cast<PngSink*>(context);
  const auto* bytes = static_cast<const char*>(data);
  // Once an error is kept, later calls from the encoder write nothing. write may take only part of
  // the data, so the loop goes on from where it stopped.
  while (size > 0 && sink->error == 0) {
    const ssize_t wrote = write(sink->fd, bytes, std::size_t(size));
    if (wrote < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and could repeat for ever, so it counts as an I/O error.
    if (wrote <= 0) {
      sink->error = wrote < 0 ? errno : EIO;
      break;
    }
    bytes += wrote;
    size -= int(wrote);
  }
}

// Written beside `path` under a name of this process's, then renamed over
// it: a reader of `path` sees the old picture or the new one, never part of one.
void WritePngAtomically(const std::string& path, const RgbImage& image) {
  // The temporary file is in the same directory because rename cannot move a file to another file
  // system. The process id keeps two runs writing the same picture apart.
  const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw ToolError("cannot write '" + path + "': " + std::strerror(errno));
  PngSink sink{fd};
  const bool encoded = stbi_write_png_to_func(WriteToSink, &sink, image.width, image.height, 3,
                                              image.pixels.data(), image.width * 3) != 0;
  // Closing can be the first place a write error shows, so it is checked before the rename puts
  // the file in place.
  const bool closed = close(fd) == 0;
  if (sink.error == 0 && !closed) sink.error = errno;
  if (!encoded || sink.error != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
    // Without a sink error, a successful encoding means that rename failed and errno is its own.
    // An encoder that failed by itself sets no errno, so it is reported as out of memory.
    const int error = sink.error != 0 ? sink.error : (encoded ? errno : ENOMEM);
    unlink(temporary.c_str());
    throw ToolError("cannot write '" + path + "': " + std::strerror(error));
  }
}

// Writes panel `index`'s picture; false, with why on `out`, when its frame cannot be shown.
bool WritePanelPicture(int index, const std::vector<std::uint8_t>& frame,
                       const std::vector<PanelCapability>& capabilities,
                       const std::string& directory, std::ostream& out, std::string& path,
                       RgbImage& shown) {
  const std::string panel = PanelName(index) + ": ";
  const PanelCapability* capability = CapabilityOf(capabilities, index);
  const auto format = capability ? ParsePixelFormat(capability->format) : std::nullopt;
  if (!format) {
    out << panel << "its pixel format is not known, so its frame cannot be shown\n";
    return false;
  }
  const std::size_t expected = FrameSize(*format, capability->width, capability->height);
  auto image = DecodeFrame(frame, *format, capability->width, capability->height);
  if (!image) {
    out << panel << "the last frame has " << frame.size() << " bytes, not " << expected << " ("
        << capability->width << " x " << capability->height << " " << capability->format
        << "); no picture written\n";
    return false;
  }
  // An error here is not reported at this point: if the directory is missing afterwards, opening
  // the temporary file fails and throws.
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  path = (std::filesystem::path(directory) / ("panel-" + std::to_string(index) + ".png")).string();
  WritePngAtomically(path, *image);
  shown = std::move(*image);
  return true;
}

}  // namespace

void WritePanelPictures(const std::vector<const std::vector<std::uint8_t>*>& frames,
                        const std::vector<PanelCapability>& capabilities,
                        const std::string& directory, std::ostream& out) {
  for (int index = 0; index < static_cast<int>(frames.size()); ++index) {
    // A null entry is a panel that received no frame.
    if (frames[index] == nullptr) continue;
    std::string path;
    RgbImage image;
    if (WritePanelPicture(index, *frames[index], capabilities, directory, out, path, image)) {
      out << PanelName(index) << ": displays " << path << " (" << image.width << " x "
          << image.height << ")\n";
    }
  }
}

std::function<void(std::uint64_t)> AfterEachFrameShown(
    SimulatedSession* session, const std::vector<PanelCapability>& capabilities,
    const std::string& directory, std::ostream& out) {
  // Without a session the function returned is empty, and calling an empty std::function throws,
  // so the caller has to test it first.
  if (session == nullptr) return {};
  // The session, the capabilities and the stream are held by pointer or reference and must outlive
  // the returned function; the directory is copied.
  return [session, &capabilities, directory, &out](std::uint64_t) {
    session->foldRecords();
    const std::vector<const std::vector<std::uint8_t>*> frames = session->lastFrames();
    for (int index = 0; index < int(frames.size()); ++index) {
      // Panels without a new frame are skipped, so their picture is not encoded and written again.
      // Unlike WritePanelPictures, this prints no line for a picture that was written.
      if (frames[index] == nullptr || !session->newFrames()[index]) continue;
      std::string path;
      RgbImage image;
      WritePanelPicture(index, *frames[index], capabilities, directory, out, path, image);
    }
  };
}

}  // namespace tevcli
