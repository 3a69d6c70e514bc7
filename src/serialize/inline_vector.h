// InlineVector: a vector that keeps up to N elements inside the object and moves them to a heap
// block only when it grows beyond N. Scripts are stored this way (N = 28), so the common short
// scripts need no heap block of their own.
//
// Layout (packed, no gaps): a 32-bit size word, then a union of the N inline elements and the
// heap part {32-bit capacity, block pointer}. A size word of at most N means inline mode and is
// the size; above N means heap mode and the size is the word minus (N + 1).
//
// Elements are moved as raw memory and lie unaligned, so T must be a trivially copyable type of
// alignment 1 (bytes, or structs of bytes). Iterators are element
// pointers; any operation that changes the capacity invalidates them. A heap block that cannot be
// obtained throws std::bad_alloc and leaves the vector unchanged; growth beyond what the 32-bit
// size type can count throws std::length_error.
#ifndef ZORVANE_SERIALIZE_INLINE_VECTOR_H
#define ZORVANE_SERIALIZE_INLINE_VECTOR_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#pragma pack(push, 1)
template <unsigned int N, typename T, typename Size = uint32_t, typename Diff = int32_t>
class InlineVector
{
    static_assert(std::is_trivially_copyable<T>::value, "InlineVector moves elements as raw memory");
    static_assert(N > 0, "InlineVector needs an inline area");
    static_assert(alignof(T) == 1, "the packed layout leaves elements unaligned");

public:
    using value_type = T;
    using size_type = Size;
    using difference_type = Diff;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    InlineVector() = default;

    explicit InlineVector(size_type n) { resize(n); }

    InlineVector(size_type n, const T& value)
    {
        checked_size(n);
        change_capacity(n);
        std::fill_n(item_ptr(0), n, value);
        set_size(n);
    }

    // Reserves exactly the range's length, then copies the elements.
    template <typename InputIt, typename = typename std::iterator_traits<InputIt>::iterator_category>
    InlineVector(InputIt first, InputIt last)
    {
        const size_type n = checked_size(static_cast<size_t>(std::distance(first, last)));
        change_capacity(n);
        std::copy(first, last, item_ptr(0));
        set_size(n);
    }

    InlineVector(std::initializer_list<T> init) : InlineVector(init.begin(), init.end()) {}

    InlineVector(const InlineVector& other) : InlineVector(other.begin(), other.end()) {}

