// A standard container whose entries also count toward a total shared by every container of one
// use (the request maps of all peers, say), with the number of those that hold any: what all peers
// hold together can be bounded, not only what each holds. Every insertion and erasure keeps the
// total in step, and a container gives its share back when it is destroyed.
//
// The total is atomic, so containers may be destroyed on another thread than the one that fills
// them; each container itself needs its owner's guard as the standard one does.
#ifndef ZORVANE_NET_COUNTED_CONTAINER_H
#define ZORVANE_NET_COUNTED_CONTAINER_H

#include <atomic>
#include <cstddef>
#include <utility>

// The entries of all containers of one use, and how many of those containers hold any.
struct SharedCount {
    std::atomic<size_t> nEntries{0};
    std::atomic<size_t> nHolders{0};
};

template <typename Container>
class CountedContainer
{
public:
    using value_type = typename Container::value_type;
    using key_type = typename Container::key_type;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;

    // The total must outlive the container.
    explicit CountedContainer(SharedCount& totalIn) : total(totalIn) {}
    ~CountedContainer() { Counted(c.size(), 0); }
    CountedContainer(const CountedContainer&) = delete;
    CountedContainer& operator=(const CountedContainer&) = delete;

    template <typename... Args>
    auto insert(Args&&... args)
    {
        return Counting([&] { return c.insert(std::forward<Args>(args)...); });
    }
    template <typename... Args>
    auto emplace(Args&&... args)
    {
        return Counting([&] { return c.emplace(std::forward<Args>(args)...); });
    }
    size_t erase(const key_type& key)
    {
        return Counting([&] { return c.erase(key); });
    }
    iterator erase(const_iterator it)
    {
        return Counting([&] { return c.erase(it); });
    }
    void clear()
    {
        Counted(c.size(), 0);
        c.clear();
    }

    size_t size() const { return c.size(); }
    bool empty() const { return c.empty(); }
    size_t count(const key_type& key) const { return c.count(key); }
    iterator find(const key_type& key) { return c.find(key); }
    const_iterator find(const key_type& key) const { return c.find(key); }
    std::pair<iterator, iterator> equal_range(const key_type& key) { return c.equal_range(key); }
    iterator begin() { return c.begin(); }
    iterator end() { return c.end(); }
    const_iterator begin() const { return c.begin(); }
    const_iterator end() const { return c.end(); }

private:
    // Runs a change of the container and brings the total in step with it.
    template <typename Change>
    auto Counting(Change&& change)
    {
        const size_t nBefore = c.size();
        auto result = change();
        Counted(nBefore, c.size());
        return result;
    }
    void Counted(size_t nBefore, size_t nAfter)
    {
        if (nAfter > nBefore) total.nEntries += nAfter - nBefore;
        if (nAfter < nBefore) total.nEntries -= nBefore - nAfter;
        if (nBefore == 0 && nAfter != 0) ++total.nHolders;
        if (nBefore != 0 && nAfter == 0) --total.nHolders;
    }

    Container c;
    SharedCount& total;
};

#endif // ZORVANE_NET_COUNTED_CONTAINER_H
