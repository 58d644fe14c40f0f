/*
 * Keeps per-visitor records and whole-store return statistics under one root atom. Create adds the
 * links a writable root lacks. RegisterHit updates the visitor index, the visitor's own record and
 * its per-key record, and the first-seen index for a new visitor; on a new visit it also steps the
 * visit histogram and, for a known visitor, the return counters. Readers either build full report
 * rows (ListVisitorsSince) or walk light entries under a reduced atom cache (WalkVisitorEntries),
 * and FirstVisitorKey fills in an entry's first key on demand. Each method that writes calls
 * RequireChange on the root before changing anything.
 */
#include "model/visitor_collection.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "model/byte_order.h"
#include "model/collection_atoms.h"
#include "model/error_notes.h"
#include "model/need.h"
#include "model/node_atoms.h"
#include "model/time_split.h"
#include "platform/byte_codec.h"
#include "platform/clock.h"
#include "store/access_modes.h"
#include "store/virtual_storage.h"

namespace tlvx {

namespace {

// Links of the visitors root.
constexpr int32_t kReturnCountersLink = 0;
constexpr int32_t kVisitorIndexLink = 1;
constexpr int32_t kFirstSeenLink = 2;
constexpr int32_t kCountedReturnsLink = 3;
constexpr int32_t kHistogramLink = 4;
// Links of a visitor atom.
constexpr int32_t kNodeTimesLink = 1;
constexpr int32_t kKeyRecordsLink = 2;

// The atoms a walk of the visitor list leaves in the storage's cache. The
// report program's cache keeps what a page reads to its end (most pages
// read the same records over and over), but the walk reads each visitor
// once: with the whole list cached its memory grew by the list's size,
// 14 MB at 20,000 visitors read with their addresses. A writer's bound is
// plenty for the index's own nodes.
constexpr int32_t kWalkCacheAtoms = 8000;

// While it lives, the cache of atom's storage keeps at most atoms atoms (the
// oldest go first); then it gets its capacity back. Nothing when the
// storage tells nothing of its cache or already keeps fewer.
class TCacheCapacityHold {
public:
    // The capacity is lowered only when the storage exposes IStorageInfo and its current capacity
    // is above atoms; the old value is saved in previous_ for the destructor.
    TCacheCapacityHold(IVirtualAtom& atom, int32_t atoms) : info_(RefCast<IStorageInfo>(StorageOf(atom))) {
        if (info_ && info_->GetCacheCapacity() > atoms) {
            previous_ = info_->GetCacheCapacity();
            info_->SetCacheCapacity(atoms);
        } else {
            // Dropping info_ here is what makes the destructor do nothing when the capacity was
            // left alone.
            info_.reset();
        }
    }
    ~TCacheCapacityHold() {
        if (info_) info_->SetCacheCapacity(previous_);
    }
    // Copying is deleted so that the saved capacity is restored exactly once.
    TCacheCapacityHold(const TCacheCapacityHold&) = delete;
    TCacheCapacityHold& operator=(const TCacheCapacityHold&) = delete;

private:
    Ref<IStorageInfo> info_;
    int32_t previous_ = 0;
};

// The key-index key as a report row shows it: its 4 bytes reversed.
int32_t ReversedKey(const std::string& key) {
    // A key shorter than 4 bytes leaves its remaining bytes zero; bytes past the fourth are
    // ignored.
    std::array<uint8_t, 4> bytes{};
    for (size_t i = 0; i < bytes.size() && i < key.size(); ++i) bytes[i] = uint8_t(key[i]);
    // The reversed bytes are then read back with GetU32, so the row shows the stored key in the
    // opposite byte order.
    ReverseBytes(bytes.data(), 4);
    return int32_t(GetU32(bytes.data()));
}

}  // namespace

TGUID VisitorGuid(std::string_view visitorId) {
    if (std::optional<TGUID> id = StrToGuid(visitorId)) return *id;
    throw std::invalid_argument("'" + std::string(visitorId) + "' is not a valid GUID value");
}

TVisitHistogram StepVisitHistogram(TVisitHistogram h, int32_t visits) {
    // The bucket a count enters with, and the one it leaves.
    int enter;
    // Only these counts move a visitor into a new bucket: 1, 2, 3, 4, 6 and 11 start buckets 0 to
    // 5. Counts such as 5, 7 or 12 leave the histogram unchanged, because the visitor is still in
    // the same bucket.
    switch (visits) {
        case 1: enter = 0; break;
        case 2: enter = 1; break;
        case 3: enter = 2; break;
        case 4: enter = 3; break;
        case 6: enter = 4; break;
        case 11: enter = 5; break;
        default: return h;
    }
    int32_t& into = h.Visitors[size_t(enter)];
    into = WrapAdd(into, 1);
    // When a visitor reaches 6 visits, bucket 4 gains one and bucket 3 loses one, but bucket 3 is
    // never taken below 0. A count of 1 has no earlier bucket to leave.
    if (enter > 0 && h.Visitors[size_t(enter - 1)] > 0) --h.Visitors[size_t(enter - 1)];
    return h;
}

TReturnCounters StepReturnCounters(TReturnCounters r, double elapsed) {
    // Elapsed is in days and the thresholds are nested. For example, 0.5 days raises the 1-day,
    // 7-day and 30-day counters but not the 1-hour one, and 0.02 days (below 1/24, about 0.0417)
    // raises all four.
    if (elapsed <= 1.0 / 24) r.Within1Hour = WrapAdd(r.Within1Hour, 1);
    if (elapsed <= 1) r.Within1Day = WrapAdd(r.Within1Day, 1);
    if (elapsed <= 7) r.Within7Days = WrapAdd(r.Within7Days, 1);
    if (elapsed <= 30) r.Within30Days = WrapAdd(r.Within30Days, 1);
    return r;
}

Ref<IVisitorCollection> TVisitorCollection::Create(const Ref<IVirtualAtom>& root) {
    Need(root, "visitors root");
    Ref<TVisitorCollection> visitors = MakeRef<TVisitorCollection>(root);
    if (!IsReadOnlyAtom(*root)) {
        for (int32_t link : {kVisitorIndexLink, kFirstSeenLink})
            if (!root->HasLink(link)) CreateIndexAt(*root, link);
        // Zeroed return counters are made before the counted-returns link below, which reads them
        // for its start value.
        visitors->RecordAtom(kReturnCountersLink, kReturnCountersSize);
        if (!root->HasLink(kCountedReturnsLink)) {
            // A store made before returns were counted starts from the
            // 30-day counter.
            int32_t start = visitors->GetReturnCounters().Within30Days;
            // The start value is taken from the 30-day counter so that GetReturnCount agrees with
            // the counters an older store already holds.
            WriteInt32(*visitors->RecordAtom(kCountedReturnsLink, 4), start);
        }
    }
    // This also runs for a read-only root, so both indexes are opened whether or not anything was
    // made above.
    for (int32_t link : {kVisitorIndexLink, kFirstSeenLink}) OpenIndexAt(*root, link);
    return visitors;
}

// Returns the existing atom at link. For a read-only root it returns null instead of creating one;
// otherwise it creates the atom filled with size zero bytes.
Ref<IVirtualAtom> TVisitorCollection::RecordAtom(int32_t link, int32_t size) {
    if (Ref<IVirtualAtom> atom = OpenLinkAt(*root_, link)) return atom;
    if (IsReadOnlyAtom(*root_)) return nullptr;
    Ref<IVirtualAtom> atom = OpenOrCreateLinkAt(*root_, link);
    std::vector<uint8_t> zeros(size_t(size), 0);
    atom->Write(0, zeros.data(), size);
    return atom;
}

Ref<IVirtualAtom> TVisitorCollection::FindVisitor(const TGUID& id) {
    Ref<IIndexer> index = OpenIndexAt(*root_, kVisitorIndexLink);
    if (!index) return nullptr;
    Ref<IVirtualAtom> visitor;
    if (!index->Find(GuidKey(id), visitor)) return nullptr;
    // A key that is found must have a visitor atom; Need raises when it does not.
    Need(visitor, "visitor atom");
    return visitor;
}

void TVisitorCollection::AddFirstSeen(int32_t key, const TGUID& id) {
    Ref<IIndexer> firstSeen = OpenOrCreateIndexAt(*root_, kFirstSeenLink);
    // Several visitors first seen with the same key share one entry, and each adds its 16 GUID
    // bytes at the end of it, so two visitors give 32 bytes.
    Ref<IVirtualAtom> entry = FindOrInsert(*firstSeen, LittleEndianKey32(uint32_t(key)));
    auto bytes = id.ToBytes();
    entry->Write(entry->GetSize(), bytes.data(), int32_t(bytes.size()));
}

void TVisitorCollection::CountHistogram(int32_t visits) {
    Ref<IVirtualAtom> atom = RecordAtom(kHistogramLink, kVisitHistogramSize);
    Need(atom, "visit histogram");
    WriteVisitHistogram(*atom, StepVisitHistogram(ReadVisitHistogram(*atom), visits));
}

void TVisitorCollection::CountReturn(double elapsed) {
    Ref<IVirtualAtom> counters = RecordAtom(kReturnCountersLink, kReturnCountersSize);
    Need(counters, "return counters");
    WriteReturnCounters(*counters, StepReturnCounters(ReadReturnCounters(*counters), elapsed));
    // Counted returns rise on every call, even when elapsed is past 30 days and no window counter
    // changed.
    Ref<IVirtualAtom> counted = RecordAtom(kCountedReturnsLink, 4);
    Need(counted, "counted returns");
    WriteInt32(*counted, WrapAdd(ReadInt32(*counted), 1));
}

bool TVisitorCollection::RegisterHit(std::string& visitorId, int32_t key, bool isNewVisitor, bool isNewVisit,
                                     double time) {
    bool known = false;
    try {
        // The new id is written back to the caller's string even if a later step fails.
        if (visitorId.empty()) {
            visitorId = GuidToStr(NewGuid());
            isNewVisitor = true;
        }
        const TGUID id = VisitorGuid(visitorId);
        RequireChange(*root_);
        // Per-key times use the clock, whereas the visitor record uses the hit's time.
        const double now = Clock().Now();

        Ref<IVirtualAtom> visitor;
        {
            Ref<IIndexer> index = OpenOrCreateIndexAt(*root_, kVisitorIndexLink);
            bool inserted = false;
            // Whether the index gained a new entry decides known, and so the return value.
            visitor = FindOrInsert(*index, GuidKey(id), &inserted);
            known = !inserted;
        }
        TVisitorRecord record;
        if (known) {
            record = ReadVisitorRecord(*visitor);
        } else {
            // A new visitor's last hit starts at time, so previousHit equals time. Its return is
            // not counted anyway, because known is false.
            record.LastHit = time;
            record.FirstVisit = time;
            WriteVisitorRecord(*visitor, record);
            AddFirstSeen(key, id);
        }
        const double previousHit = record.LastHit;
        record.LastHit = time;
        record.Hits = WrapAdd(record.Hits, 1);
        WriteVisitorRecord(*visitor, record);

        {
            Ref<IIndexer> keys = OpenOrCreateIndexAt(*visitor, kKeyRecordsLink);
            bool inserted = false;
            Ref<IVirtualAtom> entry = FindOrInsert(*keys, LittleEndianKey32(uint32_t(key)), &inserted);
            TVisitorKeyRecord k;
            // A newly inserted key record starts with both times at now; an existing one is read
            // back first so that its counts carry on.
            if (inserted) k.LastTime = k.FirstTime = now;
            else k = ReadVisitorKeyRecord(*entry);
            k.Hits = WrapAdd(k.Hits, 1);
            if (isNewVisit) k.Visits = WrapAdd(k.Visits, 1);
            k.LastTime = now;  // the clock, not the hit's time
            WriteVisitorKeyRecord(*entry, k);
        }

        // The visit count is raised before the histogram step, so StepVisitHistogram sees the new
        // total, for example 6 after a fifth visit.
        if (isNewVisit) {
            record.Visits = WrapAdd(record.Visits, 1);
            WriteVisitorRecord(*visitor, record);
            CountHistogram(record.Visits);
            // Only a visitor the store knew has a previous hit to measure
            // the return from.
            if (!isNewVisitor && known) CountReturn(time - previousHit);
        }
    } catch (...) {
        // Any failure, including an invalid id, ends the call here. The return value is whatever
        // known was when the failure happened.
        NoteError(kNoteVisitorHit);
    }
    return known;
}

TReturnCounters TVisitorCollection::GetReturnCounters() {
    Ref<IVirtualAtom> atom = OpenLinkAt(*root_, kReturnCountersLink);
    return atom ? ReadReturnCounters(*atom) : TReturnCounters{};
}

int32_t TVisitorCollection::GetReturnCount() {
    Ref<IVirtualAtom> atom = OpenLinkAt(*root_, kCountedReturnsLink);
    return atom ? ReadInt32(*atom) : 0;
}

TVisitHistogram TVisitorCollection::GetVisitHistogram() {
    // Unlike the return counters, this goes through RecordAtom, so reading from a writable root
    // creates a zeroed histogram.
    Ref<IVirtualAtom> atom = RecordAtom(kHistogramLink, kVisitHistogramSize);
    return atom ? ReadVisitHistogram(*atom) : TVisitHistogram{};
}

double TVisitorCollection::GetVisitorNodeTime(std::string_view node, std::string_view visitorId) {
    Ref<IVirtualAtom> visitor = FindVisitor(VisitorGuid(visitorId));
    if (!visitor) return 0;
    // On a writable visitor atom, even this read makes an empty node-time index if none exists.
    Ref<IIndexer> times = !IsReadOnlyAtom(*visitor) ? OpenOrCreateIndexAt(*visitor, kNodeTimesLink)
                                              : OpenIndexAt(*visitor, kNodeTimesLink);
    if (!times) return 0;
    Ref<IVirtualAtom> entry = FindForReading(*times, node);
    return entry ? ReadDateTimeAtom(*entry) : 0;
}

void TVisitorCollection::SetVisitorNodeTime(std::string_view node, std::string_view visitorId, double time) {
    // The id is checked before RequireChange, so an invalid id raises without asking for a change.
    // An unknown visitor still asks for it and then returns.
    const TGUID id = VisitorGuid(visitorId);
    RequireChange(*root_);
    Ref<IVirtualAtom> visitor = FindVisitor(id);
    if (!visitor) return;
    Ref<IIndexer> times = OpenOrCreateIndexAt(*visitor, kNodeTimesLink);
    WriteDateTimeAtom(*FindOrInsert(*times, node), time);
}

std::vector<std::string> TVisitorCollection::ListVisitorNodes(std::string_view visitorId) {
    Ref<IVirtualAtom> visitor = FindVisitor(VisitorGuid(visitorId));
    if (!visitor) return {};
    Ref<IIndexer> times = OpenIndexAt(*visitor, kNodeTimesLink);
    return times ? IndexKeys(*times) : std::vector<std::string>{};
}

int32_t TVisitorCollection::DeleteVisitorsOfDay(double date) {
    RequireChange(*root_);
    // A date of 0 clears both indexes completely and reports 0, not the number of visitors
    // removed.
    if (date == 0) {
        for (int32_t link : {kVisitorIndexLink, kFirstSeenLink})
            if (Ref<IIndexer> index = OpenIndexAt(*root_, link)) index->Clear();
        return 0;
    }
    Ref<IIndexer> index = OpenIndexAt(*root_, kVisitorIndexLink);
    if (!index) return 0;
    std::vector<std::string> doomed;
    {
        // The cursor holds its path of nodes open: it goes before the first
        // delete.
        Ref<IIndexerCursor> cursor;
        if (index->GetCursor(cursor)) {
            do {
                Ref<IVirtualAtom> visitor = cursor->GetValueWithMode(amRead);
                // Only the day part of the two dates is compared, so any time on the same day
                // matches.
                if (WholeDay(ReadVisitorRecord(Need(visitor, "visitor atom")).FirstVisit) == WholeDay(date))
                    doomed.push_back(cursor->GetKey());
            } while (cursor->Next());
        }
    }
    for (const std::string& key : doomed) index->Delete(key);
    return int32_t(doomed.size());
}

namespace {

// The record as the visitor list reads it: negative counts as 0, a missing
// last hit as the first visit. False for a visitor first seen before date's
// day or without both times.
bool ReadListedRecord(IVirtualAtom& visitor, double date, TVisitorRecord& record) {
    // For example, a record with LastHit 0 and FirstVisit 45000.5 reads as LastHit 45000.5, and it
    // is listed for any date whose day is 45000 or earlier.
    record = ReadVisitorRecord(visitor);
    if (record.LastHit == 0) record.LastHit = record.FirstVisit;
    record.Hits = std::max(record.Hits, 0);
    record.Visits = std::max(record.Visits, 0);
    return record.LastHit > 0 && record.FirstVisit > 0 && WholeDay(record.FirstVisit) >= WholeDay(date);
}

}  // namespace

bool TVisitorCollection::ReadRow(IVirtualAtom& visitor, double date, TVObject& row) {
    TVisitorRecord record;
    if (!ReadListedRecord(visitor, date, record)) return false;
    row.Hits = record.Hits;
    row.Visits = record.Visits;
    row.LastTime = record.LastHit;
    row.FirstTime = record.FirstVisit;
    try {
        // A failure while reading node names is handled here and keeps the names gathered so far.
        // A failure in the key index below is not, and reaches WalkVisitors, which drops the row.
        if (Ref<IIndexer> times = OpenIndexAt(visitor, kNodeTimesLink)) {
            Ref<IIndexerCursor> cursor;
            if (times->GetCursor(cursor)) {
                do row.Nodes.push_back(cursor->GetKey());
                while (cursor->Next());
            }
        }
    } catch (...) {
        NoteError(kNoteVisitorNodes);
    }
    if (Ref<IIndexer> keys = OpenIndexAt(visitor, kKeyRecordsLink))
        for (const std::string& key : IndexKeys(*keys)) row.Keys.push_back(ReversedKey(key));
    // A visitor with no key records gets no row, even when its record passed the date test.
    return !row.Keys.empty();
}

template <class Visit>
void TVisitorCollection::WalkVisitors(uint8_t mode, Visit visit) {
    Ref<IIndexer> index = OpenIndexAt(*root_, kVisitorIndexLink);
    Ref<IIndexerCursor> cursor;
    if (!index || !index->GetCursor(cursor)) return;
    do {
        try {
            std::string key = cursor->GetKey();
            // Any key that is not 16 bytes cannot be a GUID, so it is treated as an unreadable
            // visitor.
            if (key.size() != 16) throw std::runtime_error("Visitor key is not a GUID");
            const TGUID id = TGUID::FromBytes(reinterpret_cast<const uint8_t*>(key.data()));
            Ref<IVirtualAtom> visitor = cursor->GetValueWithMode(mode);
            Need(visitor, "visitor atom");
            visit(id, visitor);
        } catch (...) {
            // Catching each visitor's failure separately keeps the walk going with the next cursor
            // position.
            NoteError(kNoteVisitorRow);
        }
    } while (cursor->Next());
}

TVisitorList TVisitorCollection::ListVisitorsSince(double date) {
    TVisitorList list;
    WalkVisitors(amRead, [&](const TGUID& id, const Ref<IVirtualAtom>& visitor) {
        TVObject row;
        row.VisitorId = id;
        if (ReadRow(*visitor, date, row)) list.push_back({GuidToStr(id), std::move(row)});
    });
    return list;
}

void TVisitorCollection::WalkVisitorEntries(double date, const std::function<void(TVisitorEntry&)>& visit) {
    // The hold lasts until this method returns, and its destructor then gives the cache its
    // earlier capacity back.
    const TCacheCapacityHold hold(*root_, kWalkCacheAtoms);
    WalkVisitors(amRead, [&](const TGUID& id, const Ref<IVirtualAtom>& visitor) {
        TVisitorRecord record;
        // Checking only that the key-index link exists avoids opening the index for every visitor.
        if (!ReadListedRecord(*visitor, date, record) || !visitor->HasLink(kKeyRecordsLink)) return;
        TVisitorEntry entry;
        entry.VisitorId = id;
        entry.Hits = record.Hits;
        entry.Visits = record.Visits;
        entry.LastTime = record.LastHit;
        entry.FirstTime = record.FirstVisit;
        entry.Atom = visitor;
        visit(entry);
    });
}

std::optional<int32_t> FirstVisitorKey(TVisitorEntry& entry) {
    if (entry.KeyRead) return entry.FirstKey;
    // KeyRead is set before the read, so a failed or empty read is not tried again and FirstKey
    // stays empty.
    entry.KeyRead = true;
    try {
        Ref<IIndexer> keys = OpenIndexAt(Need(entry.Atom, "visitor atom"), kKeyRecordsLink);
        Ref<IIndexerCursor> cursor;
        // Only the cursor's first key is read, which is the first key in index order, matching
        // Keys.front() of the row.
        if (keys && keys->GetCursor(cursor)) entry.FirstKey = ReversedKey(cursor->GetKey());
    } catch (...) {
        NoteError(kNoteVisitorRow);
    }
    return entry.FirstKey;
}

}  // namespace tlvx
