/*
 * Tests the timer and the processor load without real time or real load. FakeClock returns g_now,
 * which the tests move by hand, and ScriptedTimes hands out prepared samples and counts the
 * requests. As g_now is shared, each test sets it before building its objects.
 */
#include <gtest/gtest.h>

#include <deque>

#include "common/basic_timer.h"
#include "common/cpu.h"

namespace carvisk {
namespace {

// A clock the test moves by hand.
std::uint32_t g_now = 0;
std::uint32_t FakeClock() { return g_now; }

// The counter belongs to the test and must outlive this object. It goes up even when the samples
// have run out and Sample fails, so failed attempts are counted too.
class ScriptedTimes final : public platform::ProcessorTimesSource {
public:
    ScriptedTimes(std::deque<platform::ProcessorTimes> samples, int* taken) : samples_(std::move(samples)), taken_(taken) {}
    bool Sample(platform::ProcessorTimes& out) override {
        ++*taken_;
        if (samples_.empty()) return false;
        out = samples_.front();
        samples_.pop_front();
        return true;
    }

private:
    std::deque<platform::ProcessorTimes> samples_;
    int* taken_;
};

TEST(BasicTimer, ElapsedWrapsLikeTheTickCount) {
    g_now = 0xFFFFFFF0u;
    CBasicTimer timer(&FakeClock);
    // The unsigned difference wraps: 0x10 - 0xFFFFFFF0 is 0x20, 16 ticks up to zero and 16 after
    // it.
    g_now = 0x10;
    EXPECT_EQ(timer.ElapsedMs(), 0x20u);
    timer.Restart();
    g_now = 0x15;
    EXPECT_EQ(timer.ElapsedMs(), 5u);
}

TEST(Cpu, SamplesOnlyAfterMoreThan800Ms) {
    g_now = 1000;
    int taken = 0;
    // Kernel time includes idle time: 60 kernel (25 of it idle) + 40 user = 100, 75 busy.
    CPU cpu(std::make_unique<ScriptedTimes>(std::deque<platform::ProcessorTimes>{{100, 500, 300}, {125, 560, 340},
                                                                               {135, 580, 340}},
                                            &taken),
            &FakeClock);
    // The constructor takes the first sample, the base for the first difference.
    EXPECT_EQ(taken, 1);

    g_now = 1000 + 800;
    EXPECT_EQ(cpu.GetUsage(), 0u);
    EXPECT_EQ(cpu.GetUsage(), 0u);
    EXPECT_EQ(taken, 1);

    g_now = 1000 + 801;
    EXPECT_EQ(cpu.GetUsage(), 75u);
    EXPECT_EQ(taken, 2);
    g_now += 500;
    EXPECT_EQ(cpu.GetUsage(), 75u);  // the last load again, no new sample
    EXPECT_EQ(taken, 2);

    g_now += 400;
    // 900 ms have passed since the sample at 1801, so a new one is taken: kernel time grew by 20
    // and user time by 0.
    EXPECT_EQ(cpu.GetUsage(), 50u);  // 10 idle of 20
    EXPECT_EQ(taken, 3);
}

TEST(Cpu, NoTimesOrNoProgressGiveZero) {
    g_now = 0;
    CPU without(nullptr, &FakeClock);
    g_now = 5000;
    EXPECT_EQ(without.GetUsage(), 0u);

    int taken = 0;
    CPU still(std::make_unique<ScriptedTimes>(std::deque<platform::ProcessorTimes>{{10, 20, 30}, {10, 20, 30}, {40, 90, 60}}, &taken),
              &FakeClock);
    g_now = 6000;
    // The second sample equals the first, so the total is 0 and must not be divided by.
    EXPECT_EQ(still.GetUsage(), 0u);  // no time counted at all
    g_now = 7000;
    EXPECT_EQ(still.GetUsage(), 70u);  // 30 idle of 100
    g_now = 8000;
    EXPECT_EQ(still.GetUsage(), 0u);  // a failed sample measures nothing
    EXPECT_EQ(taken, 4);
}

}  // namespace
}  // namespace carvisk
