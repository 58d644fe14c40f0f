// The first items of a stream in a given order, kept in the memory of those
// alone: how a report lists the top rows of a collection of any size in one
// pass. A heap of at most Limit items whose top is the last one kept; an
// item that would come after it is turned away before it is copied.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace tlvx {

// Before is a strict order that tells any two items apart (give it a last
// key such as the item's place in the stream), so that the items kept are
// those a full sort would put first, whatever order the stream comes in.
template <class T, class Before>
class TBoundedTop {
public:
    TBoundedTop(size_t limit, Before before) : limit_(limit), before_(std::move(before)) {
        heap_.reserve(limit);
    }

    // Whether item would be kept now: call before making it whole (reading
    // what it shows) and Push only then.
    bool Admits(const T& item) const {
        if (heap_.size() < limit_) return true;
        return limit_ > 0 && before_(item, heap_.front());
    }

    // Keeps item, which Admits took, and lets the last one go if need be.
    void Push(T item) {
        if (heap_.size() == limit_) {
            std::pop_heap(heap_.begin(), heap_.end(), before_);
            heap_.pop_back();
        }
        heap_.push_back(std::move(item));
        std::push_heap(heap_.begin(), heap_.end(), before_);
    }

    // The items kept, first first.
    std::vector<T> Take() && {
        std::sort_heap(heap_.begin(), heap_.end(), before_);
        return std::move(heap_);
    }

private:
    size_t limit_;
    Before before_;
    std::vector<T> heap_;
};

}  // namespace tlvx
