// What a call writes to standard error, where the library's debug output
// goes on Linux.
#pragma once

#include <functional>
#include <string>

namespace tevlinuxtest {

std::string StandardErrorOf(const std::function<void()>& run);

}  // namespace tevlinuxtest