    // Takes over the other's storage; the other is left empty and inline.
    InlineVector(InlineVector&& other) noexcept
    {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(*this));
        other._size = 0;
    }

    ~InlineVector()
    {
        if (!is_inline()) std::free(_union.heap.indirect);
    }

    // Self-assignment does nothing. Otherwise the storage is resized to exactly the other's size
    // (a heap-mode target whose new size fits inline returns to inline storage).
    InlineVector& operator=(const InlineVector& other)
    {
        if (&other == this) return *this;
        resize(0);
        change_capacity(other.size());
        std::copy(other.begin(), other.end(), begin());
        set_size(other.size());
        return *this;
    }

    InlineVector& operator=(InlineVector&& other) noexcept
    {
        if (&other == this) return *this;
        if (!is_inline()) std::free(_union.heap.indirect);
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(*this));
        other._size = 0;
        return *this;
    }

    size_type size() const { return is_inline() ? _size : _size - (N + 1); }
    bool empty() const { return size() == 0; }
    size_type capacity() const { return is_inline() ? N : _union.heap.capacity; }
    // Whether the elements live inside the object (no heap block).
    bool is_inline() const { return _size <= N; }

    iterator begin() { return item_ptr(0); }
    const_iterator begin() const { return item_ptr(0); }
    iterator end() { return item_ptr(size()); }
    const_iterator end() const { return item_ptr(size()); }
    T* data() { return item_ptr(0); }
    const T* data() const { return item_ptr(0); }

    T& operator[](size_type pos) { return *item_ptr(pos); }
    const T& operator[](size_type pos) const { return *item_ptr(pos); }
    T& front() { return *item_ptr(0); }
    const T& front() const { return *item_ptr(0); }
    T& back() { return *item_ptr(size() - 1); }
    const T& back() const { return *item_ptr(size() - 1); }

    // Moves the elements to storage of exactly new_capacity elements (at least size()): the inline
    // area when it is at most N, otherwise a heap block.
    void change_capacity(size_type new_capacity)
    {
        if (new_capacity <= N) {
            if (!is_inline()) {
                T* indirect = _union.heap.indirect;
                const size_type n = size();
                std::memcpy(_union.direct, indirect, n * sizeof(T));
                std::free(indirect);
                _size = n;
            }
            return;
        }
        if (!is_inline()) {
            void* block = std::realloc(_union.heap.indirect, sizeof(T) * static_cast<size_t>(new_capacity));
            if (block == nullptr) throw std::bad_alloc();
            _union.heap.indirect = static_cast<T*>(block);
            _union.heap.capacity = new_capacity;
            return;
        }
        void* block = std::malloc(sizeof(T) * static_cast<size_t>(new_capacity));
        if (block == nullptr) throw std::bad_alloc();
        std::memcpy(block, _union.direct, _size * sizeof(T));
        _union.heap.indirect = static_cast<T*>(block);
        _union.heap.capacity = new_capacity;
        _size += N + 1;
    }

    void reserve(size_type new_capacity)
    {
        if (new_capacity > capacity()) change_capacity(new_capacity);
    }

    // Shrinking keeps the storage (a heap block stays a heap block); growing beyond the capacity
    // reallocates to exactly n elements. New elements are zero.
    void resize(size_type n)
    {
        checked_size(n); // a heap-mode size word must not wrap into an inline one
        const size_type cur = size();
        if (n <= cur) {
            set_size(n);
            return;
        }
        if (n > capacity()) change_capacity(n);
        std::memset(static_cast<void*>(item_ptr(cur)), 0, (n - cur) * sizeof(T));
        set_size(n);
    }

    void clear() { resize(0); }

    void push_back(const T& value)
    {
        const T copy = value; // value may live in our own storage, which growth moves
        const size_type new_size = checked_size(static_cast<size_t>(size()) + 1);
        if (new_size > capacity()) change_capacity(grown_capacity(new_size));
        *item_ptr(new_size - 1) = copy;
        set_size(new_size);
    }

    void pop_back() { set_size(size() - 1); }

    iterator insert(iterator pos, const T& value)
    {
        const T copy = value;
        const size_type p = static_cast<size_type>(pos - begin());
        T* gap = open_gap(p, 1);
        *gap = copy;
        return gap;
    }

    iterator insert(iterator pos, size_type count, const T& value)
    {
        const T copy = value;
        const size_type p = static_cast<size_type>(pos - begin());
        T* gap = open_gap(p, count);
        std::fill_n(gap, count, copy);
        return gap;
    }

    template <typename InputIt, typename = typename std::iterator_traits<InputIt>::iterator_category>
    iterator insert(iterator pos, InputIt first, InputIt last)
    {
        const size_type p = static_cast<size_type>(pos - begin());
        if constexpr (std::is_pointer<InputIt>::value) {
            if (overlaps_storage(first, last)) {
                // The source is our own storage, which the insertion moves: copy it out first.
                const std::vector<T> copy(first, last);
                T* gap = open_gap(p, checked_size(copy.size()));
                std::copy(copy.begin(), copy.end(), gap);
                return gap;
            }
        }
        T* gap = open_gap(p, checked_size(static_cast<size_t>(std::distance(first, last))));
        std::copy(first, last, gap);
        return gap;
    }

    // Removes [first, last); the storage stays.
    iterator erase(iterator first, iterator last)
    {
        const size_type count = static_cast<size_type>(last - first);
        std::memmove(static_cast<void*>(first), last, (end() - last) * sizeof(T));
        set_size(size() - count);
        return first;
    }

    iterator erase(iterator pos) { return erase(pos, pos + 1); }

    template <typename InputIt, typename = typename std::iterator_traits<InputIt>::iterator_category>
    void assign(InputIt first, InputIt last)
    {
        clear();
        insert(end(), first, last);
    }

    void swap(InlineVector& other) noexcept
    {
        InlineVector tmp(std::move(other));
        other = std::move(*this);
        *this = std::move(tmp);
    }

    friend bool operator==(const InlineVector& a, const InlineVector& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator!=(const InlineVector& a, const InlineVector& b) { return !(a == b); }
    friend bool operator<(const InlineVector& a, const InlineVector& b)
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static size_type checked_size(size_t n)
    {
        // The size word also encodes the mode, so a heap-mode size must stay below max - N.
        if (n > static_cast<size_t>(std::numeric_limits<size_type>::max() - (N + 1))) {
            throw std::length_error("InlineVector: size too large");
        }
        return static_cast<size_type>(n);
    }

    // Appends grow to one and a half times the new size.
    static size_type grown_capacity(size_type new_size)
    {
        return checked_size(static_cast<size_t>(new_size) + new_size / 2);
    }

    // Makes room for count elements at index p (growing when needed) and returns the gap.
    T* open_gap(size_type p, size_type count)
    {
        const size_type cur = size();
        const size_type new_size = checked_size(static_cast<size_t>(cur) + count);
        if (new_size > capacity()) change_capacity(grown_capacity(new_size));
        T* gap = item_ptr(p);
        std::memmove(static_cast<void*>(gap + count), gap, (cur - p) * sizeof(T));
        set_size(new_size);
        return gap;
    }

    bool overlaps_storage(const T* first, const T* last) const
    {
        std::less<const T*> less;
        const T* lo = item_ptr(0);
        const T* hi = lo + capacity();
        return first != last && less(first, hi) && less(lo, last);
    }

    void set_size(size_type n) { _size = is_inline() ? n : n + (N + 1); }

    T* item_ptr(size_type pos) { return (is_inline() ? _union.direct : _union.heap.indirect) + pos; }
    const T* item_ptr(size_type pos) const
    {
        return (is_inline() ? _union.direct : _union.heap.indirect) + pos;
    }

    size_type _size = 0;
    union direct_or_indirect {
        T direct[N];
        struct {
            size_type capacity;
            T* indirect;
        } heap;
    } _union;
};
#pragma pack(pop)

#endif // ZORVANE_SERIALIZE_INLINE_VECTOR_H
