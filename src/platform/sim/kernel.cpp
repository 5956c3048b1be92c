// The last error and the debug output.
#include <cstring>

#include "platform/sim/call.h"

using tevsim::Call;
using tevsim::Sim;

DWORD WINAPI GetLastError(void) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  Call call("GetLastError", "");
  const DWORD error = tevsim::LastError();
  call.setResult(std::to_string(error));
  return error;
}

void WINAPI SetLastError(DWORD error) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  Call call("SetLastError", std::to_string(error));
  tevsim::LastError() = error;
}

void WINAPI OutputDebugStringA(const char* text) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  Call call("OutputDebugStringA", "");
  // A null pointer is recorded as misuse and goes no further: strlen and the string built from it
  // both need a real text.
  if (text == nullptr) {
    call.misuse("no text");
    return;
  }
  // The text is recorded before the hook runs, so a hook that looks at the debug messages already
  // finds this one among them.
  Sim().debugMessages.emplace_back(text);
  call.setData(tevsim::Bytes(text, std::strlen(text)));
  // A copy: the hook may replace itself.
  const std::function<void(const std::string&)> hook = Sim().debugOutputHook;
  // `serialised` lives until the function returns, so the hook runs with the world's lock held.
  // The test skips an empty std::function, which would throw when called.
  if (hook) hook(text);
}
