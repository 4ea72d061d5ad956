#include "link/FrameCodec.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace frame {

namespace {

// kFcsTables[0] is the byte-wise FCS-16 table; kFcsTables[k][b] is what byte b adds to
// the register when k zero bytes follow it, so sixteen bytes fold in with sixteen
// independent look-ups instead of a chain of sixteen dependent ones.
using FcsTables = std::array<std::array<uint16_t, 256>, 16>;

constexpr FcsTables MakeFcsTables() {
    FcsTables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t v = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1) ? static_cast<uint16_t>((v >> 1) ^ 0x8408) : static_cast<uint16_t>(v >> 1);
        tables[0][i] = v;
    }
    for (size_t k = 1; k < tables.size(); ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t prev = tables[k - 1][i];
            tables[k][i] = static_cast<uint16_t>((prev >> 8) ^ tables[0][prev & 0xFF]);
        }
    }
    return tables;
}

constexpr FcsTables kFcsTables = MakeFcsTables();
static_assert(kFcsTables[0][1] == 0x1189 && kFcsTables[0][2] == 0x2312, "FCS-16 table");

constexpr uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Non-zero when some byte of word equals value. It may also mark bytes above a true match
// but never a word without one, which is all the scan below needs.
constexpr uint64_t HasByte(uint64_t word, uint8_t value) {
    uint64_t x = word ^ (kEveryByte * value);
    return (x - kEveryByte) & ~x & kHighBits;
}

constexpr bool NeedsEscape(uint8_t b) { return b == kFlag || b == kEscape; }

// Index of the first byte from i on that needs escaping, or length. Packets rarely hold
// one, so eight bytes are tested at a time and only a marked word is looked at bytewise.
size_t NextToEscape(const uint8_t* bytes, size_t i, size_t length) {
#if defined(__x86_64__)
    // Sixteen bytes at a time where the processor has vector compares (every x86-64 has).
    const __m128i flags = _mm_set1_epi8(static_cast<char>(kFlag));
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(kEscape));
    for (; i + sizeof(__m128i) <= length; i += sizeof(__m128i)) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const int marked =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, flags), _mm_cmpeq_epi8(block, escapes)));
        if (marked != 0) return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(marked)));
    }
#endif
    for (; i + sizeof(uint64_t) <= length; i += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if ((HasByte(word, kFlag) | HasByte(word, kEscape)) != 0) break;
    }
    for (; i < length; ++i)
        if (NeedsEscape(bytes[i])) return i;
    return length;
}

// Copies count bytes; a zero count may come with null pointers (an empty vector's data()).
void CopyRun(uint8_t* out, const uint8_t* bytes, size_t count) {
    if (count != 0) std::memcpy(out, bytes, count);
}

// Worst-case frame length: flags plus every byte of packet and FCS escaped.
constexpr size_t MaxFrameLength(size_t packetLength) { return 2 * (packetLength + 2) + 2; }

}  // namespace

namespace {

uint16_t UpdateFcsByTable(uint16_t fcs, const uint8_t* bytes, size_t length) {
    const auto& t = kFcsTables;
    for (; length >= 16; bytes += 16, length -= 16) {
        fcs = static_cast<uint16_t>(
            t[15][(fcs ^ bytes[0]) & 0xFF] ^ t[14][((fcs >> 8) ^ bytes[1]) & 0xFF] ^ t[13][bytes[2]] ^ t[12][bytes[3]] ^
            t[11][bytes[4]] ^ t[10][bytes[5]] ^ t[9][bytes[6]] ^ t[8][bytes[7]] ^ t[7][bytes[8]] ^ t[6][bytes[9]] ^
            t[5][bytes[10]] ^ t[4][bytes[11]] ^ t[3][bytes[12]] ^ t[2][bytes[13]] ^ t[1][bytes[14]] ^ t[0][bytes[15]]);
    }
    for (size_t i = 0; i < length; ++i) fcs = static_cast<uint16_t>((fcs >> 8) ^ t[0][(fcs ^ bytes[i]) & 0xFF]);
    return fcs;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MCDL_FCS_FOLDING 1

// x^n mod the FCS polynomial x^16 + x^12 + x^5 + 1, bit-reflected into the top of a
// 64-bit word (the coefficient of x^k at bit 63 - k), as the carry-less fold wants it.
constexpr uint64_t FoldConstant(unsigned n) {
    uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if ((r & 0x10000) != 0) r ^= 0x11021;
    }
    uint64_t reflected = 0;
    for (unsigned k = 0; k < 16; ++k)
        if ((r >> k) & 1) reflected |= uint64_t{1} << (63 - k);
    return reflected;
}

// Folding a 16-byte block onto the next one: its first eight bytes move by 192 bits,
// its last eight by 128; one bit less each, as the carry-less product comes out one
// place short in the reflected order.
constexpr uint64_t kFoldFirstHalf = FoldConstant(191);
constexpr uint64_t kFoldSecondHalf = FoldConstant(127);

// The register over length >= 32 bytes: every 16-byte block is folded onto the next
// with two carry-less multiplications (the FCS is linear, so the folded block leaves the
// register as the blocks did), and the last 16 bytes and the tail go through the tables.
__attribute__((target("pclmul,sse2"))) uint16_t UpdateFcsByFolding(uint16_t fcs, const uint8_t* bytes, size_t length) {
    // The register joins the first two bytes, as the byte-wise step would take it in.
    alignas(16) uint8_t block[16];
    std::memcpy(block, bytes, sizeof block);
    block[0] = static_cast<uint8_t>(block[0] ^ (fcs & 0xFF));
    block[1] = static_cast<uint8_t>(block[1] ^ (fcs >> 8));
    __m128i folded = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i constants =
        _mm_set_epi64x(static_cast<long long>(kFoldSecondHalf), static_cast<long long>(kFoldFirstHalf));
    size_t done = 16;
    for (; done + 16 <= length; done += 16) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + done));
        const __m128i first = _mm_clmulepi64_si128(folded, constants, 0x00);
        const __m128i second = _mm_clmulepi64_si128(folded, constants, 0x11);
        folded = _mm_xor_si128(_mm_xor_si128(first, second), next);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(block), folded);
    return UpdateFcsByTable(UpdateFcsByTable(0, block, sizeof block), bytes + done, length - done);
}

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") != 0;
    return can;
}
#endif

}  // namespace

