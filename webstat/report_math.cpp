/*
 * Small stateless helpers shared by the report pages, each working from its arguments alone.
 */
#include "webstat/report_math.h"

#include <algorithm>
#include <cmath>

#include "model/client_address.h"
#include "model/ipv4.h"
#include "model/time_split.h"
#include "platform/clock.h"
#include "platform/integer_ratio.h"
#include "platform/text.h"
#include "webstat/ui_text_eng.h"

namespace tlvx {

std::string IpToStr(int64_t address) {
    // A value outside the uint32 range gives an empty string rather than a wrapped address.
    if (address < 0 || address > int64_t(UINT32_MAX)) return "";
    return ClientKeyText(uint32_t(address));
}

uint32_t AddressOfVisitorKey(int32_t key) {
    const uint32_t k = uint32_t(key);
    // Works on the unsigned value so negative keys shift without sign bits: key 0x030201C8 gives
    // 0xC8010203, which is 200.1.2.3.
    return (k >> 24) | ((k >> 8) & 0xFF00u) | ((k << 8) & 0xFF0000u) | (k << 24);
}

int32_t MaxIndex(std::span<const int32_t> values, size_t& index) {
    // Starting from 0 rather than values[0] keeps non-positive values from ever winning; the
    // strict > keeps the first of equal maxima.
    int32_t best = 0;
    index = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] > best) {
            best = values[i];
            index = i;
        }
    }
    return best;
}

double AverageIncrease(std::span<const int32_t> values) {
    if (values.size() < 2) return 0;
    // Widened to 64 bits before subtracting, so INT32_MAX - INT32_MIN cannot overflow; {3, 100,
    // -7, 9} gives (9 - 3) / 3 = 2.
    return double(int64_t(values.back()) - int64_t(values.front())) / double(values.size() - 1);
}

double AverageIncreaseF(std::span<const double> values) {
    if (values.size() < 2) return 0;
    return (values.back() - values.front()) / double(values.size() - 1);
}

int64_t RoundChartScale(int64_t maximum) {
    using U128 = unsigned __int128;
    // The 128-bit type lets power * 10 pass INT64_MAX without wrapping before the clamp at the
    // end.
    if (maximum < 10) return 10;
    const U128 value = U128(maximum);
    U128 power = 1;  // 10^k, k the digits after the leading one
    while (value / power >= 10) power *= 10;
    const U128 lead = value / power + 1;
    // For 450, lead is 4 + 1 = 5, so the scale is 1000; for 123, lead is 2 and the scale 200; for
    // INT64_MAX, 10^19 is clamped.
    const U128 scale = lead >= 5 ? power * 10 : lead * power;
    return scale > U128(INT64_MAX) ? INT64_MAX : int64_t(scale);
}

THtmlLiteral DayNoun(int32_t n) {
    constexpr TNounForms forms = DayNounForms();
    // Numbers 5 to 20 always take the many form, so 12 does; elsewhere the last digit decides, so
    // 21 takes the one form, and a negative remainder falls through to many.
    if (n < 5 || n > 20) {
        const int32_t last = n % 10;
        if (last == 1) return forms.One;
        if (last >= 2 && last <= 4) return forms.Few;
    }
    return forms.Many;
}

std::string NumberWithNoun(int32_t n) {
    std::string text = std::to_string(n);
    text += ' ';
    text += DayNoun(n);
    return text;
}

int64_t FoldSmallShares(TNameCounts& list) {
    int64_t sum = 0;
    for (const TNameCount& e : list) sum += e.Count;
    // With a sum of 0 no share can be taken, and the list stays whole.
    if (sum == 0) return 0;
    int64_t removed = 0;
    std::erase_if(list, [&](const TNameCount& e) {
        // Every share uses the full sum taken before erase_if, so removals do not raise later
        // shares: of 97, 2 and 1, only 1 (1 per cent) goes.
        const int64_t share = RoundShare(e.Count, sum, 100);
        if (share != 0 && share != 1) return false;
        removed += e.Count;
        return true;
    });
    return removed;
}

