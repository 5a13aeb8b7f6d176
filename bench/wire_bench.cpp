// The wire code under load: the cipher on a large text and on one small packet, and the
// reassembly of a received stream. A plain C RC4 over the same text is the yardstick for the
// cipher.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "net/cipher.h"
#include "net/packet.h"
#include "net/reassembler.h"

using namespace quorvex;

namespace {

constexpr qsizetype kMiB = 1 << 20;

QByteArray RandomText(qsizetype size, unsigned seed) {
    std::mt19937 rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out) c = static_cast<char>(rng());
    return out;
}

// Textbook RC4, key schedule and keystream, into a buffer the caller owns.
void PlainRc4(const unsigned char *key, size_t keyLength, const unsigned char *in,
              unsigned char *out, size_t n) {
    unsigned char s[256];
    for (int i = 0; i < 256; ++i) s[i] = (unsigned char)i;
    unsigned j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 255;
        unsigned char t = s[i];
        s[i] = s[j];
        s[j] = t;
    }
    unsigned i = 0;
    j = 0;
    for (size_t k = 0; k < n; ++k) {
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
        unsigned char t = s[i];
        s[i] = s[j];
        s[j] = t;
        out[k] = in[k] ^ s[(s[i] + s[j]) & 255];
    }
}

void BM_EncryptText_1MiB(benchmark::State &state) {
    const QByteArray text = RandomText(kMiB, 1);
    for (auto _ : state) {
        QByteArray out = EncryptText(text, kDefaultKey);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_EncryptText_1MiB);

void BM_PlainRc4Baseline_1MiB(benchmark::State &state) {
    const QByteArray text = RandomText(kMiB, 1);
    std::vector<unsigned char> out(static_cast<size_t>(text.size()));
    const auto *key = reinterpret_cast<const unsigned char *>(kDefaultKey);
    const size_t keyLength = std::strlen(kDefaultKey);
    for (auto _ : state) {
        PlainRc4(key, keyLength, reinterpret_cast<const unsigned char *>(text.constData()),
                 out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_PlainRc4Baseline_1MiB);

// One typical packet: the 256-step key schedule outweighs the 40 bytes.
void BM_EncipherPacket_40B(benchmark::State &state) {
    const QByteArray packet = PlainPacket("X", QByteArray(30, 'm'));
    for (auto _ : state) {
        QByteArray out = EncryptText(packet, kDefaultKey);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncipherPacket_40B);

// A received stream of packets of mixed sizes, fed in reads of the given length.
void BM_Reassemble(benchmark::State &state) {
    std::mt19937 rng(7);
    QByteArray stream;
    int packets = 0;
    while (stream.size() < 4 * kMiB) {
        const int size = std::uniform_int_distribution<int>(0, 3)(rng) == 0
                             ? std::uniform_int_distribution<int>(1000, 20000)(rng)
                             : std::uniform_int_distribution<int>(1, 200)(rng);
        stream += EncipheredPacket("X", RandomText(size, rng()));
        ++packets;
    }
    const qsizetype readSize = state.range(0);
    for (auto _ : state) {
        PacketReassembler rx;
        qsizetype cut = 0;
        for (qsizetype at = 0; at < stream.size(); at += readSize) {
            const QList<QByteArray> out =
                rx.feed(QByteArrayView(stream).sliced(at, std::min(readSize, stream.size() - at)));
            cut += out.size();
        }
        cut += rx.holding() ? 1 : 0;
        rx.flush();
        benchmark::DoNotOptimize(cut);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.SetItemsProcessed(state.iterations() * packets);
}
BENCHMARK(BM_Reassemble)->Arg(4096)->Arg(64 * 1024);

}  // namespace

BENCHMARK_MAIN();
