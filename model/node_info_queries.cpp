// The statistics queries over one node's records.
//
// Every query reads the stored records afresh and changes nothing, so they
// all work on a read-only database; a missing link reads as empty. Periods
// are walked from their first day with a cursor over the day index, and
// every atom, index and cursor opened here is released before returning.
#include "model/node_info.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "model/byte_order.h"
#include "model/error_notes.h"
#include "model/need.h"
#include "model/node_atoms.h"
#include "model/node_day_lists.h"
#include "model/node_period_walk.h"
#include "model/time_split.h"
#include "platform/byte_codec.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "store/access_modes.h"

namespace tlvx {

namespace {

// Index key of the catch-all source. SourceKey maps empty or blank names to it, the first-seen and
// became-useful counts leave it out, GetTopSource passes it over unless includeUnknown is set, and
// GetUnknownShares measures its part of each day's hits.
constexpr std::string_view kUnknownSource = "UNKNOWN";

// The link's atom opened for reading, null when the link is empty.
Ref<IVirtualAtom> ReadLink(IVirtualAtom& atom, int32_t link) {
    if (!atom.HasLink(link)) return nullptr;
    return atom.OpenLinkWithMode(link, amRead);
}

template <class TRecord>
TRecord ReadRecord(IVirtualAtom& atom) {
    // The buffer starts zeroed, and FromBytes gets only the count actually read, a negative result
    // counting as 0. A record shorter than kSize, or one that cannot be read, therefore never
    // exposes stale bytes.
    uint8_t bytes[TRecord::kSize] = {};
    int32_t n = atom.Read(0, bytes, TRecord::kSize);
    return TRecord::FromBytes(bytes, size_t(std::max(n, 0)));
}

template <class TRecord>
TRecord ReadLinkedRecord(IVirtualAtom& atom, int32_t link) {
    // A missing link gives a default-constructed record, so callers cannot tell an empty link from
    // a stored record of defaults.
    Ref<IVirtualAtom> target = ReadLink(atom, link);
    return target ? ReadRecord<TRecord>(*target) : TRecord{};
}

double ReadDouble(IVirtualAtom& atom) {
    // The read's result is not checked; because the buffer is zeroed, bytes that were not read
    // decode as zero bytes.
    uint8_t bytes[8] = {};
    atom.Read(0, bytes, 8);
    return GetDouble(bytes);
}

// The source a name means where empty or blank text stands for "UNKNOWN".
std::string SourceKey(std::string_view source) {
    // Only blankness is tested: " web " keeps its spaces and case, while "" or "   " becomes
    // "UNKNOWN".
    if (TrimBytes(source).empty()) return std::string(kUnknownSource);
    return std::string(source);
}

Ref<IVirtualAtom> FindEntry(IIndexer* index, std::string_view key) {
    Ref<IVirtualAtom> entry;
    // A null index is treated like a missing key, so callers can pass OpenIndexLink's result
    // straight in and test only the returned entry.
    if (!index || !index->FindWithMode(key, amRead, entry)) return nullptr;
    return entry;
}

// Calls visit for every key of index in ascending order with the cursor on
// it; the cursor is released before returning.
template <class F>
void ForEachKey(IIndexer* index, F visit) {
    if (!index) return;
    Ref<IIndexerCursor> cursor;
    // A failed cursor or an empty index visits nothing. Otherwise the do-while visits the first
    // key before the first Next, so a single-key index is visited exactly once.
    if (!index->GetCursor(cursor) || !cursor || cursor->IsEmpty()) return;
    do visit(*cursor);
    while (cursor->Next());
}

// The rows of a day's source or transition list, empty when it has none.
std::vector<TSourceDayRow> DaySourceRows(IVirtualAtom& day, int32_t link) {
    Ref<IVirtualAtom> list = ReadLink(day, link);
    return list ? ReadSourceDayRows(*list) : std::vector<TSourceDayRow>{};
}

// The day's row of one source; zero counters when there is none.
TSourceDayRow DaySourceRow(IVirtualAtom& day, int32_t link, uint64_t number) {
    // A default row is returned when the day has no such list or the number is not in it, which is
    // why FindSourceDayRow's result is not checked.
    TSourceDayRow row;
    Ref<IVirtualAtom> list = ReadLink(day, link);
    if (list) FindSourceDayRow(*list, number, row);
    return row;
}

int32_t DayVisitorCounter(IVirtualAtom& day) {
    // The bytes are zeroed first, so bytes the link-data read does not fill stay zero; the four
    // bytes are decoded with GetU32 and taken as signed.
    uint8_t bytes[4] = {0, 0, 0, 0};
    day.ReadLinkData(dlVisitorCount, 0, bytes, 4);
    return static_cast<int32_t>(GetU32(bytes));
}

// The sources of the index whose day (dayOf the cursor on its key; none
// for a source without one) lies in the period.
template <class F>
int32_t CountSourcesOfDaysIn(IIndexer* sources, double fromDate, double toDate, F dayOf) {
    // Both ends of the range are inclusive: with First 100 and Last 102, a source whose day is
    // 102.0 counts and one of 103.0 does not. An empty range returns 0 without opening a cursor.
    const TDayRange range = DayRangeOf(fromDate, toDate);
    if (range.Empty()) return 0;
    int32_t count = 0;
    ForEachKey(sources, [&](IIndexerCursor& c) {
        const std::optional<double> day = dayOf(c);
        if (day && *day >= double(range.First) && *day <= double(range.Last)) ++count;
    });
    return count;
}

TCObjectList Sorted(TCObjectList list, TListOrder order) {
    SortCObjects(list, order);
    return list;
}

// Names of source entries by atom number, for the day lists, which name a
// source by its entry's number. Each entry is opened once per query; one
// that cannot be opened is noted and its rows are skipped.
class TSourceNames {
public:
    // Each instance is built inside one query, so its cache never outlasts that query.
    explicit TSourceNames(Ref<IVirtualStorage> storage) : storage_(std::move(storage)) {}

