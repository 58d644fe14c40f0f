/*
 * A store that maps IPv4 networks to descriptions, kept in five B-tree indexes reached through
 * numbered links of one root atom. Create checks the root's text prefix, opens the indexes and
 * loads every stored mask into maskList_; InitNew builds the indexes and then calls Create.
 * FindAddress masks an address with each loaded mask and looks up the resulting network key, and
 * GeoRegionOf picks the most specific match, falling back to country names. An instance opened
 * read-only ignores every changing call, and each successful change rewrites the root's stamp
 * text.
 */
#include "webstat/geo_collection.h"

#include <algorithm>
#include <bit>

#include "model/client_address.h"
#include "model/collection_atoms.h"
#include "platform/byte_codec.h"
#include "platform/file.h"
#include "platform/text.h"
#include "store/access_modes.h"
#include "store/btree_factory.h"
#include "store/storage_factory.h"
#include "store/storage_params.h"
#include "webstat/geo_text.h"

namespace tlvx {

namespace {

// Create refuses a root whose stored text does not begin with kRootPrefix; InitNew and Stamp write
// the text built from kStampName.
constexpr std::string_view kRootPrefix = "GeoCollection.";
constexpr std::string_view kStampName = "GeoCollection";

// Links of the root atom.
constexpr int32_t kNetworkLink = 1;
// InitNew creates one index per number from kNetworkLink to kMaskLink, so these five must stay
// consecutive.
constexpr int32_t kTextLink = 2;
constexpr int32_t kSpareLink = 3;
constexpr int32_t kCountryLink = 4;
constexpr int32_t kMaskLink = 5;
// Links of an entry atom.
constexpr int32_t kAreaLink = 2;
constexpr int32_t kPointLink = 3;

// Over-long text cannot be an index key: Add throws, ImportText counts the line as skipped, and
// FindCountry returns false.
bool FitsKey(std::string_view text) { return text.size() <= size_t(kMaxKeyLength); }

bool HasRootPrefix(IVirtualAtom& root) {
    std::string head(kRootPrefix.size(), '\0');
    // A root shorter than the prefix returns fewer bytes and fails the check.
    int32_t got = root.Read(0, head.data(), int32_t(head.size()));
    return got == int32_t(head.size()) && head == kRootPrefix;
}

// The index at link, null when the link is empty or holds no index.
Ref<IIndexer> IndexIfAny(IVirtualAtom& root, int32_t link) {
    Ref<IVirtualAtom> atom = root.OpenLink(link);
    // A link to an atom that is not a B-tree counts as missing.
    if (!atom || !IndexFactory()->IsBTreeIndex(atom)) return nullptr;
    return IndexFactory()->OpenIndex(atom, "", "");
}

std::string LinkedText(IVirtualAtom& entry, int32_t link) {
    Ref<IVirtualAtom> atom = entry.OpenLinkWithMode(link, amRead);
    return atom ? atom->GetAsString() : std::string();
}

// How specific a match is: the more mask bits, the narrower the network.
std::pair<int, uint32_t> Specificity(const TNetDescription& d) { return {std::popcount(d.Mask), d.Mask}; }

}  // namespace

// This file uses code 1 for a null root, 2 for a failed InitNew, 3 for any other failure while
// opening and 4 for a bad structure.
const char* TGeoCollectionError::MessageOf(uint16_t code) {
    switch (code) {
        case 1: return "NIL Root Atom of Geo collection. Can't proceed";
        case 2: return "Can't create Geo collection";
        case 3: return "Can't open Geo collection";
        case 4: return "Invalid Geo collection";
        default: return "Unknown Geo collection error";
    }
}

TGeoCollectionError::TGeoCollectionError(uint16_t code) : std::runtime_error(MessageOf(code)), code_(code) {}

std::string GeoNetworkKey(uint32_t network, uint32_t mask) {
    // Eight bytes, mask first and then network; Describe reads back the same layout and rejects
    // any other length.
    return LittleEndianKey32(mask) + LittleEndianKey32(network);
}

TGeoCollection::TGeoCollection(Ref<IVirtualAtom> root, bool readOnly)
    : root_(std::move(root)), readOnly_(readOnly) {}

Ref<IGeoCollection> TGeoCollection::Create(const Ref<IVirtualAtom>& root, bool readOnly) {
    if (!root) throw TGeoCollectionError(1);
    Ref<TGeoCollection> geo = MakeRef<TGeoCollection>(root, readOnly);
    // A TGeoCollectionError, including code 4 from the prefix check, passes through unchanged; any
    // other exception becomes code 3.
    try {
        if (!HasRootPrefix(*root)) throw TGeoCollectionError(4);
        geo->OpenIndexes();
        geo->LoadMasks();
    } catch (const TGeoCollectionError&) {
        throw;
    } catch (...) {
        throw TGeoCollectionError(3);
    }
    return geo;
}

Ref<IGeoCollection> TGeoCollection::InitNew(const Ref<IVirtualAtom>& root) {
    if (!root) throw TGeoCollectionError(1);
    try {
        RequireChange(*root);
        // Dropping every link means old indexes are no longer reached from the root; any failure
        // here, even from Create, becomes code 2.
        root->SetLinkCount(0);
        for (int32_t link = kNetworkLink; link <= kMaskLink; ++link) CreateIndexAt(*root, link);
        root->SetAsString(LastModifiedText(kStampName));
        return Create(root, false);
    } catch (...) {
        throw TGeoCollectionError(2);
    }
}

// The spare index at link 3 may be missing: nothing but Clear touches it.
// Without any of the other four the collection could not answer at all.
void TGeoCollection::OpenIndexes() {
    networks_ = IndexIfAny(*root_, kNetworkLink);
    texts_ = IndexIfAny(*root_, kTextLink);
    spare_ = IndexIfAny(*root_, kSpareLink);
    countries_ = IndexIfAny(*root_, kCountryLink);
    masks_ = IndexIfAny(*root_, kMaskLink);
    // spare_ may stay null; Clear checks each index before clearing it.
    if (!networks_ || !texts_ || !countries_ || !masks_) throw TGeoCollectionError(4);
}

void TGeoCollection::LoadMasks() {
    // The list is built aside, so a key that is not 4 bytes throws code 4 and leaves maskList_ as
    // it was.
    std::vector<uint32_t> masks;
    for (const std::string& key : IndexKeys(*masks_)) {
        if (key.size() != 4) throw TGeoCollectionError(4);
        masks.push_back(GetU32(reinterpret_cast<const uint8_t*>(key.data())));
    }
    maskList_ = std::move(masks);
}

void TGeoCollection::Stamp() { root_->SetAsString(LastModifiedText(kStampName)); }

Ref<IVirtualAtom> TGeoCollection::SharedText(const std::string& text) {
    Ref<IVirtualAtom> atom;
    // Entries with equal area or point text share one atom; a found key that has no atom falls
    // through to Insert.
    if (texts_->FindWithMode(text, amRead, atom) && atom) return atom;
    atom = texts_->Insert(text);
    atom->SetAsString(text);
    return atom;
}

// Inserting under an existing key replaces its entry: the index drops the
// old value.
void TGeoCollection::Add(uint32_t network, uint32_t mask, const TNetDescription& description) {
    // Checked before anything changes, so a rejected description leaves every index untouched.
    if (!FitsKey(description.Area) || !FitsKey(description.Point))
        throw std::invalid_argument("Geo area or point text longer than an index key");
    const std::string maskKey = LittleEndianKey32(mask);
    // Only the key matters in masks_; reloading the list lets FindAddress try the new mask at
    // once.
    if (!masks_->Contains(maskKey)) {
        masks_->InsertAtom(maskKey, nullptr);
        LoadMasks();
    }
    // FindAddress looks up address & mask, so only entries whose network has no bits outside the
    // mask can be found.
    Ref<IVirtualAtom> entry = networks_->Insert(GeoNetworkKey(network, mask));
    if (!description.Area.empty()) entry->SetLink(kAreaLink, SharedText(description.Area));
    if (!description.Point.empty()) entry->SetLink(kPointLink, SharedText(description.Point));
    // Describe splits at the first tab: "DE\tmain" gives Country "DE" and Memo "main".
    entry->SetAsString(description.Country + '\t' + description.Memo);
}

void TGeoCollection::AddNetwork(uint32_t network, uint32_t mask, const TNetDescription& description) {
    if (readOnly_) return;
    Add(network, mask, description);
    Stamp();
}

void TGeoCollection::DeleteNetwork(uint32_t network, uint32_t mask) {
    if (readOnly_) return;
    if (networks_->Delete(GeoNetworkKey(network, mask))) Stamp();
}

void TGeoCollection::LoadCountries(const std::string& fileName) {
    if (readOnly_) return;
    std::string text;
    // An unreadable file leaves the old countries in place; only a file that was read clears them.
    if (!ReadGeoTextFile(fileName, text)) return;
    countries_->Clear();
    for (std::string_view line : SplitTextLines(text)) {
        std::string key, names;
        // Unparsable lines and over-long keys are dropped without being counted.
        if (!ParseCountryLine(line, key, names) || !FitsKey(key)) continue;
        countries_->Insert(key)->SetAsString(names);
    }
    Stamp();
}

bool TGeoCollection::FindCountry(std::string_view key, TNetCountry& country) {
    // Lookup uses the trimmed, upper-cased form, so " de " searches for "DE".
    const std::string k = UpperAscii(TrimBytes(key));
    Ref<IVirtualAtom> names;
    if (!FitsKey(k) || !countries_->FindWithMode(k, amRead, names) || !names) return false;
    country = SplitCountryNames(names->GetAsString());
    return true;
}

TGeoImportCounts TGeoCollection::ImportText(const std::string& fileName) {
    TGeoImportCounts counts;
    if (readOnly_) return counts;
    std::string text;
    if (!ReadGeoTextFile(fileName, text)) return counts;
    for (std::string_view line : SplitTextLines(text)) {
        // Blank lines count as neither added nor skipped.
        if (TrimBytes(line).empty()) continue;
        TNetDescription entry;
        if (!ParseNetworkLine(line, entry) || !FitsKey(entry.Area) || !FitsKey(entry.Point)) {
            ++counts.Skipped;
            continue;
        }
        Add(entry.Network, entry.Mask, entry);
        ++counts.Added;
    }
    if (counts.Added > 0) Stamp();
    return counts;
}

TNetDescription TGeoCollection::Describe(std::string_view key, IVirtualAtom& entry) {
    if (key.size() != 8) throw TGeoCollectionError(4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
    TNetDescription d;
    d.Mask = GetU32(bytes);
    d.Network = GetU32(bytes + 4);
    const std::string text = entry.GetAsString();
    const size_t tab = text.find('\t');
    d.Country = text.substr(0, tab);
    // With no tab the whole text is Country and Memo stays empty.
    if (tab != std::string::npos) d.Memo = text.substr(tab + 1);
    d.Area = LinkedText(entry, kAreaLink);
    d.Point = LinkedText(entry, kPointLink);
    return d;
}

void TGeoCollection::ExportText(const std::string& fileName) {
    std::string text;
    {
        Ref<IIndexerCursor> cursor;
        // An empty index still writes an empty file; each line ends with CRLF.
        if (networks_->GetCursor(cursor)) {
            do {
                Ref<IVirtualAtom> entry = cursor->GetValueWithMode(amRead);
                // Text is written only after the loop, so an entry without an atom aborts the
                // export before any file is touched.
                if (!entry) throw TGeoCollectionError(4);
                text += FormatNetworkLine(Describe(cursor->GetKey(), *entry));
                text += "\r\n";
            } while (cursor->Next());
        }
    }
    WriteGeoTextFile(fileName, text);
}

bool TGeoCollection::FindAddress(uint32_t address, TNetDescriptions& found) {
    found.clear();
    // Each loaded mask is tried once: for address 0x0A010203 and mask 0xFFFFFF00 the key is built
    // from network 0x0A010200.
    for (auto mask = maskList_.rbegin(); mask != maskList_.rend(); ++mask) {
        const std::string key = GeoNetworkKey(address & *mask, *mask);
        Ref<IVirtualAtom> entry;
        if (networks_->FindWithMode(key, amRead, entry) && entry) found.push_back(Describe(key, *entry));
    }
    return !found.empty();
}

void TGeoCollection::Clear() {
    if (readOnly_) return;
    // spare_ may be null when the collection was opened without it.
    for (Ref<IIndexer>* index : {&networks_, &texts_, &spare_, &countries_, &masks_})
        if (*index) (*index)->Clear();
    maskList_.clear();
    Stamp();
}

bool OpenGeoCollection(const std::string& fileName, Ref<IGeoCollection>& geo) {
    geo.reset();
    try {
        // A missing file returns false with geo null; an existing one is opened in read-only mode
        // as a read-only collection.
        if (!FileSystem().Exists(StripFileScheme(fileName))) return false;
        Ref<IVirtualStorage> storage = StorageFactory().OpenStorage(0, 0, fileName, "", "mode=readonly");
        geo = TGeoCollection::Create(storage->OpenRootAtom(), true);
        return true;
    } catch (...) {
        geo.reset();
        return false;
    }
}

std::string GeoRegionOf(uint32_t address, const Ref<IGeoCollection>& geo) {
    // A null collection or an IPv6 key gives "?".
    if (!geo || IsIPv6Key(address)) return "?";
    try {
        TNetDescriptions found;
        if (!geo->FindAddress(address, found)) return "?";
        // found is not empty here, since FindAddress returned true. Matches under masks 0xFF000000
        // (8 bits) and 0xFFFFFF00 (24 bits) pick the 24-bit one; equal bit counts compare by mask
        // value.
        const TNetDescription& best = *std::max_element(
            found.begin(), found.end(),
            [](const TNetDescription& a, const TNetDescription& b) { return Specificity(a) < Specificity(b); });
        std::string text = best.Area;
        TNetCountry country;
        if (text.empty() && geo->FindCountry(best.Country, country))
            text = country.First.empty() ? country.Second : country.First;
        return text.empty() ? "?" : text;
    } catch (...) {
        // Any failure while looking up gives "?" rather than an exception.
        return "?";
    }
}

}  // namespace tlvx
