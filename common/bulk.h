// Bulk<T>: an owning heap buffer of count elements whose contents start uninitialised.
// Resize to a different count discards the old contents; not copyable.
#pragma once

#include <cstddef>
#include <memory>

namespace carvisk {

template <typename T>
class Bulk {
public:
    Bulk() = default;
    explicit Bulk(std::size_t count) { Resize(count); }
    Bulk(const Bulk&) = delete;
    Bulk& operator=(const Bulk&) = delete;
    Bulk(Bulk&&) noexcept = default;
    Bulk& operator=(Bulk&&) noexcept = default;

    // Same count: nothing happens. Otherwise fresh memory (old contents lost); 0 gives an empty buffer.
    void Resize(std::size_t count) {
        if (count == count_) return;
        data_.reset();
        count_ = 0;
        if (count == 0) return;
        data_ = std::make_unique_for_overwrite<T[]>(count);
        count_ = count;
    }

    std::size_t Count() const { return count_; }
    T* Data() { return data_.get(); }
    const T* Data() const { return data_.get(); }
    T* At(std::size_t index) { return data_.get() + index; }
    const T* At(std::size_t index) const { return data_.get() + index; }

private:
    std::unique_ptr<T[]> data_;
    std::size_t count_ = 0;
};

}  // namespace carvisk
