/*
 * Passes on a message the first time it comes, to the installed sink or else to standard error;
 * one mutex guards the sink and the set of messages said.
 */
#include "pictures/picture_warnings.h"

#include <iostream>
#include <mutex>
#include <set>

namespace tevcli {
namespace {

struct Warnings {
  std::mutex mutex;
  PictureWarningSink sink;
  std::set<std::string> said;
};

Warnings& TheWarnings() {
  static Warnings warnings;
  return warnings;
}

}  // namespace

void WarnAboutPicture(const std::string& message) {
  Warnings& warnings = TheWarnings();
  const std::lock_guard<std::mutex> lock(warnings.mutex);
  if (!warnings.said.insert(message).second) return;
  if (warnings.sink) {
    // The sink runs with the mutex held, so it must not call either function here.
    warnings.sink(message);
  } else {
    std::cerr << "tevlcd: " << message << std::endl;
  }
}

void SetPictureWarningSink(PictureWarningSink sink) {
  Warnings& warnings = TheWarnings();
  const std::lock_guard<std::mutex> lock(warnings.mutex);
  warnings.sink = std::move(sink);
  warnings.said.clear();
}

}  // namespace tevcli
