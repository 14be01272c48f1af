#include "sim/wear_tables.h"

#include <algorithm>
#include <stdexcept>

namespace carvisk::sim {
namespace {

// A tables entry count above this is refused: 16 MiB of table per kind is far beyond any card.
constexpr std::uint32_t kMaxEntries = 1u << 23;

// splitmix64: small, fast and identical on every platform, unlike the standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t Below(std::uint32_t bound) { return bound == 0 ? 0 : static_cast<std::uint32_t>(Next() % bound); }

private:
    std::uint64_t state_;
};

std::uint32_t Draw(Random& random, const Distribution& d) {
    std::int64_t value = d.mean;
    switch (d.shape) {
        case Distribution::Shape::Uniform:
            value = static_cast<std::int64_t>(d.mean) - d.spread + random.Below(2 * d.spread + 1);
            break;
        case Distribution::Shape::Normal: {
            // Sum of four uniforms (Irwin-Hall): a bell in integer arithmetic only.
            std::int64_t sum = 0;
            for (int i = 0; i < 4; ++i) sum += random.Below(2001);
            // sum - 4000 has a standard deviation of about 1155.
            value = static_cast<std::int64_t>(d.mean) + (sum - 4000) * static_cast<std::int64_t>(d.spread) / 1155;
            break;
        }
        case Distribution::Shape::HotCold: {
            const bool hot = random.Below(100) < d.hotPercent;
            const std::int64_t centre = hot ? 3 * static_cast<std::int64_t>(d.mean) : d.mean;
            value = centre - d.spread + random.Below(2 * d.spread + 1);
            break;
        }
    }
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, 0xFFFFFFF0ll));
}

}  // namespace

std::uint32_t TableEntryCount(const TableGeometry& g) {
    const std::uint32_t chunks = g.gapOffset != 0 ? g.totalVBCountOfFlash / g.gapOffset : 1u;
    return (chunks - 1u) * g.gapNumber + g.totalVBCountWithHash;
}

WearTables GenerateWearTables(const TableGeometry& geometry, const TableRecipe& recipe,
                              std::uint16_t eraseCountOffset) {
    const std::uint32_t n = TableEntryCount(geometry);
    if (n == 0 || n > kMaxEntries) throw std::invalid_argument("table entry count out of range");

    // Mark the gap slots: after every gapOffset real entries, gapNumber gap entries, as long as the
    // entry count has room for them.
    std::vector<bool> gap(n, false);
    if (geometry.gapOffset != 0 && geometry.gapNumber != 0) {
        std::uint32_t slot = 0;
        std::uint32_t gapsLeft = n - std::min(n, geometry.totalVBCountWithHash);
        while (slot < n && gapsLeft > 0) {
            slot += geometry.gapOffset;
            for (std::uint32_t k = 0; k < geometry.gapNumber && slot < n && gapsLeft > 0; ++k, --gapsLeft) {
                gap[slot++] = true;
            }
        }
    }

    Random random(recipe.seed);
    WearTables t;
    t.eraseRaw.assign(n, 0xFFFE);
    t.readCounts.assign(n, kUnknownReadCount);
    t.runtimeBad.assign(n, 0);
    std::vector<std::uint32_t> real;
    real.reserve(n);
    for (std::uint32_t j = 0; j < n; ++j) {
        if (gap[j]) continue;
        real.push_back(j);
        const std::uint32_t erase = std::min<std::uint32_t>(Draw(random, recipe.erase), 0xFFFDu + eraseCountOffset);
        t.eraseRaw[j] = static_cast<std::uint16_t>(erase > eraseCountOffset ? erase - eraseCountOffset : 0);
        t.readCounts[j] = Draw(random, recipe.read);
    }
    // Scatter the bad and unknown entries over distinct real slots.
    auto pick = [&](std::uint32_t count, auto&& mark) {
        for (std::uint32_t i = 0; i < count && !real.empty(); ++i) {
            const std::uint32_t at = random.Below(static_cast<std::uint32_t>(real.size()));
            mark(real[at]);
            real[at] = real.back();
            real.pop_back();
        }
    };
    auto unknown = [&](std::uint32_t j) {
        t.eraseRaw[j] = 0xFFFE;
        t.readCounts[j] = kUnknownReadCount;
    };
    pick(recipe.uncorrectable, [&](std::uint32_t j) { t.runtimeBad[j] = 2; unknown(j); });
    pick(recipe.runtimeBad, [&](std::uint32_t j) { t.runtimeBad[j] = 1; unknown(j); });
    pick(recipe.invalidEntries, unknown);
    return t;
}

}  // namespace carvisk::sim
