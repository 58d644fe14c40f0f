/*
 * Turns a configuration text into global lines and named blocks. PrepareConfLines strips comments
 * and blank lines; Parse groups each line beginning with "<" with the lines up to the next line
 * beginning with "</" into a block, and collects every other line as a global. After all lines are
 * read, the globals are applied to the defaults. GetBase builds a block's record only when asked,
 * by applying the block's lines over a copy of the global record. LoadConfBlock wraps the parser
 * for both programs and turns a missing file, a missing block or any exception into a TConfLookup
 * value.
 */
#include "model/conf_parser.h"

#include "model/conf_lines.h"
#include "platform/error_line.h"
#include "platform/file.h"
#include "platform/text.h"

namespace tlvx {

namespace {

std::string ReadConfFile(const std::string& fileName) {
    TFileOptions options;
    options.lock = false;
    auto file = FileSystem().Open(fileName, TFileAccess::Read, TDisposition::OpenExisting, options);
    uint64_t size = file->Size();
    // The size is checked before the buffer is allocated, so an oversized file is refused without
    // being read into memory.
    if (size > kMaxConfFileSize)
        throw EConfError("Configuration file too large: " + fileName);
    std::string text(static_cast<size_t>(size), '\0');
    // ReadAt may return fewer bytes than the size it was asked for; the text keeps only the bytes
    // actually read.
    text.resize(file->ReadAt(text.data(), text.size(), 0));
    return text;
}

bool ClosesBlock(const std::string& line) { return line.starts_with("</"); }

}  // namespace

std::vector<std::string> PrepareConfLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line = TrimBytes(text.substr(pos, end - pos));
        // Any "#" ends the line, including one inside a value, so "Name a#b" keeps only "Name a".
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line = TrimBytes(std::string_view(line).substr(0, hash));
        if (!line.empty()) lines.push_back(std::move(line));
        pos = end;
        // A CR LF pair counts as one break, and a lone CR or a lone LF counts as one too, so
        // "a\r\n\r\nb" gives the two lines "a" and "b".
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

TConfLookup LoadConfBlock(const std::string& fileName, std::string_view id, TBaseConf& conf, TBaseConf* global) {
    try {
        // A file that cannot be checked, or is no regular file, is no
        // missing file: it is said so below.
        if (!FileSystem().Exists(fileName)) return TConfLookup::NoFile;
        TConfParser parser(fileName);
        // The global record is handed out before the block is looked up, so a NoBlock answer still
        // fills global.
        if (global) *global = parser.Global();
        TBaseConf block;
        if (!parser.GetBase(id, block)) return TConfLookup::NoBlock;
        conf = std::move(block);
        return TConfLookup::Loaded;
    } catch (const std::exception& e) {
        WriteErrorLine("warning: configuration " + fileName + ": " + e.what());
        return TConfLookup::Unusable;
    }
}

TConfParser::TConfParser(const std::string& fileName) {
    if (!FileSystem().Exists(fileName)) {
        // The object is left with a default-constructed global record and no blocks; LoadConfBlock
        // never reaches this branch because it checks for the file first.
        warnings_.push_back({0, "Configuration file not found: " + fileName, ""});
        return;
    }
    Parse(ReadConfFile(fileName));
}

TConfParser TConfParser::FromText(std::string_view text) {
    TConfParser parser;
    parser.Parse(text);
    return parser;
}

void TConfParser::Parse(std::string_view text) {
    std::vector<std::string> lines = PrepareConfLines(text);
    std::vector<std::string> globals;
    for (size_t i = 0; i < lines.size();) {
        // Indexing [0] is in range, because PrepareConfLines drops empty lines.
        if (lines[i][0] != '<') {
            globals.push_back(std::move(lines[i++]));
            continue;
        }
        // Only a line after the opening one closes it, so a stray "</..."
        // opens a block of its own.
        size_t close = i + 1;
        while (close < lines.size() && !ClosesBlock(lines[close])) ++close;
        if (close == lines.size())
            throw EConfError("Configuration block not closed: " + lines[i].substr(0, 80));
        Block block;
        // The block keeps its opening and closing lines as well, and every line is offered to
        // BaseNameOfLine.
        for (size_t j = i; j <= close; ++j) {
            BaseNameOfLine(lines[j], block.Name);
            block.Lines.push_back(std::move(lines[j]));
        }
        blocks_.push_back(std::move(block));
        i = close + 1;
    }
    // This runs after every line has been grouped, which is why a global line placed after a block
    // still reaches that block.
    global_ = TBaseConf::Defaults();
    for (const std::string& line : globals) ApplyGlobalConfLine(line, global_);
}

bool TConfParser::GetBase(std::string_view name, TBaseConf& conf) const {
    if (name.empty()) {
        conf = global_;
        return true;
    }
    for (const Block& block : blocks_) {
        if (block.Name != name) continue;
        // Each block starts from its own copy of the global record, so one block's lines never
        // affect another block.
        TBaseConf record = global_;
        for (const std::string& line : block.Lines) ApplyBlockConfLine(line, record);
        conf = std::move(record);
        return true;
    }
    return false;
}

}  // namespace tlvx
