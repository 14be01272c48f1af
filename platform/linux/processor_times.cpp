// Processor times of the first processor from the cpu0 line of /proc/stat.
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"

namespace carvisk::platform {
namespace {

class ProcStatTimes final : public ProcessorTimesSource {
public:
    // Fields after "cpu0": user nice system idle iowait irq softirq ... (clock ticks).
    // Windows counts idle time inside kernel time; do the same so that a load of
    // (kernel + user - idle) / (kernel + user) means the same on both systems.
    bool Sample(ProcessorTimes& out) override {
        std::ifstream stat("/proc/stat");
        std::string line;
        while (std::getline(stat, line)) {
            if (line.rfind("cpu0 ", 0) != 0) continue;
            std::istringstream fields(line.substr(5));
            std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
            if (!(fields >> user >> nice >> system >> idle)) return false;
            fields >> iowait >> irq >> softirq;  // absent on very old kernels
            out.idle = idle;
            out.kernel = system + irq + softirq + idle;
            out.user = user + nice;
            return true;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<ProcessorTimesSource> OpenProcessorTimes() {
    auto source = std::make_unique<ProcStatTimes>();
    ProcessorTimes probe;
    if (!source->Sample(probe)) return nullptr;
    return source;
}

}  // namespace carvisk::platform
