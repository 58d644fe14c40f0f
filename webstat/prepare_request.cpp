// TMainM::PrepareRequest: what every report request needs before its page.
#include "model/conf_parser.h"
#include "model/counter_opening.h"
#include "model/host.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/error_line.h"
#include "platform/program_path.h"
#include "webstat/main_module.h"
#include "webstat/panels.h"
#include "webstat/server_values.h"

namespace tlvx {
namespace {

// The address the request was made to, for a links block without a
// configuration: the server's URL variable when it sets one, otherwise
// built from the host and the script name, so that its host is the
// request's.
std::string RequestUrl(const TWebRequest& request) {
    if (!request.URL().empty()) return request.URL();
    return "http://" + request.Host() + request.ScriptName();
}

// The block's ImagesDirectory; for an id without a block (or no id) the
// global line's; without either, the folder "tlvxstat-images" beside the
// program (a folder named as the program itself cannot lie beside its file).
void SettleImagesDirectory(TReportContext& prepared, const TProgramStart& start, const TBaseConf& global) {
    const std::string base = ProgramBaseName(start.ProgramPath());
    const bool configured = prepared.ConfLoaded && !prepared.Id.empty();
    std::string directory = configured ? prepared.Conf.ImagesDirectory : global.ImagesDirectory;
    // An empty ImagesDirectory would name the root of the file system.
    if (directory.empty()) directory = start.ProgramDir() + base + "-images";
    if (directory.back() != '/') directory += '/';
    prepared.ImagesDirectory = std::move(directory);
    prepared.ImagesURL = configured ? prepared.Conf.ImagesURL : base;
}

// A report request never creates a file: a database that is not there is
// only made by the console's install road. A request that goes without its
// database says why on stderr as well as in the page's notice.
void OpenDatabase(TReportContext& prepared, TConfLookup lookup, const TProgramStart& start) {
    TCounterOpening opening = OpenCounterDatabase(start, lookup, prepared.Conf, prepared.Id, true);
    prepared.DataBasePath = opening.FileName;
    prepared.Counter = std::move(opening.Counter);
    if (const std::string line = NoDatabaseLine("warning: no statistics shown: ", opening, "-install"); !line.empty())
        WriteErrorLine(line);
}

// A form sends the node chosen in its select in the page's UTF-8, so a node
// stored in Windows-1251 comes back as the UTF-8 of its letters. When that
// names no node and its Windows-1251 bytes do, the field is given the
// stored bytes: the page finds its node, and its links carry them on.
void TakeStoredNodeName(TReportContext& prepared) {
    const std::string asked = prepared.Query("nodename");
    Ref<INodeCollection> nodes = prepared.Counter->GetNodes();
    if (asked.empty() || !nodes || nodes->NodeExists(asked)) return;
    const std::optional<std::string> stored = Utf8ToWindows1251(asked);
    if (!stored || !nodes->NodeExists(*stored)) return;
    TWebFields fields;
    bool replaced = false;
    for (size_t i = 0; i < prepared.QueryFields.Count(); ++i) {
        const bool first = !replaced && SameText(prepared.QueryFields.Name(i), "nodename");
        replaced = replaced || first;
        fields.Add(prepared.QueryFields.Name(i), first ? *stored : prepared.QueryFields.ValueAt(i));
    }
    prepared.QueryFields = std::move(fields);
}

}  // namespace

TReportContext TMainM::PrepareRequest(const TWebRequest& request, const std::string& id, TPreparation scope) const {
    TReportContext prepared;
    prepared.QueryFields = request.QueryFields();
    prepared.Now = Clock().Now();
    prepared.Id = id;
    // Without a usable block the defaults beside the program serve.
    TBaseConf global;
    const TConfLookup lookup = LoadConfBlock(start_.ProgramDir() + "tlvx2.conf", id, prepared.Conf, &global);
    prepared.ConfLoaded = lookup == TConfLookup::Loaded;
    prepared.ScriptName = request.ScriptName();
    prepared.Host = NormaliseHost(request.Host());
    // Before the database: the image road needs no database, and must work
    // while the database is missing or held by a writer.
    SettleImagesDirectory(prepared, start_, global);
    if (scope == TPreparation::ImagesOnly) return prepared;

    OpenDatabase(prepared, lookup, start_);
    if (!prepared.Counter || scope == TPreparation::Database) return prepared;
    TakeStoredNodeName(prepared);

    prepared.LinksBlock = BuildLinksBlock(prepared.ConfLoaded, prepared.Conf, prepared.Host, RequestUrl(request));
    prepared.ImportantPanel = BuildImportantPanel(*prepared.Counter, prepared.Host, prepared.Now);
    if (prepared.ConfLoaded && prepared.Conf.ShowServerTime)
        prepared.TimePanel = BuildTimePanel(prepared.Now, GetGmtOffset());
    return prepared;
}

}  // namespace tlvx