uint16_t UpdateFcs(uint16_t fcs, const uint8_t* bytes, size_t length) {
#ifdef MCDL_FCS_FOLDING
    if (length >= 32 && CanFold()) return UpdateFcsByFolding(fcs, bytes, length);
#endif
    return UpdateFcsByTable(fcs, bytes, length);
}

uint16_t ComputeFcs(const uint8_t* bytes, size_t length) {
    return static_cast<uint16_t>(UpdateFcs(kFcsInit, bytes, length) ^ 0xFFFF);
}

size_t AppendFcs(uint8_t* packet, size_t length) {
    uint16_t fcs = ComputeFcs(packet, length);
    packet[length] = static_cast<uint8_t>(fcs & 0xFF);
    packet[length + 1] = static_cast<uint8_t>(fcs >> 8);
    return length + 2;
}

bool CheckFcs(const uint8_t* bytes, size_t length) { return UpdateFcs(kFcsInit, bytes, length) == kFcsGood; }

size_t EscapeTo(const uint8_t* bytes, size_t length, uint8_t* out) {
    size_t written = 0;
    size_t i = 0;
    while (i < length) {
        size_t next = NextToEscape(bytes, i, length);
        CopyRun(out + written, bytes + i, next - i);
        written += next - i;
        if (next == length) break;
        out[written++] = kEscape;
        out[written++] = static_cast<uint8_t>(bytes[next] ^ kEscapeXor);
        i = next + 1;
    }
    return written;
}

size_t UnescapeTo(const uint8_t* bytes, size_t length, uint8_t* out) {
    size_t written = 0;
    size_t i = 0;
    while (i < length) {
        const void* found = std::memchr(bytes + i, kEscape, length - i);
        size_t next = found != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes) : length;
        CopyRun(out + written, bytes + i, next - i);
        written += next - i;
        if (next + 1 >= length) break;  // the end, or a lone escape with nothing after it
        out[written++] = static_cast<uint8_t>(bytes[next + 1] ^ kEscapeXor);
        i = next + 2;
    }
    return written;
}

void EscapeInto(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out) {
    size_t start = out.size();
    out.resize(start + 2 * length);
    out.resize(start + EscapeTo(bytes, length, out.data() + start));
}

void UnescapeInto(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out) {
    size_t start = out.size();
    out.resize(start + length);
    out.resize(start + UnescapeTo(bytes, length, out.data() + start));
}

std::vector<uint8_t> BuildFrame(const uint8_t* packet, size_t length, bool leadingFlag) {
    uint16_t fcs = ComputeFcs(packet, length);
    const uint8_t fcsBytes[2] = {static_cast<uint8_t>(fcs & 0xFF), static_cast<uint8_t>(fcs >> 8)};
    std::vector<uint8_t> out(MaxFrameLength(length));
    size_t n = 0;
    if (leadingFlag) out[n++] = kFlag;
    n += EscapeTo(packet, length, out.data() + n);
    n += EscapeTo(fcsBytes, sizeof fcsBytes, out.data() + n);
    out[n++] = kFlag;
    out.resize(n);
    return out;
}

std::vector<uint8_t> BuildStreamWriteFrame(const uint8_t* data, uint32_t address, size_t length) {
    const uint8_t header[5] = {0x07, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
    uint16_t reg = UpdateFcs(kFcsInit, header, sizeof header);
    reg = UpdateFcs(reg, data, length);
    uint16_t fcs = static_cast<uint16_t>(reg ^ 0xFFFF);
    const uint8_t fcsBytes[2] = {static_cast<uint8_t>(fcs & 0xFF), static_cast<uint8_t>(fcs >> 8)};
    std::vector<uint8_t> out(MaxFrameLength(sizeof header + length));
    size_t n = 0;
    out[n++] = kFlag;
    n += EscapeTo(header, sizeof header, out.data() + n);
    n += EscapeTo(data, length, out.data() + n);
    n += EscapeTo(fcsBytes, sizeof fcsBytes, out.data() + n);
    out[n++] = kFlag;
    out.resize(n);
    return out;
}

}  // namespace frame
