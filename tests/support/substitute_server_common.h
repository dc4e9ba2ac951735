// What the platform forms of SubstituteServer share.
#pragma once

#include <string>

namespace tb::test {

[[noreturn]] void fail(const std::string& what);

} // namespace tb::test
