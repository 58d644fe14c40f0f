// The error lines of the code run while one of these lives, kept for the
// test instead of written to standard error. Like a new process, the run
// begins with no request's counter id in its lines; the id set before comes
// back after.
#pragma once

#include <optional>
#include <sstream>
#include <string>

#include "platform/error_line.h"

namespace tlvx::test {

class TErrorLineCapture {
public:
    TErrorLineCapture() : previous_(SetErrorLineSink(&lines_)), previousId_(SetErrorLineCounterId(std::nullopt)) {}
    ~TErrorLineCapture() {
        SetErrorLineCounterId(previousId_);
        SetErrorLineSink(previous_);
    }
    TErrorLineCapture(const TErrorLineCapture&) = delete;
    TErrorLineCapture& operator=(const TErrorLineCapture&) = delete;

    // Every line so far, each ending in '\n'.
    std::string Text() const { return lines_.str(); }

private:
    std::ostringstream lines_;
    std::ostream* previous_;
    std::optional<std::string> previousId_;
};

}  // namespace tlvx::test
