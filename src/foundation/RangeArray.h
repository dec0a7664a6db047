#pragma once
// Fixed-size array with an arbitrary index range [Lo..Hi], for the records whose
// arrays are addressed by period cell (-32..19) or by a 1-based entry number.
// Every element starts value-initialised (0, empty text); an index outside the
// range is an error, never a silent read of a neighbour.
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

template <typename T, int Lo, int Hi>
class TRangeArray {
    static_assert(Hi >= Lo, "empty index range");

public:
    static constexpr int Low = Lo;
    static constexpr int High = Hi;
    static constexpr std::size_t Count = static_cast<std::size_t>(Hi - Lo + 1);

    constexpr TRangeArray() : m_items{} {}

    static constexpr bool inRange(int index) { return index >= Lo && index <= Hi; }

    T &operator[](int index) { return m_items[slot(index)]; }
    const T &operator[](int index) const { return m_items[slot(index)]; }

    void fill(const T &value) { m_items.fill(value); }
    void clear() { m_items.fill(T{}); }

    constexpr std::size_t size() const { return Count; }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    bool operator==(const TRangeArray &) const = default;

private:
    static std::size_t slot(int index)
    {
        if (!inRange(index))
            throw std::out_of_range("index " + std::to_string(index) + " outside "
                                    + std::to_string(Lo) + ".." + std::to_string(Hi));
        return static_cast<std::size_t>(index - Lo);
    }

    std::array<T, Count> m_items;
};
