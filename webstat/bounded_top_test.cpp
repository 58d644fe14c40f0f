/*
 * Checks that TBoundedTop, given a strict order on items, keeps exactly the prefix a full stable
 * sort would produce, over limits from zero to above any stream length and many random streams.
 */
#include "webstat/bounded_top.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace tlvx {
namespace {

// Streams of many equal keys in any order keep exactly what a stable sort
// of the whole stream puts first, in its order.
TEST(BoundedTop, KeepsTheFirstOfAStableSortOfTheWholeStream) {
    struct TItem {
        int Key;
        size_t Place;
    };
    const auto before = [](const TItem& a, const TItem& b) {
        // Ties on Key are broken by Place, so no two items are equal and the kept set matches a
        // stable sort by Key alone, largest first.
        return a.Key != b.Key ? a.Key > b.Key : a.Place < b.Place;
    };
    std::mt19937 random(47);
    // A limit of 0 makes Admits refuse every item, so Take returns empty; 5000 is above the
    // longest stream, so every item is kept.
    for (size_t limit : {0, 1, 7, 100, 5000}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<TItem> stream;
            // With 1 to 50 distinct keys over up to 2999 items, equal keys are common and the
            // tie-break is exercised.
            const int keys = 1 + int(random() % 50);
            for (size_t i = 0, n = random() % 3000; i < n; ++i) stream.push_back({int(random() % unsigned(keys)), i});
            TBoundedTop<TItem, decltype(before)> top(limit, before);
            for (const TItem& item : stream)
                if (top.Admits(item)) top.Push(item);
            std::vector<TItem> kept = std::move(top).Take();

            std::stable_sort(stream.begin(), stream.end(),
                             [](const TItem& a, const TItem& b) { return a.Key > b.Key; });
            // The expected result is capped at the stream length, so short streams expect all
            // their items.
            stream.resize(std::min(limit, stream.size()));
            ASSERT_EQ(kept.size(), stream.size()) << limit;
            for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i].Place, stream[i].Place) << limit << " " << i;
        }
    }
}

}  // namespace
}  // namespace tlvx
