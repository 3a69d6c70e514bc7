// The instruction-set extensions of the processor we run on, read once. Accelerated code
// paths (hash compressions, SIMD cores) pick their implementation from these at start.
#ifndef ZORVANE_COMPAT_CPU_FEATURES_H
#define ZORVANE_COMPAT_CPU_FEATURES_H

struct CpuFeatures {
    bool ssse3 = false;
    bool sse41 = false;
    bool avx2 = false;
    bool bmi1 = false;  // and-not, bit-field extract
    bool bmi2 = false;  // rotate and shift without flags
    bool avx512vl = false;  // AVX-512 foundation and its 128/256-bit forms, with the OS saving the state
    bool sha = false;  // the SHA-1/SHA-256 extensions (SHA-NI)
    bool aes = false;  // AES-NI
};

// Detected on first call (thread-safe) and fixed for the life of the process.
const CpuFeatures& GetCpuFeatures();

#endif // ZORVANE_COMPAT_CPU_FEATURES_H
