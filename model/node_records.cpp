/*
 * Turns each stored record of a node's statistics into its fixed-size byte form and back, writing
 * every field at a fixed offset through the PutInt32/PutDouble and GetInt32/GetDouble helpers.
 * Every FromBytes first copies its input into a zero-filled buffer of the record's full size, so a
 * shorter record reads its missing trailing fields as 0. The hour-row helpers are shared by the
 * week block and the day record. DayKey builds the day index key from a date-time.
 */
#include "model/node_records.h"

#include <cstring>

#include "model/byte_order.h"
#include "model/time_split.h"
#include "platform/byte_codec.h"

namespace tlvx {

namespace {

// A copy of the stored bytes padded with zeros to the record's size.
template <size_t N>
std::array<uint8_t, N> Padded(const uint8_t* bytes, size_t size) {
    // The empty braces zero the whole buffer, which is what makes bytes past size read as 0.
    std::array<uint8_t, N> out{};
    // A null pointer yields an all-zero record; input longer than N is cut to N bytes, so extra
    // trailing bytes are ignored.
    if (bytes) std::memcpy(out.data(), bytes, size < N ? size : N);
    return out;
}

// Total sits at 0 and hour h at 4 + 4h, so hour 23 lands at 96 and the row fills exactly
// THourRow::kSize = 100 bytes.
void PutHourRow(uint8_t* p, const THourRow& row) {
    PutInt32(p, row.Total);
    for (size_t h = 0; h < 24; ++h) PutInt32(p + 4 + 4 * h, row.Hours[h]);
}

THourRow GetHourRow(const uint8_t* p) {
    THourRow row;
    row.Total = GetInt32(p);
    for (size_t h = 0; h < 24; ++h) row.Hours[h] = GetInt32(p + 4 + 4 * h);
    return row;
}

}  // namespace

// Fields are written one by one rather than copied as a struct, because Created is a double at
// offset 36, which is not a multiple of 8.
std::array<uint8_t, TNodeCounters::kSize> TNodeCounters::ToBytes() const {
    std::array<uint8_t, kSize> b{};
    PutInt32(&b[0], Hits);
    PutInt32(&b[4], Visits);
    PutInt32(&b[8], GroupHits);
    PutInt32(&b[12], GroupVisits);
    PutInt32(&b[16], Visitors);
    PutInt32(&b[20], Counter5);
    PutInt32(&b[24], Entries);
    PutInt32(&b[28], Counter7);
    PutInt32(&b[32], Exits);
    PutDouble(&b[36], Created);
    PutInt32(&b[44], Interval);
    PutInt32(&b[48], Reloads);
    PutInt32(&b[52], GroupVisitors);
    return b;
}

// A 52-byte legacy record leaves bytes 52..55 zero in the padded copy, so GroupVisitors reads 0.
TNodeCounters TNodeCounters::FromBytes(const uint8_t* bytes, size_t size) {
    auto b = Padded<kSize>(bytes, size);
    TNodeCounters c;
    c.Hits = GetInt32(&b[0]);
    c.Visits = GetInt32(&b[4]);
    c.GroupHits = GetInt32(&b[8]);
    c.GroupVisits = GetInt32(&b[12]);
    c.Visitors = GetInt32(&b[16]);
    c.Counter5 = GetInt32(&b[20]);
    c.Entries = GetInt32(&b[24]);
    c.Counter7 = GetInt32(&b[28]);
    c.Exits = GetInt32(&b[32]);
    c.Created = GetDouble(&b[36]);
    c.Interval = GetInt32(&b[44]);
    c.Reloads = GetInt32(&b[48]);
    c.GroupVisitors = GetInt32(&b[52]);
    return c;
}

// Row d starts at 100 * d (Monday at 0, Sunday at 600), and AllDays follows at 700 = 7 * 100,
// giving the 800 bytes of kSize.
std::vector<uint8_t> TWeekHourBlock::ToBytes() const {
    std::vector<uint8_t> b(kSize);
    for (size_t d = 0; d < 7; ++d) PutHourRow(&b[100 * d], Days[d]);
    PutHourRow(&b[700], AllDays);
    return b;
}

TWeekHourBlock TWeekHourBlock::FromBytes(const uint8_t* bytes, size_t size) {
    auto b = Padded<kSize>(bytes, size);
    TWeekHourBlock block;
    for (size_t d = 0; d < 7; ++d) block.Days[d] = GetHourRow(&b[100 * d]);
    block.AllDays = GetHourRow(&b[700]);
    return block;
}

// The hour row spans bytes 8..107, which puts NewVisitors at 108, just past the 108 bytes of a
// legacy record.
std::array<uint8_t, TNodeDayRecord::kSize> TNodeDayRecord::ToBytes() const {
    std::array<uint8_t, kSize> b{};
    PutInt32(&b[kHitsOffset], Hits);
    PutInt32(&b[kVisitsOffset], Visits);
    PutHourRow(&b[kHourRowOffset], HourRow);
    PutInt32(&b[kNewVisitorsOffset], NewVisitors);
    return b;
}

// A legacy 108-byte record is padded to 112 bytes, so its NewVisitors reads 0.
TNodeDayRecord TNodeDayRecord::FromBytes(const uint8_t* bytes, size_t size) {
    auto b = Padded<kSize>(bytes, size);
    TNodeDayRecord r;
    r.Hits = GetInt32(&b[kHitsOffset]);
    r.Visits = GetInt32(&b[kVisitsOffset]);
    r.HourRow = GetHourRow(&b[kHourRowOffset]);
    r.NewVisitors = GetInt32(&b[kNewVisitorsOffset]);
    return r;
}

std::array<uint8_t, TGroupDayRecord::kSize> TGroupDayRecord::ToBytes() const {
    std::array<uint8_t, kSize> b{};
    PutInt32(&b[0], Visits);
    PutInt32(&b[4], Visitors);
    PutInt32(&b[8], NewVisitors);
    PutInt32(&b[12], Uncounted);
    return b;
}

TGroupDayRecord TGroupDayRecord::FromBytes(const uint8_t* bytes, size_t size) {
    auto b = Padded<kSize>(bytes, size);
    TGroupDayRecord r;
    r.Visits = GetInt32(&b[0]);
    r.Visitors = GetInt32(&b[4]);
    r.NewVisitors = GetInt32(&b[8]);
    r.Uncounted = GetInt32(&b[12]);
    return r;
}

// FirstHit is a double at 20 that ends at byte 28, which is the whole of kSize.
std::array<uint8_t, TIPRecord::kSize> TIPRecord::ToBytes() const {
    std::array<uint8_t, kSize> b{};
    PutInt32(&b[0], Hits);
    PutInt32(&b[4], Visits);
    PutDouble(&b[8], LastHit);
    PutInt32(&b[16], NewDays);
    PutDouble(&b[20], FirstHit);
    return b;
}

TIPRecord TIPRecord::FromBytes(const uint8_t* bytes, size_t size) {
    auto b = Padded<kSize>(bytes, size);
    TIPRecord r;
    r.Hits = GetInt32(&b[0]);
    r.Visits = GetInt32(&b[4]);
    r.LastHit = GetDouble(&b[8]);
    r.NewDays = GetInt32(&b[16]);
    r.FirstHit = GetDouble(&b[20]);
    return r;
}

// Counts[0], the total, is at 0 and weekday i at 4i, so Sunday (i = 7) is at 28.
std::array<uint8_t, TSourceWeekdays::kSize> TSourceWeekdays::ToBytes() const {
    std::array<uint8_t, kSize> b{};
    for (size_t i = 0; i < 8; ++i) PutInt32(&b[4 * i], Counts[i]);
    return b;
}

TSourceWeekdays TSourceWeekdays::FromBytes(const uint8_t* bytes, size_t size) {
    auto b = Padded<kSize>(bytes, size);
    TSourceWeekdays w;
    for (size_t i = 0; i < 8; ++i) w.Counts[i] = GetInt32(&b[4 * i]);
    return w;
}

// LastTime and FirstTime are doubles at offsets 8 and 20, and Transitions fills the last 4 bytes,
// 28..31.
std::array<uint8_t, TSourceRecord::kSize> TSourceRecord::ToBytes() const {
    std::array<uint8_t, kSize> b{};
    PutInt32(&b[0], Hits);
    PutInt32(&b[4], Visits);
    PutDouble(&b[8], LastTime);
    PutInt32(&b[16], Visitors);
    PutDouble(&b[20], FirstTime);
    PutInt32(&b[28], Transitions);
    return b;
}

TSourceRecord TSourceRecord::FromBytes(const uint8_t* bytes, size_t size) {
    auto b = Padded<kSize>(bytes, size);
    TSourceRecord r;
    r.Hits = GetInt32(&b[0]);
    r.Visits = GetInt32(&b[4]);
    r.LastTime = GetDouble(&b[8]);
    r.Visitors = GetInt32(&b[16]);
    r.FirstTime = GetDouble(&b[20]);
    r.Transitions = GetInt32(&b[28]);
    return r;
}

// The day number is cast to uint32 and written as 4 big-endian bytes, so ordering the keys
// bytewise matches numeric day order.
std::string DayKey(double when) { return BigEndianKey32(static_cast<uint32_t>(DayNumber(when))); }

}  // namespace tlvx
