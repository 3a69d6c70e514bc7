// ECHO with 224-, 256-, 384- and 512-bit digests and an all-zero salt. ECHO-512 is the last
// stage of the X11 chain.
//
// Contract of every member: Init once, Update any number of times (len may be 0, data needs no
// alignment), then Close or AddBitsAndClose once. A close writes exactly the digest (28, 32, 48
// or 64 bytes) to dst and leaves the context as Init does, so the next message may follow at
// once. AddBitsAndClose appends the n (0 to 7) most significant bits of the low byte of ub to
// the message; n above 7 is outside the contract. Nothing can fail; nothing is allocated.
// Contexts are plain values and may be copied to fork a computation.
#ifndef ZORVANE_CRYPTO_X11_ECHO_H
#define ZORVANE_CRYPTO_X11_ECHO_H

#include <cstddef>
#include <cstdint>

// ECHO-224 and -256: 512-bit chaining value, 192-byte blocks, 8 rounds.
struct EchoSmallContext {
    unsigned char buf[192];  // partial block; fewer than 192 bytes between calls
    size_t ptr;              // bytes held in buf
    uint64_t V[4][2];        // chaining words, each a little-endian 128-bit value, low half first
    uint32_t C[4];           // message bits compressed so far (128 bits), least significant first
};

// ECHO-384 and -512: 1024-bit chaining value, 128-byte blocks, 10 rounds.
struct EchoBigContext {
    unsigned char buf[128];
    size_t ptr;
    uint64_t V[8][2];
    uint32_t C[4];
};

void Echo224Init(EchoSmallContext* ctx);
void Echo224Update(EchoSmallContext* ctx, const void* data, size_t len);
void Echo224Close(EchoSmallContext* ctx, void* dst);
void Echo224AddBitsAndClose(EchoSmallContext* ctx, unsigned ub, unsigned n, void* dst);

void Echo256Init(EchoSmallContext* ctx);
void Echo256Update(EchoSmallContext* ctx, const void* data, size_t len);
void Echo256Close(EchoSmallContext* ctx, void* dst);
void Echo256AddBitsAndClose(EchoSmallContext* ctx, unsigned ub, unsigned n, void* dst);

void Echo384Init(EchoBigContext* ctx);
void Echo384Update(EchoBigContext* ctx, const void* data, size_t len);
void Echo384Close(EchoBigContext* ctx, void* dst);
void Echo384AddBitsAndClose(EchoBigContext* ctx, unsigned ub, unsigned n, void* dst);

void Echo512Init(EchoBigContext* ctx);
void Echo512Update(EchoBigContext* ctx, const void* data, size_t len);
void Echo512Close(EchoBigContext* ctx, void* dst);
void Echo512AddBitsAndClose(EchoBigContext* ctx, unsigned ub, unsigned n, void* dst);

// The compression function on its own, in its portable table form and in the accelerated form
// the processor offers (AES-NI); the hash uses the accelerated form where there is one. For the
// tests that hold the two to the same output: V := compress(V, block) under the counter C.
// The Accelerated calls return false, doing nothing, when there is no accelerated form.
namespace echo_detail {
void CompressSmallPortable(uint64_t V[4][2], const uint32_t C[4], const unsigned char* block);  // 192-byte block
void CompressBigPortable(uint64_t V[8][2], const uint32_t C[4], const unsigned char* block);    // 128-byte block
bool CompressSmallAccelerated(uint64_t V[4][2], const uint32_t C[4], const unsigned char* block);
bool CompressBigAccelerated(uint64_t V[8][2], const uint32_t C[4], const unsigned char* block);
} // namespace echo_detail

#endif // ZORVANE_CRYPTO_X11_ECHO_H
