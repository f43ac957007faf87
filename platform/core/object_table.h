// A table of numbered objects. Creating under a number in use frees the old object first, as
// every numbered object of the platform behaves. Internal to the platform layer.
#pragma once

#include <map>
#include <memory>
#include <vector>

namespace platform {

template <class T>
class NumberedTable {
public:
    T& Create(int n, std::unique_ptr<T> object) {
        Free(n);
        auto& slot = objects_[n];
        slot = std::move(object);
        return *slot;
    }
    T* Get(int n) const {
        auto it = objects_.find(n);
        return it == objects_.end() ? nullptr : it->second.get();
    }
    void Free(int n) {
        auto it = objects_.find(n);
        if (it == objects_.end()) return;
        // Move out before destroying, so a destructor that looks at the table sees it gone.
        std::unique_ptr<T> old = std::move(it->second);
        objects_.erase(it);
        old.reset();
    }
    void FreeAll() {
        while (!objects_.empty()) Free(objects_.begin()->first);
    }
    std::vector<int> Numbers() const {
        std::vector<int> numbers;
        for (const auto& [n, object] : objects_) numbers.push_back(n);
        return numbers;
    }
    bool Empty() const { return objects_.empty(); }

private:
    std::map<int, std::unique_ptr<T>> objects_;
};

}  // namespace platform
