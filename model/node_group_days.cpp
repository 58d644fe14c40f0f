// The group day index of a node (info link 12): the figures of the node's
// group, the node and every node below it, day by day with each visit and
// visitor counted once. Adding up the nodes' own day records cannot give
// them: a visitor who opens three pages of a group is three of the pages'
// visitors but one of the group's.
//
// A node made with the index has its records from its start. A node made
// before the index existed gets it on the first hit that needs it; the
// hits of that day before it went unrecorded, so its records are complete
// from the next day on, and the index says so in its own link.
//
// The road without cookies knows no visitor a group could count once: its
// hits mark their day's record instead, and the day's group visits and
// visitors read as unknown.
#include <vector>

#include "model/need.h"
#include "model/node_atoms.h"
#include "model/node_info.h"
#include "model/node_period_walk.h"
#include "model/time_split.h"
#include "platform/byte_codec.h"
#include "store/access_modes.h"
#include "store/btree_factory.h"

namespace tlvx {

namespace {

TGroupDayRecord ReadGroupDay(IVirtualAtom& atom) {
    uint8_t bytes[TGroupDayRecord::kSize] = {};
    const int32_t n = atom.Read(0, bytes, TGroupDayRecord::kSize);
    return TGroupDayRecord::FromBytes(bytes, size_t(n > 0 ? n : 0));
}

}  // namespace

Ref<IIndexer> TNodeInfo::NewGroupDayIndex(IVirtualAtom& info, int32_t completeFrom) {
    Ref<IVirtualStorage> storage = StorageOf(info);
    Ref<IVirtualAtom> indexAtom;
    Ref<IIndexer> index = IndexFactory()->CreateIndex(storage, indexAtom, "", "");
    Ref<IVirtualAtom> from = storage->CreateAtom();
    WriteInt32(*from, completeFrom);
    indexAtom->SetLink(kGroupDaysFromLink, from);
    info.SetLink(ilGroupDays, indexAtom);
    return index;
}

void TNodeInfo::AddGroupHit(const THitFacts& hit) {
    if (!hit.newVisit && !hit.newDay && !hit.newVisitor) return;
    Ref<IIndexer> days = OpenIndexLink(ilGroupDays);
    if (!days) days = NewGroupDayIndex(*atom_, DayNumber(hit.when) + 1);
    const std::string key = DayKey(hit.when);
    Ref<IVirtualAtom> day;
    if (!days->Find(key, day) || !day) day = days->Insert(key);
    IVirtualAtom& atom = Need(day, "group day record");
    TGroupDayRecord record = ReadGroupDay(atom);
    record.Visits = WrapAdd(record.Visits, hit.newVisit ? 1 : 0);
    record.Visitors = WrapAdd(record.Visitors, hit.newDay ? 1 : 0);
    record.NewVisitors = WrapAdd(record.NewVisitors, hit.newVisitor ? 1 : 0);
    const auto bytes = record.ToBytes();
    atom.Write(0, bytes.data(), TGroupDayRecord::kSize);
}

void TNodeInfo::MarkGroupDayUncounted(double when) {
    Ref<IIndexer> days = OpenIndexLink(ilGroupDays);
    if (!days) return;
    const std::string key = DayKey(when);
    Ref<IVirtualAtom> day;
    // Most hits find the mark there: they only read.
    if (days->FindWithMode(key, amRead, day) && day && ReadGroupDay(*day).Uncounted != 0) return;
    if (!days->Find(key, day) || !day) day = days->Insert(key);
    IVirtualAtom& atom = Need(day, "group day record");
    TGroupDayRecord record = ReadGroupDay(atom);
    record.Uncounted = 1;
    const auto bytes = record.ToBytes();
    atom.Write(0, bytes.data(), TGroupDayRecord::kSize);
}

std::vector<TDayFigures> TNodeInfo::GetGroupDayFigures(double fromDate, double toDate) {
    std::vector<TDayFigures> figures;
    Ref<IIndexer> days = OpenIndexLink(ilGroupDays);
    WalkDays(days.get(), DayRangeOf(fromDate, toDate), [&](int32_t day, IVirtualAtom& atom) {
        const TGroupDayRecord r = ReadGroupDay(atom);
        figures.push_back({.Day = day, .Visits = r.Visits, .NewVisitors = r.NewVisitors, .Visitors = r.Visitors,
                           .Uncounted = r.Uncounted != 0});
    });
    return figures;
}

int32_t TNodeInfo::GetGroupDaysFrom() {
    if (!atom_->HasLink(ilGroupDays)) return kGroupDaysNever;
    Ref<IVirtualAtom> index = atom_->OpenLinkWithMode(ilGroupDays, amReadLinks);
    uint8_t bytes[4] = {};
    // An index without its first day is no record of what it holds.
    if (!index || index->ReadLinkData(kGroupDaysFromLink, 0, bytes, 4) != 4) return kGroupDaysNever;
    return GetInt32(bytes);
}

}  // namespace tlvx
