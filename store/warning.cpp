/*
 * Sends a store warning to standard error, caption first when not empty.
 */
#include "store/warning.h"

#include "platform/error_line.h"

namespace tlvx {

void ShowWarning(const std::string& text, const std::string& caption) {
    WriteErrorLine(caption.empty() ? text : caption + ": " + text);
}

}  // namespace tlvx
