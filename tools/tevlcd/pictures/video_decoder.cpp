#include "pictures/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "floor/tool_error.h"
#include "pictures/picture_limits.h"
#include "pictures/video_log.h"

namespace tevcli {
namespace {

// What one call into the demuxer may take before it is given up: a regular
// file never needs it, a hostile one that loops inside a demuxer does.
constexpr std::int64_t kReadLimitMicros = 10'000'000;
constexpr int kIoBufferBytes = 64 * 1024;
// Decoder threads: each one in flight holds a frame of its own, so more
// would buy little speed for a panel's frames and cost memory. The frames of
// all the threads together hold at most about this many pixels.
constexpr int kMaxDecoderThreads = 4;
constexpr std::uint64_t kThreadedPixels = 8'400'000;
// The most FFmpeg's libraries may allocate at once: a few hostile bytes in a
// container's header can otherwise ask for gigabytes. The largest frame
// taken, 16 megapixels at 16 bits in three planes, needs a third of it.
constexpr std::size_t kMaxFfmpegAllocation = 128u << 20;
// Containers that are lists of other files or addresses.
const char* const kListingContainers[] = {"hls", "concat", "dash", "imf", "ffmetadata"};

std::int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

int Degrees(double degrees) {
  const int quarter = static_cast<int>(std::lround(degrees / 90.0));
  return ((quarter % 4) + 4) % 4 * 90;
}

}  // namespace

// Where the bytes come from (a file descriptor or memory) and FFmpeg's
// contexts over them, each released in the destructor.
struct VideoDecoder::Parts {
  int fd = -1;
  const std::uint8_t* memory = nullptr;
  std::size_t memorySize = 0;
  std::size_t memoryAt = 0;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;     // to the shown size, in the decoder's format when it is YUV
  SwsContext* converter = nullptr;  // that size's YUV to RGB
  std::uint8_t* middle[4] = {};     // the scaled YUV picture
  int middleStride[4] = {};
  int middleWidth = 0;
  int middleHeight = 0;
  AVPixelFormat middleFormat = AV_PIX_FMT_NONE;
  std::vector<std::uint8_t> scaled;  // libswscale's RGB output, with aligned rows
  int stream = -1;
  AVRational timeBase{1, 1};
  std::int64_t streamStart = 0;  // in timeBase

  ~Parts() {
    sws_freeContext(scaler);
    sws_freeContext(converter);
    av_freep(&middle[0]);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
    if (fd >= 0) close(fd);
  }

