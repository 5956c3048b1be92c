// FFmpeg's own messages: never on standard output, on standard error only
// when asked (play --verbose); the last error is kept so that a failure's
// message can say what FFmpeg saw.
#pragma once

#include <string>

namespace tevcli {

// Takes FFmpeg's log over; safe to call again.
void InstallVideoLog();
// With true, FFmpeg's messages (warnings and worse) go to standard error as
// they come.
void SetVideoLogVerbose(bool verbose);
// The last error FFmpeg logged since the last clear, one line; empty for none.
std::string LastVideoLogError();
void ClearVideoLogError();

}  // namespace tevcli
