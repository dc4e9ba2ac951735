#pragma once

#include "common/utf.h"

#include <stdexcept>
#include <string>

namespace tb {

// An error that leaves an event handler and is shown in the standard error report.
class AppError : public std::runtime_error {
public:
    explicit AppError(std::u16string message)
        : std::runtime_error(toUtf8(message)), message_(std::move(message)) {}
    const std::u16string& message() const { return message_; }

private:
    std::u16string message_;
};

} // namespace tb
