#pragma once

// Square transposes of 64-bit lanes held in the compiler's own vectors: row i of v[0] ..
// v[n - 1] becomes column i. Plain moves, so every vector path gives the same values. V has
// n lanes of 64 bits, I is the signed 64-bit vector of as many lanes. Called from code of a
// target that holds V in registers.

template <class V, class I>
[[gnu::always_inline]] inline void TransposeLanes4(V* v)
{
    V t[4];
    for (int i = 0; i < 4; i += 2) {
        t[i] = __builtin_shuffle(v[i], v[i + 1], I{0, 4, 2, 6});
        t[i + 1] = __builtin_shuffle(v[i], v[i + 1], I{1, 5, 3, 7});
    }
    v[0] = __builtin_shuffle(t[0], t[2], I{0, 1, 4, 5});
    v[1] = __builtin_shuffle(t[1], t[3], I{0, 1, 4, 5});
    v[2] = __builtin_shuffle(t[0], t[2], I{2, 3, 6, 7});
    v[3] = __builtin_shuffle(t[1], t[3], I{2, 3, 6, 7});
}

template <class V, class I>
[[gnu::always_inline]] inline void TransposeLanes8(V* v)
{
    V t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shuffle(v[i], v[i + 1], I{0, 8, 2, 10, 4, 12, 6, 14});
        t[i + 1] = __builtin_shuffle(v[i], v[i + 1], I{1, 9, 3, 11, 5, 13, 7, 15});
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = __builtin_shuffle(t[i], t[i + 2], I{0, 1, 8, 9, 4, 5, 12, 13});
        u[i + 1] = __builtin_shuffle(t[i + 1], t[i + 3], I{0, 1, 8, 9, 4, 5, 12, 13});
        u[i + 2] = __builtin_shuffle(t[i], t[i + 2], I{2, 3, 10, 11, 6, 7, 14, 15});
        u[i + 3] = __builtin_shuffle(t[i + 1], t[i + 3], I{2, 3, 10, 11, 6, 7, 14, 15});
    }
    for (int i = 0; i < 4; ++i) {
        v[i] = __builtin_shuffle(u[i], u[i + 4], I{0, 1, 2, 3, 8, 9, 10, 11});
        v[i + 4] = __builtin_shuffle(u[i], u[i + 4], I{4, 5, 6, 7, 12, 13, 14, 15});
    }
}