  static int Read(void* opaque, std::uint8_t* to, int size) {
    Parts& parts = *static_cast<Parts*>(opaque);
    if (parts.fd < 0) {
      const std::size_t left = parts.memorySize - parts.memoryAt;
      const std::size_t n = std::min<std::size_t>(left, std::size_t(size));
      if (n == 0) return AVERROR_EOF;
      std::memcpy(to, parts.memory + parts.memoryAt, n);
      parts.memoryAt += n;
      return int(n);
    }
    for (;;) {
      const ssize_t got = read(parts.fd, to, std::size_t(size));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return AVERROR(errno);
      return got == 0 ? AVERROR_EOF : int(got);
    }
  }

  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    Parts& parts = *static_cast<Parts*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (parts.fd < 0) {
      if (whence == AVSEEK_SIZE) return std::int64_t(parts.memorySize);
      std::int64_t at = offset;
      if (whence == SEEK_CUR) at += std::int64_t(parts.memoryAt);
      if (whence == SEEK_END) at += std::int64_t(parts.memorySize);
      if (at < 0 || at > std::int64_t(parts.memorySize)) return AVERROR(EINVAL);
      parts.memoryAt = std::size_t(at);
      return at;
    }
    if (whence == AVSEEK_SIZE) {
      struct stat status;
      return fstat(parts.fd, &status) == 0 ? std::int64_t(status.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(parts.fd, offset, whence);
    return at < 0 ? AVERROR(errno) : std::int64_t(at);
  }
};

namespace {

int Interrupt(void* opaque) {
  return static_cast<const VideoDecoder*>(opaque)->interrupted() ? 1 : 0;
}

// What a demuxer calls to open another file or an address (a playlist's
// segments, a concat script's files): refused, and remembered for the message.
int RefuseOtherFiles(AVFormatContext* format, AVIOContext**, const char*, int, AVDictionary**) {
  static_cast<VideoDecoder*>(format->opaque)->referred_ = true;
  return AVERROR(EPERM);
}

}  // namespace

bool VideoDecoder::interrupted() const {
  return stopped_ || (deadlineMicros_ != 0 && NowMicros() > deadlineMicros_);
}

VideoDecoder::VideoDecoder(std::string name, std::int64_t startMicros)
    : name_(std::move(name)), startMicros_(std::max<std::int64_t>(0, startMicros)) {}

VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::OpenFile(const std::string& path,
                                                     std::int64_t startMicros) {
  std::unique_ptr<VideoDecoder> decoder(new VideoDecoder(path, startMicros));
  decoder->parts_ = std::make_unique<Parts>();
  decoder->open();
  return decoder;
}

std::unique_ptr<VideoDecoder> VideoDecoder::OpenMemory(const std::uint8_t* data, std::size_t size,
                                                       const std::string& name) {
  std::unique_ptr<VideoDecoder> decoder(new VideoDecoder(name, 0));
  decoder->parts_ = std::make_unique<Parts>();
  decoder->parts_->memory = data;
  decoder->parts_->memorySize = size;
  decoder->open();
  return decoder;
}

void VideoDecoder::fail(const std::string& what, int error) const {
  std::string message = "'" + name_ + "' " + what;
  if (error != 0) message += ": " + ErrorText(error);
  const std::string said = LastVideoLogError();
  if (!said.empty()) message += " (FFmpeg: " + said + ")";
  throw ToolError(message);
}

std::string VideoDecoder::warning() const {
  if (damaged_ == 0) return {};
  return "'" + name_ + "' is damaged or truncated: what decoded was played";
}

void VideoDecoder::openFailed(int error) const {
  if (referred_) fail("refers to other files or addresses, which tevlcd does not follow", 0);
  fail(interrupted() ? "took too long to open" : "is not a video FFmpeg can read", error);
}

void VideoDecoder::open() {
  InstallVideoLog();
  static std::once_flag limited;
  std::call_once(limited, [] { av_max_alloc(kMaxFfmpegAllocation); });
  ClearVideoLogError();
  // Everything from an earlier open goes; a file is opened again from its start.
  const std::uint8_t* memory = parts_->memory;
  const std::size_t memorySize = parts_->memorySize;
  parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  if (memory != nullptr || memorySize != 0) {
    p.memory = memory;
    p.memorySize = memorySize;
  } else {
    // Without blocking, so that a FIFO put in the file's place cannot hold
    // the open; the check after it refuses everything but a regular file.
    p.fd = ::open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (p.fd < 0) fail("cannot be read", AVERROR(errno));
    struct stat status;
    if (fstat(p.fd, &status) != 0 || !S_ISREG(status.st_mode)) fail("is not a regular file", 0);
    fcntl(p.fd, F_SETFL, fcntl(p.fd, F_GETFL) & ~O_NONBLOCK);
  }
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) throw std::bad_alloc();
  p.io = avio_alloc_context(buffer, kIoBufferBytes, 0, &p, Parts::Read, nullptr, Parts::Seek);
  if (p.io == nullptr) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  p.format = avformat_alloc_context();
  if (p.format == nullptr) throw std::bad_alloc();
  p.format->pb = p.io;
  p.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  p.format->interrupt_callback = {Interrupt, this};
  p.format->opaque = this;
  p.format->io_open = RefuseOtherFiles;
  deadlineMicros_ = NowMicros() + kReadLimitMicros;
  // Playlists, manifests and scripts that list other files or addresses are
  // refused by name, and any other demuxer that would open one is refused
  // the protocol: only the file itself is read.
  const AVInputFormat* container = nullptr;
  int error = av_probe_input_buffer2(p.io, &container, "", nullptr, 0, 0);
  if (error < 0) openFailed(error);
  for (const char* lister : kListingContainers) {
    if (container != nullptr && std::strcmp(container->name, lister) == 0) {
      referred_ = true;
      openFailed(0);
    }
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "none", 0);
  error = avformat_open_input(&p.format, nullptr, container, &options);
  av_dict_free(&options);
  if (error < 0) {
    // avformat_open_input frees the context on failure.
    p.format = nullptr;
    openFailed(error);
  }
  deadlineMicros_ = NowMicros() + kReadLimitMicros;
  error = avformat_find_stream_info(p.format, nullptr);
  if (error < 0) openFailed(error);

