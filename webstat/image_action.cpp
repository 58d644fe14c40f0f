/*
 * Answers the image road: the query's imgind number picks either a stored GIF of the images
 * directory or one of two pie charts drawn from the counter's database, and the answer is that GIF
 * or a short 404 page. ImageNumberOf and ImageFileName turn the query text into a table entry,
 * which MainMGetDiagramItemAction then serves.
 */
#include "webstat/image_action.h"

#include <array>

#include "platform/error_line.h"
#include "platform/text.h"
#include "platform/whole_file.h"
#include "webstat/main_module.h"
#include "webstat/pie_charts.h"

namespace tlvx {
namespace {

// Indexed by number minus kFirstImageNumber: for example 12 gives entry 11, "logo.gif".
constexpr std::array<std::string_view, 13> kImageFiles{
    "lang.gif", "brw.gif", "calendar.gif", "georeg.gif", "geocount.gif", "entries.gif", "exits.gif",
    "enex.gif", "pitrefs.gif", "up.gif", "down.gif", "logo.gif", "name.gif"};

// Pictures of the pages are small; a larger file is not one of them.
constexpr size_t kMaxImageBytes = 4 << 20;

void AnswerNotFound(TWebResponse& response) {
    response.SetStatus(404);
    response.SetContentType("text/html");
    response.SetContent("<html><body><h1>Not found</h1></body></html>");
    response.SendResponse();
}

}  // namespace

std::string_view ImageFileName(int32_t number) {
    if (number < kFirstImageNumber || number > kLastImageNumber) return "";
    return kImageFiles[size_t(number - kFirstImageNumber)];
}

// Text that is no whole integer ("abc", "12abc", one that overflows) gives 0, which ImageFileName
// turns into an empty name and so a 404.
int32_t ImageNumberOf(std::string_view imgind) {
    int32_t number = 0;
    return TryStrToInt(imgind, number) ? number : 0;
}

bool IsPieImage(int32_t number) { return number == kLanguagePieNumber || number == kBrowserPieNumber; }

void TMainM::MainMGetDiagramItemAction(TReportContext& prepared, TWebResponse& response) {
    const int32_t number = ImageNumberOf(prepared.Query("imgind"));
    std::optional<std::string> bytes;
    if (IsPieImage(number)) {
        // Without an open counter no pie is drawn, bytes stays empty, and a 404 follows.
        if (std::optional<std::vector<uint8_t>> gif = prepared.Counter ? PieGif(*prepared.Counter, number) : std::nullopt)
            bytes.emplace(gif->begin(), gif->end());
    } else if (const std::string_view name = ImageFileName(number); !name.empty()) {
        const std::string file = prepared.ImagesDirectory + std::string(name);
        std::string why;
        // An empty result with a reason covers a missing file, a directory, a pipe, or a file over
        // kMaxImageBytes.
        bytes = ReadRegularFile(file, kMaxImageBytes, &why);
        // A picture of the pages that is not there is the site's to mend;
        // a number no picture has is only a bad request.
        if (!bytes)
            WriteErrorLine("warning: picture not served: " + file + ": " + why +
                           " (tlvx_report_images DIR writes the pictures)");
    }
    // Released on every path, before either answer goes out.
    prepared.ReleaseDatabase();
    if (!bytes) {
        AnswerNotFound(response);
        return;
    }
    response.SetContentType("image/gif");
    response.SetContent(std::move(*bytes));
    response.SendResponse();
}

}  // namespace tlvx
