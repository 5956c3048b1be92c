/*
 * Routes FFmpeg's process-wide log through one callback that keeps the newest error and, when
 * verbose, prints; one mutex guards the state that callback shares with the accessors.
 */
#include "pictures/video_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tevcli {
namespace {

std::mutex logMutex;
bool verboseLog = false;
std::string lastError;

// Called from FFmpeg's threads too.
void Log(void* context, int level, const char* format, va_list arguments) {
  // FFmpeg's level numbers fall as severity rises, so this drops info and debug messages before
  // formatting them.
  if (level > AV_LOG_WARNING) return;
  char line[1024];
  int prefix = 0;  // without the "[demuxer @ address]" that means nothing to a user
  av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::lock_guard<std::mutex> lock(logMutex);
  // A warning may be printed but leaves the kept error alone.
  if (level <= AV_LOG_ERROR && !text.empty()) lastError = text;
  if (verboseLog) std::fprintf(stderr, "tevlcd: FFmpeg: %s\n", text.c_str());
}

}  // namespace

void InstallVideoLog() {
  static std::once_flag installed;
  std::call_once(installed, [] { av_log_set_callback(Log); });
}

void SetVideoLogVerbose(bool verbose) {
  InstallVideoLog();
  const std::lock_guard<std::mutex> lock(logMutex);
  verboseLog = verbose;
}

std::string LastVideoLogError() {
  const std::lock_guard<std::mutex> lock(logMutex);
  // The copy is made under the lock, so a later message cannot change what the caller holds.
  return lastError;
}

void ClearVideoLogError() {
  const std::lock_guard<std::mutex> lock(logMutex);
  lastError.clear();
}

}  // namespace tevcli