  const AVCodec* decoder = nullptr;
  p.stream = av_find_best_stream(p.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (p.stream < 0 || decoder == nullptr) {
    fail(p.stream == AVERROR_DECODER_NOT_FOUND ? "holds video that FFmpeg cannot decode"
                                               : "holds no video",
         0);
  }
  AVStream* stream = p.format->streams[p.stream];
  if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) fail("holds no video", 0);
  for (unsigned i = 0; i < p.format->nb_streams; ++i) {
    if (int(i) != p.stream) p.format->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVCodecParameters* parameters = stream->codecpar;
  width_ = parameters->width;
  height_ = parameters->height;
  if (width_ <= 0 || height_ <= 0) fail("holds video without a frame size", 0);
  if (width_ > kMaxPictureSide || height_ > kMaxPictureSide ||
      std::uint64_t(width_) * std::uint64_t(height_) > kMaxVideoPixels) {
    fail("has frames of " + std::to_string(width_) + " x " + std::to_string(height_) +
             ", more than the " + std::to_string(kMaxVideoPixels / 1000000) +
             " megapixels tevlcd takes in a video",
         0);
  }
  codec_ = decoder->name;
  container_ = p.format->iformat != nullptr ? p.format->iformat->name : "";
  const AVRational rate =
      stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  framesPerSecond_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
  std::size_t matrixSize = 0;
  const std::uint8_t* matrix =
      av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
  if (matrix != nullptr && matrixSize >= 9 * sizeof(std::int32_t)) {
    const double counterclockwise =
        av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isfinite(counterclockwise)) rotation_ = Degrees(-counterclockwise);
  }
  p.timeBase = stream->time_base;
  if (p.timeBase.num <= 0 || p.timeBase.den <= 0) p.timeBase = AVRational{1, 90000};
  p.streamStart = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;

  p.codec = avcodec_alloc_context3(decoder);
  if (p.codec == nullptr) throw std::bad_alloc();
  error = avcodec_parameters_to_context(p.codec, parameters);
  if (error < 0) fail("holds video that FFmpeg cannot decode", error);
  p.codec->pkt_timebase = p.timeBase;
  // Frame threads for small frames only: a 1080p clip gets four, a 4K one
  // decodes on one, which keeps its memory near 128 MB.
  const int threadsForSize =
      int(std::min<std::uint64_t>(kThreadedPixels / (std::uint64_t(width_) * height_), 64));
  p.codec->thread_count = std::clamp(
      std::min(int(std::thread::hardware_concurrency()), threadsForSize), 1, kMaxDecoderThreads);
  p.codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  // No frame larger than the stream says: a hostile file that changes size
  // midway still meets the limit.
  p.codec->max_pixels = kMaxVideoPixels;
  error = avcodec_open2(p.codec, decoder, nullptr);
  if (error < 0) fail("holds video that FFmpeg cannot decode", error);
  p.packet = av_packet_alloc();
  p.frame = av_frame_alloc();
  if (p.packet == nullptr || p.frame == nullptr) throw std::bad_alloc();

