// Three-valued truth for rules that may read values nobody measured: a
// condition on an unknown value is neither true nor false, and `and`,
// `or` and `not` keep what can still be told (false and unknown is false,
// true or unknown is true). A count over items some of which are unknown
// is known to lie between two bounds. Header-only.
#pragma once

#include <cstdint>

class Truth {
public:
    constexpr Truth() = default;
    constexpr Truth(bool value) : m_value(value ? kTrue : kFalse) {}
    static constexpr Truth Unknown() { return Truth(kUnknown); }
    constexpr bool IsTrue() const { return m_value == kTrue; }
    constexpr bool IsFalse() const { return m_value == kFalse; }
    constexpr bool operator==(const Truth&) const = default;

    friend constexpr Truth operator!(Truth a) { return a.IsTrue() ? Truth(false) : a.IsFalse() ? Truth(true) : a; }
    friend constexpr Truth operator&&(Truth a, Truth b)
    {
        if (a.IsFalse() || b.IsFalse())
            return false;
        return a.IsTrue() && b.IsTrue() ? Truth(true) : Unknown();
    }
    friend constexpr Truth operator||(Truth a, Truth b)
    {
        if (a.IsTrue() || b.IsTrue())
            return true;
        return a.IsFalse() && b.IsFalse() ? Truth(false) : Unknown();
    }

private:
    enum Value : uint8_t { kFalse, kTrue, kUnknown };
    explicit constexpr Truth(Value value) : m_value(value) {}
    Value m_value = kFalse;
};

// How many items of a list show something: at least `least`, at most
// `most` (the unknown ones may or may not).
struct Tally {
    int least = 0;
    int most = 0;

    // Adds one item.
    void Add(Truth holds)
    {
        least += holds.IsTrue() ? 1 : 0;
        most += holds.IsFalse() ? 0 : 1;
    }
    // Results: the count lies within low ... high.
    constexpr Truth In(int low, int high) const
    {
        if (least >= low && most <= high)
            return true;
        if (most < low || least > high)
            return false;
        return Truth::Unknown();
    }
    constexpr Truth operator==(int n) const { return In(n, n); }
    constexpr Truth operator>=(int n) const { return In(n, INT32_MAX); }
    constexpr Truth operator>(int n) const { return In(n + 1, INT32_MAX); }
};
