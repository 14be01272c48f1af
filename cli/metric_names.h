// The Prometheus metrics a reading's values become, named once: Carvisk's own family and every other
// family's health record use the same metric wherever a value means the same, so that one alert rule
// and one dashboard panel cover every card.
#pragma once

namespace carvisk::cli {

enum class MetricType { None, Gauge, Counter };

struct MetricName {
    const char* name;  // after "carvisk_"
    MetricType type;
    const char* help;
    double scale = 1.0;  // value x scale is the metric in base units (percent -> ratio)
};

namespace metric {
inline constexpr MetricName kRatedEraseCycles{"rated_erase_cycles", MetricType::Gauge,
                                              "Erase cycles the flash is rated for per block."};
inline constexpr MetricName kErasesTotal{"erases_total", MetricType::Counter,
                                         "Block erases over the card's life (all planes)."};
inline constexpr MetricName kAverageBlockErases{"average_block_erases", MetricType::Gauge, "Average erases per block."};
inline constexpr MetricName kMinBlockErases{"min_block_erases", MetricType::Gauge, "Smallest erase count of a block."};
inline constexpr MetricName kMaxBlockErases{"max_block_erases", MetricType::Gauge, "Largest erase count of a block."};
inline constexpr MetricName kLifeUsed{"life_used_ratio", MetricType::Gauge,
                                      "Share of the rated erase cycles used (1 = all).", 0.01};
inline constexpr MetricName kLifeRemaining{"life_remaining_ratio", MetricType::Gauge,
                                           "Share of the rated erase cycles left (0 = none).", 0.01};
inline constexpr MetricName kPhysicalBlocks{"physical_blocks", MetricType::Gauge, "Physical flash blocks."};
inline constexpr MetricName kInitialBadBlocks{"initial_bad_blocks", MetricType::Gauge,
                                              "Blocks bad when the card was made."};
inline constexpr MetricName kLaterBadBlocks{"later_bad_blocks", MetricType::Gauge,
                                            "Physical blocks that went bad in use."};
inline constexpr MetricName kSpareBlocks{"spare_blocks", MetricType::Gauge, "Physical spare blocks left."};
inline constexpr MetricName kEccUncorrectableBlocks{"ecc_uncorrectable_blocks", MetricType::Gauge,
                                                    "Blocks with errors the ECC could not correct."};
inline constexpr MetricName kGoodBlockRatio{"good_block_ratio", MetricType::Gauge,
                                            "Share of the physical blocks that are not bad."};
inline constexpr MetricName kPowerCycles{"power_cycles_total", MetricType::Counter, "Times the card was powered up."};
inline constexpr MetricName kAbnormalShutdowns{"abnormal_shutdowns_total", MetricType::Counter,
                                               "Times the card lost power without a clean shutdown."};
inline constexpr MetricName kCapacityBytes{"capacity_bytes", MetricType::Gauge, "Card capacity from its CSD register."};
}  // namespace metric

}  // namespace carvisk::cli