  if (startMicros_ > 0) {
    const std::int64_t target =
        p.streamStart + av_rescale_q(startMicros_, AVRational{1, 1000000}, p.timeBase);
    deadlineMicros_ = NowMicros() + kReadLimitMicros;
    // A file that cannot seek is read from its start, the frames before the
    // start skipped.
    avformat_seek_file(p.format, p.stream, INT64_MIN, target, target, 0);
  }
  ended_ = false;
  lastMicros_ = -1;
}

void VideoDecoder::rewind() {
  firstMicros_ = -1;
  open();
}

// The next decoded frame into parts_->frame; false at the end.
bool VideoDecoder::decoded() {
  Parts& p = *parts_;
  for (;;) {
    if (stopped_) return false;
    int error = avcodec_receive_frame(p.codec, p.frame);
    if (error == 0) {
      if (p.frame->decode_error_flags != 0 || (p.frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
        ++damaged_;
      }
      return true;
    }
    if (error == AVERROR_EOF) return false;
    if (error != AVERROR(EAGAIN)) {
      // The decoder gave up on what it had: what came before stays played.
      ++damaged_;
      return false;
    }
    if (ended_) return false;
    deadlineMicros_ = NowMicros() + kReadLimitMicros;
    error = av_read_frame(p.format, p.packet);
    if (error < 0) {
      if (stopped_) return false;
      if (error == AVERROR_EXIT) fail("took too long to read", 0);
      // The end, or a truncated or damaged file: what was read is decoded.
      if (error != AVERROR_EOF) ++damaged_;
      ended_ = true;
      avcodec_send_packet(p.codec, nullptr);
      continue;
    }
    if (p.packet->stream_index == p.stream) {
      if (avcodec_send_packet(p.codec, p.packet) < 0) ++damaged_;
    }
    av_packet_unref(p.packet);
  }
}

bool VideoDecoder::next(int width, int height, const Framing& framing, VideoFrame& frame) {
  Parts& p = *parts_;
  for (;;) {
    if (!decoded()) return false;
    std::int64_t pts = p.frame->best_effort_timestamp;
    std::int64_t micros = pts == AV_NOPTS_VALUE
                              ? lastMicros_ + 1
                              : av_rescale_q(pts - p.streamStart, p.timeBase, {1, 1000000});
    // Timestamps that go back (a damaged file) keep the order of the frames.
    if (micros <= lastMicros_) micros = lastMicros_ + 1;
    if (micros < startMicros_) {
      av_frame_unref(p.frame);
      continue;
    }
    lastMicros_ = micros;
    if (firstMicros_ < 0) firstMicros_ = micros;
    frame.micros = micros - firstMicros_;
    const std::int64_t duration = p.frame->pkt_duration;
    frame.length = duration > 0           ? av_rescale_q(duration, p.timeBase, {1, 1000000})
                   : framesPerSecond_ > 0 ? std::int64_t(1e6 / framesPerSecond_)
                                          : 40000;
    const bool made = fitted(width, height, framing, frame);
    av_frame_unref(p.frame);
    if (made) return true;
  }
}

bool VideoDecoder::fitted(int width, int height, const Framing& framing, VideoFrame& frame) {
  Parts& p = *parts_;
  AVFrame* f = p.frame;
  if (f->width <= 0 || f->height <= 0 ||
      std::uint64_t(f->width) * std::uint64_t(f->height) > kMaxVideoPixels) {
    ++damaged_;
    return false;
  }
  const Turn turn{1, (rotation_ + framing.rotate) % 360};
  const int targetWidth = turn.swapsAxes() ? height : width;
  const int targetHeight = turn.swapsAxes() ? width : height;
  const FitPlan plan = PlanFit(f->width, f->height, targetWidth, targetHeight, framing.fit);
  f->crop_left = std::size_t(plan.region.x);
  f->crop_top = std::size_t(plan.region.y);
  f->crop_right = std::size_t(f->width - plan.region.x - plan.region.width);
  f->crop_bottom = std::size_t(f->height - plan.region.y - plan.region.height);
  if (av_frame_apply_cropping(f, AV_FRAME_CROP_UNALIGNED) < 0) {
    ++damaged_;
    return false;
  }
  const AVPixelFormat source = static_cast<AVPixelFormat>(f->format);
  // A decoder may pass on whatever number the stream carries in these two
  // enums: read as plain numbers and checked, not trusted as enum values.
  int range = 0;
  int space = 0;
  static_assert(sizeof range == sizeof f->color_range && sizeof space == sizeof f->colorspace);
  std::memcpy(&range, &f->color_range, sizeof range);
  std::memcpy(&space, &f->colorspace, sizeof space);
  const bool fullRange = range == AVCOL_RANGE_JPEG || source == AV_PIX_FMT_YUVJ420P ||
                         source == AV_PIX_FMT_YUVJ422P || source == AV_PIX_FMT_YUVJ444P;
  const int colours =
      space > AVCOL_SPC_RGB && space < AVCOL_SPC_NB && space != AVCOL_SPC_UNSPECIFIED
          ? space
          : SWS_CS_DEFAULT;
  // Rows aligned as libswscale's vector code likes them, with room to spare
  // past the last one.
  const int stride = FFALIGN(plan.width * 3, 64);
  p.scaled.resize(std::size_t(stride) * (plan.height + 1));
  std::uint8_t* to[4] = {p.scaled.data(), nullptr, nullptr, nullptr};
  const int toStride[4] = {stride, 0, 0, 0};
  // Planar YUV is scaled in its own format, its chroma at its own smaller
  // size, and only the small result turned into RGB: a third less work than
  // scaling to RGB, and the look of ffmpeg's own scale filter.
  const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(source);
  const bool planarYuv = described != nullptr && described->nb_components >= 3 &&
                         (described->flags & AV_PIX_FMT_FLAG_PLANAR) != 0 &&
                         (described->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) == 0;
  if (planarYuv) {
    if (p.middleFormat != source || p.middleWidth != plan.width || p.middleHeight != plan.height) {
      av_freep(&p.middle[0]);
      p.middleFormat = AV_PIX_FMT_NONE;
      if (av_image_alloc(p.middle, p.middleStride, plan.width, plan.height, source, 64) < 0) {
        throw std::bad_alloc();
      }
      p.middleFormat = source;
      p.middleWidth = plan.width;
      p.middleHeight = plan.height;
    }
    p.scaler = sws_getCachedContext(p.scaler, f->width, f->height, source, plan.width, plan.height,
                                    source, SWS_LANCZOS, nullptr, nullptr, nullptr);
    p.converter =
        sws_getCachedContext(p.converter, plan.width, plan.height, source, plan.width, plan.height,
                             AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (p.scaler == nullptr || p.converter == nullptr) {
      ++damaged_;
      return false;
    }
    sws_setColorspaceDetails(p.converter, sws_getCoefficients(colours), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    if (sws_scale(p.scaler, f->data, f->linesize, 0, f->height, p.middle, p.middleStride) !=
            plan.height ||
        sws_scale(p.converter, p.middle, p.middleStride, 0, plan.height, to, toStride) !=
            plan.height) {
      ++damaged_;
      return false;
    }
  } else {
    p.scaler = sws_getCachedContext(p.scaler, f->width, f->height, source, plan.width, plan.height,
                                    AV_PIX_FMT_RGB24, SWS_LANCZOS, nullptr, nullptr, nullptr);
    if (p.scaler == nullptr) {
      ++damaged_;
      return false;
    }
    sws_setColorspaceDetails(p.scaler, sws_getCoefficients(colours), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    if (sws_scale(p.scaler, f->data, f->linesize, 0, f->height, to, toStride) != plan.height) {
      ++damaged_;
      return false;
    }
  }
  RgbImage image(plan.width, plan.height);
  for (int y = 0; y < plan.height; ++y) {
    std::memcpy(image.pixels.data() + std::size_t(y) * plan.width * 3,
                p.scaled.data() + std::size_t(y) * stride, std::size_t(plan.width) * 3);
  }
  frame.image = OnBackground(ApplyTurn(std::move(image), turn), width, height, framing.background);
  return true;
}

}  // namespace tevcli
