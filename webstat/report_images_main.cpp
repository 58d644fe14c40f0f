// tlvx_report_images DIR: writes the static pictures of the report pages
// (logo, name, arrows, section icons) into the images directory DIR, made
// with its parents when missing, where tlvxstat serves them by number.
#include <exception>
#include <string>

#include "platform/error_line.h"
#include "webstat/static_images.h"

int main(int argc, char** argv) {
    tlvx::SetErrorLineProgram("tlvx_report_images");
    if (argc != 2) {
        tlvx::WriteErrorLine("usage: tlvx_report_images DIRECTORY");
        return 2;
    }
    try {
        tlvx::WriteStaticImages(argv[1]);
    } catch (const std::exception& e) {
        tlvx::WriteErrorLine(std::string("error: ") + e.what());
        return 1;
    }
    return 0;
}
