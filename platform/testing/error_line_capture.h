// The error lines of the code run while one of these lives, kept for the
// test instead of written to standard error.
#pragma once

#include <sstream>
#include <string>

#include "platform/error_line.h"

namespace tlvx::test {

class TErrorLineCapture {
public:
    TErrorLineCapture() : previous_(SetErrorLineSink(&lines_)) {}
    ~TErrorLineCapture() { SetErrorLineSink(previous_); }
    TErrorLineCapture(const TErrorLineCapture&) = delete;
    TErrorLineCapture& operator=(const TErrorLineCapture&) = delete;

    // Every line so far, each ending in '\n'.
    std::string Text() const { return lines_.str(); }

private:
    std::ostringstream lines_;
    std::ostream* previous_;
};

}  // namespace tlvx::test
