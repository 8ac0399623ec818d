#pragma once

// Vectors of the compiler's own kind for the convolution module's kernels, and the moves
// the compiler does not make well from them: float lanes widened to double in one
// instruction, and stores past the cache. Kernel code only.

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kernel_vectors {

using Doubles4 = double __attribute__((vector_size(32)));
using Doubles8 = double __attribute__((vector_size(64)));
using Masks4 = std::int64_t __attribute__((vector_size(32)));
using Masks8 = std::int64_t __attribute__((vector_size(64)));
using Floats4 = float __attribute__((vector_size(16)));
using Floats8 = float __attribute__((vector_size(32)));

/// Lanes of a vector of doubles.
template <class V>
inline constexpr int kDoubleLanes = int(sizeof(V) / sizeof(double));

/// The float vector of as many lanes as the double vector V.
template <class V>
using FloatsOf = std::conditional_t<kDoubleLanes<V> == 4, Floats4, Floats8>;

// Vectors pass by value only between functions inlined into one of their own target.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

/// The float or double samples from p on as a vector of doubles. Eight floats are widened in
/// one instruction, which the compiler would split into halves and join again: only from code
/// built for AVX-512.
template <class V, class S>
[[gnu::always_inline]] inline V LoadDoubles(const S* p)
{
    static_assert(std::is_same_v<S, float> || std::is_same_v<S, double>);
    V v;
    if constexpr (std::is_same_v<S, double>) {
        std::memcpy(&v, p, sizeof(V));
    } else if constexpr (kDoubleLanes<V> == 8) {
        asm("vcvtps2pd %1, %0" : "=v"(v) : "m"(*reinterpret_cast<const Floats8*>(p)));
    } else {
        FloatsOf<V> f;
        std::memcpy(&f, p, sizeof(f));
        v = __builtin_convertvector(f, V);
    }
    return v;
}

/// v rounded to float and back (nothing for O = double), as a value stored as O reads back.
template <class O, class V>
[[gnu::always_inline]] inline V RoundedAs(const V& v)
{
    if constexpr (std::is_same_v<O, double>) {
        return v;
    } else {
        const FloatsOf<V> f = __builtin_convertvector(v, FloatsOf<V>);
        if constexpr (kDoubleLanes<V> == 8) {
            V wide;
            asm("vcvtps2pd %1, %0" : "=v"(wide) : "v"(f));
            return wide;
        } else {
            return __builtin_convertvector(f, V);
        }
    }
}

/// Stores v as samples of O (float or double) from p on.
template <class O, class V>
[[gnu::always_inline]] inline void StoreAs(O* p, const V& v)
{
    if constexpr (std::is_same_v<O, double>) {
        std::memcpy(p, &v, sizeof(V));
    } else {
        const FloatsOf<V> f = __builtin_convertvector(v, FloatsOf<V>);
        std::memcpy(p, &f, sizeof(f));
    }
}

/// The quotients n / d rounded once, from the product with inverse = 1 / d (rounded): its
/// remainder, exact in a fused multiply-add, corrects it to the rounded quotient for every
/// finite n whose quotients are normal doubles. A fraction of a division's cost. Only from
/// code built for AVX2 and FMA or more.
template <class V>
[[gnu::always_inline]] inline V RoundedQuotients(const V& n, const V& d, const V& inverse)
{
    V q = n * inverse;
    V r = n;
    asm("vfnmadd231pd %2, %1, %0" : "+v"(r) : "v"(q), "v"(d));
    asm("vfmadd231pd %2, %1, %0" : "+v"(q) : "v"(r), "v"(inverse));
    return q;
}

/// The alignment a streamed chunk of 32 bytes needs.
inline constexpr std::uintptr_t kStreamAlign = 32;

/// Samples of `bytes` each to skip from p before p is aligned for streamed chunks.
inline int UntilStreamAligned(const void* p, int bytes)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return int(((kStreamAlign - (address & (kStreamAlign - 1))) & (kStreamAlign - 1)) /
               std::uintptr_t(bytes));
}

/// Stores the 32 bytes of v at p (aligned to kStreamAlign) past the cache: for output rows
/// written once and not read again soon, which an ordinary store would first read. Only from
/// code built for AVX or more.
template <class V>
[[gnu::always_inline]] inline void StreamStore32(void* p, const V& v)
{
    static_assert(sizeof(V) == 32);
    asm("vmovntps %1, %0" : "=m"(*static_cast<V*>(p)) : "x"(v));
}

#pragma GCC diagnostic pop

/// Orders the streamed stores before whatever the thread does next (ordinary stores to the
/// same lines, or another thread reading the rows once the band has ended).
inline void StreamFence()
{
    asm volatile("sfence" ::: "memory");
}

}  // namespace kernel_vectors
