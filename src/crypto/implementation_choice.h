// How a hasher with several compressions picks one: a table of them in order of preference whose
// last entry runs everywhere. The first one this processor runs is chosen on first use; tests and
// benchmarks may switch to another. Internal to src/crypto.
#ifndef ZORVANE_CRYPTO_IMPLEMENTATION_CHOICE_H
#define ZORVANE_CRYPTO_IMPLEMENTATION_CHOICE_H

#include <atomic>
#include <cstddef>

namespace crypto_detail {

// Entry is a plain struct with at least `id` (an enumerator) and `bool (*available)()`; the
// table outlives the choice (a namespace-scope constant).
template <typename Entry, size_t N>
class ImplementationChoice
{
public:
    using Id = decltype(Entry::id);

    explicit ImplementationChoice(const Entry (&table)[N]) : table_(table), current_(&Preferred(table)) {}

    const Entry& Active() const { return *current_.load(std::memory_order_relaxed); }

    // The entry of id, or null when this build has none.
    const Entry* Find(Id id) const
    {
        for (const Entry& e : table_) {
            if (e.id == id) return &e;
        }
        return nullptr;
    }

    bool Available(Id id) const
    {
        const Entry* e = Find(id);
        return e != nullptr && e->available();
    }

    // Makes id the active entry; false, changing nothing, when it is not available. Must not race
    // with hashing on other threads.
    bool Select(Id id)
    {
        if (!Available(id)) return false;
        current_.store(Find(id), std::memory_order_relaxed);
        return true;
    }

private:
    static const Entry& Preferred(const Entry (&table)[N])
    {
        for (const Entry& e : table) {
            if (e.available()) return e;
        }
        return table[N - 1];
    }

    const Entry (&table_)[N];
    std::atomic<const Entry*> current_;
};

} // namespace crypto_detail

#endif // ZORVANE_CRYPTO_IMPLEMENTATION_CHOICE_H
