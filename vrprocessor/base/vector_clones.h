#pragma once
// VEK_VECTOR_CLONES before a function definition builds its loops twice: for the baseline
// x86-64 vectors (SSE2, four floats) and for AVX2 (eight floats), and picks one when the library
// loads, by what the processor has. Only element-wise loops belong under it: AVX2 without FMA
// rounds every element exactly as the baseline does, so the two versions give equal results.
// Left out where the clones cannot be dispatched (other compilers and targets) and under the
// address and thread sanitizers, which do not follow load-time dispatch.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VEK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VEK_VECTOR_CLONES
#endif