    const std::string* Find(uint64_t number) {
        // try_emplace inserts an empty optional on the first lookup of a number. A failed open is
        // cached as well, so each bad number is opened, and noted, at most once per query.
        auto [it, fresh] = names_.try_emplace(number);
        if (fresh) it->second = Open(number);
        return it->second ? &*it->second : nullptr;
    }

private:
    std::optional<std::string> Open(uint64_t number) {
        try {
            // Atom numbers are 32-bit. A larger row number goes through the same catch as an entry
            // that fails to open.
            if (number > 0xFFFFFFFFull) throw std::out_of_range("Source number beyond an atom number");
            TAtomID id{storage_->GetStorageID(), static_cast<uint32_t>(number), 0};
            Ref<IVirtualAtom> entry = storage_->OpenAtomWithMode(id, amRead);
            return Need(entry, "source entry").GetAsString();
        } catch (...) {
            NoteError(kNoteDaySources);
            return std::nullopt;
        }
    }

    Ref<IVirtualStorage> storage_;
    std::unordered_map<uint64_t, std::optional<std::string>> names_;
};

// Appends the day's sources to list in row order, each row as a line with
// its counters (number 0 names no source).
template <class F>
void ForEachDaySource(IVirtualAtom& day, TSourceNames& names, F visit) {
    // Rows are visited in stored order. A row numbered 0, or one whose name cannot be read, is
    // skipped, so visit only ever sees named sources.
    for (const TSourceDayRow& row : DaySourceRows(day, dlSourceList)) {
        if (row.Number == 0) continue;
        if (const std::string* name = names.Find(row.Number)) visit(*name, row);
    }
}

}  // namespace

// The sum of one counter of the day records over a period, wrapping as the
// stored 32-bit counters do.
int32_t TNodeInfo::SumDayField(double fromDate, double toDate, int32_t TNodeDayRecord::*field) {
    // WalkDayBytes hands over each day record's bytes up to kSize, and field picks one member of
    // the decoded record. This lets the three day-counter queries share one walk.
    int32_t sum = 0;
    Ref<IIndexer> days = OpenIndexLink(ilDays);
    WalkDayBytes(days.get(), DayRangeOf(fromDate, toDate), TNodeDayRecord::kSize,
                 [&](int32_t, const uint8_t* bytes, size_t size) {
                     sum = WrapAdd(sum, TNodeDayRecord::FromBytes(bytes, size).*field);
                 });
    return sum;
}

void TNodeInfo::AddDayFigures(const TDayRange& range, std::map<int32_t, TDayFigures>& figures) {
    // figures may already hold entries for the same days. Each day's entry is created on first use
    // and then added to, so calls for several nodes accumulate per day.
    Ref<IIndexer> days = OpenIndexLink(ilDays);
    WalkDays(days.get(), range, [&](int32_t day, IVirtualAtom& dayAtom) {
        const TNodeDayRecord record = ReadRecord<TNodeDayRecord>(dayAtom);
        TDayFigures& f = figures[day];
        f.Day = day;
        f.Hits = WrapAdd(f.Hits, record.Hits);
        f.Visits = WrapAdd(f.Visits, record.Visits);
        f.NewVisitors = WrapAdd(f.NewVisitors, record.NewVisitors);
        // Visitors come from the day atom's link data, not from the day record that supplies the
        // other three figures.
        f.Visitors = WrapAdd(f.Visitors, DayVisitorCounter(dayAtom));
    });
}

int32_t TNodeInfo::GetDayHits(double fromDate, double toDate) {
    return SumDayField(fromDate, toDate, &TNodeDayRecord::Hits);
}

int32_t TNodeInfo::GetDayVisits(double fromDate, double toDate) {
    return SumDayField(fromDate, toDate, &TNodeDayRecord::Visits);
}

int32_t TNodeInfo::GetDayNewVisitors(double fromDate, double toDate) {
    return SumDayField(fromDate, toDate, &TNodeDayRecord::NewVisitors);
}

int32_t TNodeInfo::GetDayVisitors(double fromDate, double toDate) {
    // This is the same walk as SumDayField. The visitor count lives in link data rather than in
    // the record, so each day atom is opened instead of just its record bytes read.
    int32_t sum = 0;
    Ref<IIndexer> days = OpenIndexLink(ilDays);
    WalkDays(days.get(), DayRangeOf(fromDate, toDate),
             [&](int32_t, IVirtualAtom& day) { sum = WrapAdd(sum, DayVisitorCounter(day)); });
    return sum;
}

int32_t TNodeInfo::GetDayVisitorCount(double day) {
    // A day that ClampedDay rejects answers 0 without opening the day index; a day with no record
    // also answers 0.
    int64_t number = 0;
    if (!ClampedDay(day, number)) return 0;
    Ref<IIndexer> days = OpenIndexLink(ilDays);
    Ref<IVirtualAtom> dayAtom = FindDay(days.get(), number);
    return dayAtom ? DayVisitorCounter(*dayAtom) : 0;
}

double TNodeInfo::GetLastDay() {
    Ref<IIndexer> days = OpenIndexLink(ilDays);
    int32_t day = 0;
    // With no day record, Created from the counter record is returned instead, so a node that was
    // never hit reports its creation time.
    return LastStoredDay(days.get(), day) ? double(day) : Counters().Created;
}

// The keys of the index at a link of the info atom, in index order.
StringArray TNodeInfo::KeysOfIndexLink(int32_t link) {
    StringArray names;
    Ref<IIndexer> index = OpenIndexLink(link);
    ForEachKey(index.get(), [&](IIndexerCursor& c) { names.push_back(c.GetKey()); });
    return names;
}

StringArray TNodeInfo::GetSourceNames() { return KeysOfIndexLink(ilSources); }

TCObjectList TNodeInfo::GetSourceList(TListOrder order) {
    TCObjectList list;
    // An entry that cannot be opened, or has no record link, still yields a line with a default
    // record's counters, so the list has one line per key.
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    ForEachKey(sources.get(), [&](IIndexerCursor& c) {
        Ref<IVirtualAtom> entry = c.GetValueWithMode(amRead);
        TSourceRecord r = entry ? ReadLinkedRecord<TSourceRecord>(*entry, slRecord) : TSourceRecord{};
        list.push_back({c.GetKey(), TCObject(r.Hits, r.Visits, r.Visitors, r.LastTime)});
    });
    if (list.empty()) return list;
    return Sorted(std::move(list), order);
}

StringArray TNodeInfo::GetPrevNodeNames() { return KeysOfIndexLink(ilPrevNodes); }

TCObjectList TNodeInfo::GetPrevNodeList(TListOrder order) {
    TCObjectList list;
    Ref<IIndexer> prev = OpenIndexLink(ilPrevNodes);
    ForEachKey(prev.get(), [&](IIndexerCursor& c) {
        Ref<IVirtualAtom> count = c.GetValueWithMode(amRead);
        list.push_back({c.GetKey(), TCObject(count ? ReadInt32(*count) : 0, 0, 0)});
    });
    if (list.empty()) return list;
    // Only Hits order is kept here; any other order sorts by name. Each line carries only a count,
    // with the other two counters at 0.
    return Sorted(std::move(list), order == TListOrder::Hits ? order : TListOrder::Text);
}

int32_t TNodeInfo::GetPrevNodeCount(std::string_view prevNode) {
    Ref<IIndexer> prev = OpenIndexLink(ilPrevNodes);
    Ref<IVirtualAtom> count = FindEntry(prev.get(), prevNode);
    // -1 tells a previous node that was never seen apart from one stored with a count of 0.
    if (!count) return -1;
    return ReadInt32(*count);
}

int32_t TNodeInfo::GetSourceTransitions(std::string_view source) {
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    Ref<IVirtualAtom> entry = FindEntry(sources.get(), SourceKey(source));
    if (!entry) return -1;
    // The transitions total is Counts[0] of the weekday record; -1 above again means there is no
    // such source.
    return ReadLinkedRecord<TSourceWeekdays>(*entry, slWeekdays).Counts[0];
}

int32_t TNodeInfo::GetSourceDaySum(std::string_view source, int32_t kind, double fromDate, double toDate) {
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    // The name is looked up exactly as given, without the blank-to-UNKNOWN mapping that
    // GetSourceTransitions and the time lookups apply.
    Ref<IVirtualAtom> entry = FindEntry(sources.get(), source);
    if (!entry) return 0;
    uint64_t number = AtomNumberOf(entry);
    // Day lists name sources by atom number, so only the number is kept. The entry and the sources
    // index are dropped before the day index is opened, so just one index is held during the walk.
    entry.reset();
    sources.reset();
    int32_t sum = 0;
    Ref<IIndexer> days = OpenIndexLink(ilDays);
    WalkDays(days.get(), DayRangeOf(fromDate, toDate), [&](int32_t, IVirtualAtom& day) {
        TSourceDayRow row = DaySourceRow(day, dlSourceList, number);
        // kind 1 sums visits, kind 2 sums visitors, and any other value sums hits.
        sum = WrapAdd(sum, kind == 1 ? row.Visits : kind == 2 ? row.Visitors : row.Hits);
    });
    return sum;
}

int32_t TNodeInfo::GetSourceDayTransitions(std::string_view source, double fromDate, double toDate) {
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    Ref<IVirtualAtom> entry = FindEntry(sources.get(), source);
    if (!entry) return 0;
    uint64_t number = AtomNumberOf(entry);
    entry.reset();
    sources.reset();
    int32_t sum = 0;
    Ref<IIndexer> days = OpenIndexLink(ilDays);
    WalkDays(days.get(), DayRangeOf(fromDate, toDate), [&](int32_t, IVirtualAtom& day) {
        // The same source number is looked up in the day's transition list instead of its source
        // list, and that row's Hits column is summed.
        sum = WrapAdd(sum, DaySourceRow(day, dlTransitionList, number).Hits);
    });
    return sum;
}

int32_t TNodeInfo::CountSourcesUsedAfter(double day) {
    int32_t count = 0;
    // The limit and each source's last time both go through WholeDay, and the test is strict, so a
    // last time whose WholeDay equals the limit is not counted.
    const double limit = WholeDay(day);
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    ForEachKey(sources.get(), [&](IIndexerCursor& c) {
        Ref<IVirtualAtom> entry = c.GetValueWithMode(amRead);
        if (!entry) return;
        if (WholeDay(ReadLinkedRecord<TSourceRecord>(*entry, slRecord).LastTime) > limit) ++count;
    });
    return count;
}

int32_t TNodeInfo::CountSourcesUsefulBefore(double day) {
    int32_t count = 0;
    const double limit = WholeDay(day);
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    ForEachKey(sources.get(), [&](IIndexerCursor& c) {
        Ref<IVirtualAtom> entry = c.GetValueWithMode(amRead);
        if (!entry) return;
        Ref<IVirtualAtom> since = ReadLink(*entry, slUsefulSince);
        // Only entries with a useful-since link can count. The test is strict, so a WholeDay equal
        // to the limit does not count.
        if (since && WholeDay(ReadDouble(*since)) < limit) ++count;
    });
    return count;
}

int32_t TNodeInfo::CountSourcesBecameUseful(double fromDate, double toDate) {
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    return CountSourcesOfDaysIn(sources.get(), fromDate, toDate, [](IIndexerCursor& c) -> std::optional<double> {
        // The catch-all source never counts as having become useful, and a source without a
        // useful-since link gives no day, so it is not counted either.
        if (c.GetKey() == kUnknownSource) return std::nullopt;
        Ref<IVirtualAtom> entry = c.GetValueWithMode(amRead);
        Ref<IVirtualAtom> since = entry ? ReadLink(*entry, slUsefulSince) : nullptr;
        if (!since) return std::nullopt;
        return WholeDay(ReadDouble(*since));
    });
}

int32_t TNodeInfo::CountSourcesFirstSeen(double fromDate, double toDate) {
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    return CountSourcesOfDaysIn(sources.get(), fromDate, toDate, [](IIndexerCursor& c) -> std::optional<double> {
        if (c.GetKey() == kUnknownSource) return std::nullopt;
        Ref<IVirtualAtom> entry = c.GetValueWithMode(amRead);
        if (!entry) return std::nullopt;
        // An entry whose record link is empty reads a default record, and that record's FirstTime
        // is what gets compared.
        return WholeDay(ReadLinkedRecord<TSourceRecord>(*entry, slRecord).FirstTime);
    });
}

// One walk over the period's day lists gives what asking every source for
// every day gives: each day's rows are matched against the numbers of the
// sources the index holds (rows naming no source count nowhere).
FloatArray TNodeInfo::GetUnknownShares(double fromDate) {
    int64_t first = 0, today = 0;
    // Shares run from first up to, but not including, today: with first 45000 and today 45003, the
    // array holds three shares, for days 45000, 45001 and 45002. A rejected date, or a start not
    // before today, gives an empty array.
    if (!ClampedDay(fromDate, first) || !ClampedDay(Clock().Now(), today) || first >= today) return {};
    FloatArray shares(size_t(today - first), 0.0);

    // known holds the atom number of every source entry, so rows naming any other number stay out
    // of a day's total. unknown stays 0 when there is no UNKNOWN entry; since rows numbered 0 are
    // skipped, it then matches nothing.
    std::unordered_set<uint64_t> known;
    uint64_t unknown = 0;
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    ForEachKey(sources.get(), [&](IIndexerCursor& c) {
        // Mode 0 reads only the entry's number and holds nothing open.
        Ref<IVirtualAtom> entry = c.GetValueWithMode(0);
        if (!entry) return;
        uint64_t number = AtomNumberOf(entry);
        known.insert(number);
        if (c.GetKey() == kUnknownSource) unknown = number;
    });
    sources.reset();
    if (known.empty()) return shares;

    Ref<IIndexer> days = OpenIndexLink(ilDays);
    // Days without a record are not visited and keep the share of 0 they were given.
    WalkDays(days.get(), TDayRange{first, today - 1}, [&](int32_t day, IVirtualAtom& dayAtom) {
        int32_t all = 0, ofUnknown = 0;
        uint64_t previous = 0;
        for (const TSourceDayRow& row : DaySourceRows(dayAtom, dlSourceList)) {
            // A source's row is the first with its number; the list is sorted.
            if (row.Number == 0 || row.Number == previous || !known.count(row.Number)) continue;
            previous = row.Number;
            all = WrapAdd(all, row.Hits);
            if (row.Number == unknown) ofUnknown = WrapAdd(ofUnknown, row.Hits);
        }
        // For example, 50 unknown hits out of 200 give 25.0. A day total of 0 gives 0, or 100 when
        // the unknown sum is positive.
        double share = all == 0 ? (ofUnknown > 0 ? 100.0 : 0.0) : double(ofUnknown) / double(all) * 100;
        shares[size_t(day - first)] = share;
    });
    return shares;
}

// The address a 4-byte key of the IP index names (the key is the address
// big-endian); false for a key of another length.
bool AddressKey(IIndexerCursor& cursor, uint32_t& ip) {
    // The buffer has room for five bytes, so a key longer than an address returns a count other
    // than 4 and is rejected, like a shorter one.
    uint8_t key[5];
    if (cursor.ReadKey(key, 5) != 4) return false;
    ip = GetU32BE(key);
    return true;
}

TIPArray TNodeInfo::GetIPRecords() {
    Ref<IIndexer> ips = OpenIndexLink(ilIPs);
    if (!ips) return {};
    Ref<IIndexerCursor> cursor;
    if (!ips->GetCursor(cursor) || !cursor || cursor->IsEmpty()) return {};
    // The array is sized from the key count up front and filled in key order. filled stops the
    // loop if the cursor yields more keys than it counted.
    TIPArray rows(size_t(std::max(cursor->GetKeyCount(), 0)));
    size_t filled = 0;
    do {
        if (filled >= rows.size()) break;
        uint8_t bytes[TIPRecord::kSize] = {};
        uint32_t ip = 0;
        int32_t read = -1;
        // A key that cannot be decoded, or whose value cannot be read, is noted and skipped.
        // continue inside a do-while jumps to the Next test, so the walk goes on with the next
        // key.
        try {
            ip = FromBigEndianKey32(cursor->GetKey());
            read = cursor->ReadValue(0, bytes, TIPRecord::kSize);
        } catch (...) {
            NoteError(kNoteAddressEntry);
            continue;
        }
        if (read < 0) {
            NoteError(kNoteAddressRecord);  // a key without its record
            continue;
        }
        // A value shorter than the record is decoded with its real length. Only keys that get this
        // far fill a slot, so slots past filled keep their default rows.
        TIPRecord r = TIPRecord::FromBytes(bytes, size_t(read));
        rows[filled++] = TIPRow{ip, r.Hits, r.Visits, r.NewDays, r.LastHit};
    } while (cursor->Next());
    return rows;
}

// The period's address lists summed per address into rows sorted by
// address, then one walk over the IP index, whose keys come in the same
// order: no table is looked up per address.
TIPArray TNodeInfo::GetIPStatsForPeriod(double fromDate, double toDate) {
    // Every day's list first, then one array of the right size for all
    // their rows: large arrays are memory touched for the first time.
    std::vector<std::vector<TIPDayRow>> lists;
    // total counts every row of every day, so sums below can be reserved once.
    size_t total = 0;
    Ref<IIndexer> days = OpenIndexLink(ilDays);
    WalkDays(days.get(), DayRangeOf(fromDate, toDate), [&](int32_t, IVirtualAtom& day) {
        Ref<IVirtualAtom> list = ReadLink(day, dlIPList);
        if (!list) return;
        lists.push_back(ReadIPDayRows(*list));
        total += lists.back().size();
    });
    days.reset();
    std::vector<TIPDayRow> sums;
    sums.reserve(total);
    for (const std::vector<TIPDayRow>& rows : lists) {
        for (size_t i = 0; i < rows.size(); ++i) {
            // An address's row of a day is its first (the list is sorted).
            if (i > 0 && rows[i].IP == rows[i - 1].IP) continue;
            sums.push_back(rows[i]);
        }
    }
    lists.clear();
    // stable_sort gathers each address's per-day rows into one run. For example, address A with 3
    // hits on one day and 5 on another becomes a run that the loop below folds into 8.
    std::stable_sort(sums.begin(), sums.end(), [](const TIPDayRow& a, const TIPDayRow& b) { return a.IP < b.IP; });
    size_t kept = 0;
    // The rows are compacted in place. kept counts the merged rows so far, and a row with the same
    // address as the last kept one is added into it, with wrapping, instead of being kept.
    for (size_t i = 0; i < sums.size(); ++i) {
        if (kept > 0 && sums[kept - 1].IP == sums[i].IP) {
            TIPDayRow& into = sums[kept - 1];
            into.Hits = WrapAdd(into.Hits, sums[i].Hits);
            into.Visits = WrapAdd(into.Visits, sums[i].Visits);
            into.NewDays = WrapAdd(into.NewDays, sums[i].NewDays);
        } else {
            sums[kept++] = sums[i];
        }
    }
    // sums now holds one row per address in ascending order, which is the order of the IP index
    // keys.
    sums.resize(kept);

    TIPArray result;
    size_t next = 0;
    Ref<IIndexer> ips = OpenIndexLink(ilIPs);
    // One allocation for the rows: a growing array of a few hundred thousand
    // rows would touch about twice their memory afresh.
    if (ips) result.reserve(size_t(std::max(ips->NewCursor()->GetKeyCount(), 0)));
    // There is one output row per 4-byte key of the index, whether or not the period saw that
    // address. next only moves forward, so with both sides ascending the match takes a single
    // pass. Period addresses missing from the index are passed over.
    ForEachKey(ips.get(), [&](IIndexerCursor& c) {
        TIPRow row;
        if (!AddressKey(c, row.IP)) return;
        while (next < sums.size() && sums[next].IP < row.IP) ++next;
        // An address without period rows keeps the counters of a freshly constructed TIPRow, and
        // LastHit is never set from the period.
        if (next < sums.size() && sums[next].IP == row.IP)
            row.Hits = sums[next].Hits, row.Visits = sums[next].Visits, row.NewDays = sums[next].NewDays;
        result.push_back(row);
    });
    return result;
}

double TNodeInfo::GetSourceFirstTime(std::string_view source) {
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    Ref<IVirtualAtom> entry = FindEntry(sources.get(), SourceKey(source));
    return entry ? ReadLinkedRecord<TSourceRecord>(*entry, slRecord).FirstTime : 0.0;
}

double TNodeInfo::GetSourceLastTime(std::string_view source) {
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    Ref<IVirtualAtom> entry = FindEntry(sources.get(), SourceKey(source));
    return entry ? ReadLinkedRecord<TSourceRecord>(*entry, slRecord).LastTime : 0.0;
}

trefarray TNodeInfo::GetSourceDayRows(std::string_view source, double fromDate, double toDate) {
    const TDayRange range = DayRangeOf(fromDate, toDate);
    // There is one row per day of the range, at index day - First, so the caller can index by day.
    // Days without a record keep the row as constructed.
    trefarray rows(size_t(range.Days()));
    if (rows.empty()) return rows;
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    // The name is upper-cased in ASCII before the blank-to-UNKNOWN mapping, so "web" and "WEB"
    // find the same entry.
    Ref<IVirtualAtom> entry = FindEntry(sources.get(), SourceKey(UpperAscii(source)));
    if (!entry) return rows;
    uint64_t number = AtomNumberOf(entry);
    entry.reset();
    sources.reset();
    Ref<IIndexer> days = OpenIndexLink(ilDays);
    WalkDays(days.get(), range, [&](int32_t day, IVirtualAtom& dayAtom) {
        TSourceDayRow row = DaySourceRow(dayAtom, dlSourceList, number);
        // Number is set only on days that have a record, including days whose list holds no row
        // for the source.
        row.Number = number;
        rows[size_t(day - range.First)] = row;
    });
    return rows;
}

TSourceDayRow TNodeInfo::GetSourceTotals(std::string_view source, double fromDate, double toDate) {
    // Only Hits, Visits and Visitors are summed; the row's other fields stay as constructed. The
    // source name is looked up as given.
    TSourceDayRow totals;
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    Ref<IVirtualAtom> entry = FindEntry(sources.get(), source);
    if (!entry) return totals;
    uint64_t number = AtomNumberOf(entry);
    entry.reset();
    sources.reset();
    Ref<IIndexer> days = OpenIndexLink(ilDays);
    WalkDays(days.get(), DayRangeOf(fromDate, toDate), [&](int32_t, IVirtualAtom& day) {
        TSourceDayRow row = DaySourceRow(day, dlSourceList, number);
        totals.Hits = WrapAdd(totals.Hits, row.Hits);
        totals.Visits = WrapAdd(totals.Visits, row.Visits);
        totals.Visitors = WrapAdd(totals.Visitors, row.Visitors);
    });
    return totals;
}

void TNodeInfo::GetSourceStats(std::string_view source, int32_t& hits, int32_t& visits, int32_t& visitors,
                               int32_t& transitions, double& lastTime, double& firstTime) {
    Ref<IIndexer> sources = OpenIndexLink(ilSources);
    Ref<IVirtualAtom> entry = FindEntry(sources.get(), source);
    // A missing source fills every output from a default record rather than leaving the caller's
    // variables untouched.
    TSourceRecord r = entry ? ReadLinkedRecord<TSourceRecord>(*entry, slRecord) : TSourceRecord{};
    hits = r.Hits;
    visits = r.Visits;
    visitors = r.Visitors;
    transitions = r.Transitions;
    lastTime = r.LastTime;
    firstTime = r.FirstTime;
}

void TNodeInfo::GetTopSource(int32_t& count, int32_t& percent, std::string& name, bool includeUnknown,
                             double day, std::string_view exclude) {
    TCObjectList candidates;
    // When WholeDay of day is at least 1, that day's sources are ranked; otherwise the all-time
    // hits of every source entry are used.
    if (WholeDay(day) >= 1) {
        candidates = Sorted(GetDaySourceList(day), TListOrder::Hits);
    } else {
        Ref<IIndexer> sources = OpenIndexLink(ilSources);
        ForEachKey(sources.get(), [&](IIndexerCursor& c) {
            Ref<IVirtualAtom> entry = c.GetValueWithMode(amRead);
            int32_t hits = entry ? ReadLinkedRecord<TSourceRecord>(*entry, slRecord).Hits : 0;
            candidates.push_back({c.GetKey(), TCObject(hits, 0, 0)});
        });
    }
    count = 0;
    name.clear();
    int64_t total = 0;
    for (const TCObjectLine& line : candidates) {
        // Only eligible lines can become the top, and a later line needs strictly more hits, so on
        // a tie the first line in list order wins. count starts at 0, so a line with no hits is
        // never chosen and name then stays empty.
        bool eligible = line.Text != exclude && (line.Text != kUnknownSource || includeUnknown);
        if (eligible && line.Object.Hits > count) {
            count = line.Object.Hits;
            name = line.Text;
        }
        // The total counts every line, excluded and UNKNOWN ones too, so percent is the top line's
        // share of all hits. For example, 30 of 70 gives 42.86, which rounds to 43.
        total += line.Object.Hits;
    }
    if (total == 0) percent = count >= 1 ? 100 : 0;
    else percent = static_cast<int32_t>(std::nearbyint(double(count) / double(total) * 100));
}

TCObjectList TNodeInfo::GetDaySourceList(double day) {
    TCObjectList list;
    int64_t number = 0;
    if (!ClampedDay(day, number)) return list;
    Ref<IIndexer> days = OpenIndexLink(ilDays);
    Ref<IVirtualAtom> dayAtom = FindDay(days.get(), number);
    if (!dayAtom) return list;
    TSourceNames names(StorageOf(*atom_));
    ForEachDaySource(*dayAtom, names, [&](const std::string& source, const TSourceDayRow& row) {
        list.push_back({source, TCObject(row.Hits, row.Visits, row.Visitors)});
    });
    return list;
}

TCObjectList TNodeInfo::GetPeriodSourceList(double fromDate, double toDate) {
    TCObjectList list;
    // lineOf maps each source name to its line in list, so a source seen on several days adds into
    // one line. Lines keep first-seen order until the final sort by hits.
    std::unordered_map<std::string, size_t> lineOf;
    TSourceNames names(StorageOf(*atom_));
    Ref<IIndexer> days = OpenIndexLink(ilDays);
    WalkDays(days.get(), DayRangeOf(fromDate, toDate), [&](int32_t, IVirtualAtom& dayAtom) {
        ForEachDaySource(dayAtom, names, [&](const std::string& source, const TSourceDayRow& row) {
            auto [it, fresh] = lineOf.try_emplace(source, list.size());
            if (fresh) {
                list.push_back({source, TCObject(row.Hits, row.Visits, row.Visitors)});
                return;
            }
            TCObject& o = list[it->second].Object;
            o.Hits = WrapAdd(o.Hits, row.Hits);
            o.Visits = WrapAdd(o.Visits, row.Visits);
            o.Visitors = WrapAdd(o.Visitors, row.Visitors);
        });
    });
    return Sorted(std::move(list), TListOrder::Hits);
}

TWeekdayTotals TNodeInfo::GetWeekdayTotals() {
    TWeekHourBlock block = GetWeekHourBlock();
    TWeekdayTotals totals{};
    totals[0] = block.AllDays.Total;
    // Index 0 holds the all-days total, and indexes 1 to 7 hold one total per weekday, all taken
    // from the week-hour block.
    for (int32_t d = 1; d <= 7; ++d) totals[size_t(d)] = block.Day(d).Total;
    return totals;
}

// The block is read through the info atom's week-hours link, and an empty link gives a default
// block.
TWeekHourBlock TNodeInfo::GetWeekHourBlock() { return ReadLinkedRecord<TWeekHourBlock>(*atom_, ilWeekHours); }

}  // namespace tlvx