TReferrerShares ReferrerShares(std::string_view ownHost, const TCObjectList& sources) {
    constexpr std::string_view kUnknown = "UNKNOWN";
    const std::string own = UpperAscii(ownHost);
    TReferrerShares r;
    int64_t total = 0, unknown = 0, top = 0;
    for (const TCObjectLine& line : sources) {
        const int64_t count = line.Object.Hits;
        // Counts every line with more than one transition, UNKNOWN and the own host included.
        if (count > 1) ++r.Useful;
        total += count;
        // own is upper-cased, so a line matches it only when its text is the host in upper case;
        // the strict > keeps the first of equal counts.
        if (line.Text != kUnknown && line.Text != own && count > top) {
            top = count;
            r.TopName = line.Text;
        } else if (line.Text == kUnknown) {
            // A later UNKNOWN line replaces the count rather than adding to it.
            unknown = count;
        }
    }
    r.TopPercent = int32_t(RoundShare(top, total, 100));
    r.UnknownPercent = int32_t(RoundShare(unknown, total, 100));
    // Taken of the number of lines, not of transitions: 4 useful lines of 6 give 67.
    r.UsefulPercent = int32_t(RoundShare(r.Useful, int64_t(sources.size()), 100));
    return r;
}

double SharePercent(int64_t part, int64_t whole) {
    return whole > 0 ? double(part) * 100 / double(whole) : 0.0;
}

int32_t GrowthImageIndex(double change) { return change >= 0 ? 11 : 10; }

TGmtOffset GmtOffsetOf(int32_t biasMinutes) {
    // The bias is what is added to local time to reach GMT, so the offset is its negation: bias
    // 330 gives -330, so Hours is -5, Minutes 30 and West is true.
    const int64_t offset = -int64_t(biasMinutes);
    const int64_t magnitude = offset < 0 ? -offset : offset;
    TGmtOffset r;
    r.West = offset < 0;
    // Hours is 0 for offsets under an hour, so only West keeps the sign of -00:30.
    r.Hours = int32_t(magnitude / 60) * (r.West ? -1 : 1);
    r.Minutes = int32_t(magnitude % 60);
    return r;
}

std::string GmtOffsetText(const TGmtOffset& offset) {
    auto appendTwoDigits = [](std::string& out, int32_t v) {
        // The sign is written once, from West, so both fields are printed as magnitudes.
        v = v < 0 ? -v : v;
        if (v < 10) out += '0';
        out += std::to_string(v);
    };
    std::string text(1, offset.West ? '-' : '+');
    appendTwoDigits(text, offset.Hours);
    text += ':';
    appendTwoDigits(text, offset.Minutes);
    return text;
}

std::string NetworkNameOf(uint32_t address, const TBaseConf& conf) {
    // An IPv6 key lies in no IPv4 network, so no entry is checked for it.
    if (IsIPv6Key(address)) return "?";
    const TDescribedNetWork* best = nullptr;
    for (const TDescribedNetWork& net : conf.VIPNetworks) {
        const uint32_t mask = NetworkMask(net.Bits);
        if ((address & mask) != (net.Address & mask)) continue;
        // The >= lets a later entry of equal length replace an earlier one.
        if (!best || net.Bits >= best->Bits) best = &net;
    }
    return best ? best->Description : "?";
}

std::optional<TDayRange> PeriodRange(TPeriod period, double now) {
    const double today = WholeDay(now);
    switch (period) {
        case TPeriod::Today: return TDayRange{today, today};
        case TPeriod::Yesterday: return TDayRange{today - 1, today - 1};
        // dayOfWeek 1 makes today the start of the week.
        case TPeriod::ThisWeek: return TDayRange{today - (DecodeDateTime(today).dayOfWeek - 1), today};
        case TPeriod::ThisMonth: {
            const TDateParts p = DecodeDateTime(today);
            return TDayRange{EncodeDateTime(p.year, p.month, 1), today};
        }
        // Both ends are inclusive, so this spans eight days and Since30DaysAgo spans thirty-one.
        case TPeriod::SinceWeekAgo: return TDayRange{today - 7, today};
        case TPeriod::Since30DaysAgo: return TDayRange{today - 30, today};
        default: return std::nullopt;
    }
}

int32_t HistoryDays(double now, double startTime) {
    // Whole days drop the time of day: a start at 23:59 seven days back, with now at 15:00, gives
    // 8.
    const double days = WholeDay(now) - WholeDay(startTime) + 1;
    // NaN fails the comparison and gives 1 as well.
    if (!(days >= 1)) return 1;
    // Clamped before the cast, because converting a double beyond the int32 range is undefined.
    return days > INT32_MAX ? INT32_MAX : int32_t(days);
}

}  // namespace tlvx
