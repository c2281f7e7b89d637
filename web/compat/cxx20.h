// The parts of the C++20 library the core uses that Emscripten 3.1.6's libc++
// (LLVM 14) does not have yet: std::atomic_ref (the members used: load, store,
// compare_exchange_strong, fetch_add, on the compiler's atomic built-ins) and
// std::make_unique_for_overwrite. The web build includes this ahead of every file
// (-include); where the library has its own, it adds nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <version>

#if !defined(__cpp_lib_atomic_ref)
namespace std {

template <class T>
class atomic_ref {
public:
    explicit atomic_ref(T& value) noexcept : p_(&value) {}

    T load(memory_order order = memory_order_seq_cst) const noexcept { return __atomic_load_n(p_, code(order)); }
    void store(T value, memory_order order = memory_order_seq_cst) const noexcept {
        __atomic_store_n(p_, value, code(order));
    }
    bool compare_exchange_strong(T& expected, T desired, memory_order order = memory_order_seq_cst) const noexcept {
        return __atomic_compare_exchange_n(p_, &expected, desired, false, code(order), failure_code(order));
    }
    T fetch_add(T value, memory_order order = memory_order_seq_cst) const noexcept {
        return __atomic_fetch_add(p_, value, code(order));
    }

private:
    static constexpr int code(memory_order order) {
        switch (order) {
            case memory_order_relaxed: return __ATOMIC_RELAXED;
            case memory_order_consume: return __ATOMIC_CONSUME;
            case memory_order_acquire: return __ATOMIC_ACQUIRE;
            case memory_order_release: return __ATOMIC_RELEASE;
            case memory_order_acq_rel: return __ATOMIC_ACQ_REL;
            default: return __ATOMIC_SEQ_CST;
        }
    }
    // A failed exchange only loads: it may not release.
    static constexpr int failure_code(memory_order order) {
        switch (order) {
            case memory_order_release: return __ATOMIC_RELAXED;
            case memory_order_acq_rel: return __ATOMIC_ACQUIRE;
            default: return code(order);
        }
    }

    T* p_;
};

}  // namespace std
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {

template <class T>
    requires(!is_array_v<T>)
unique_ptr<T> make_unique_for_overwrite() {
    return unique_ptr<T>(new T);
}

template <class T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
    return unique_ptr<T>(new remove_extent_t<T>[n]);
}

}  // namespace std
#endif
