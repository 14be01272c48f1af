#include "tool/core/reading_values.h"

namespace carvisk::tool {

ResultValues ResultValuesOf(const CSmartThread& r) {
    ResultValues v;
    v.flashType = r.FlashType();
    v.mpVersion = r.MpVersion();
    v.lifeMonitor = r.LifeMonitor();
    v.totalPhysicalBlockCount = r.TotalPhysicalBlockCount();
    v.initialBadBlockCount = r.InitialBadBlockCount();
    v.laterBadBlockCount = r.LaterBadBlockCount();
    v.eccCapacity = r.EccCapacity();
    v.powerCycleCount = r.PowerCycleCount();
    v.abnormalShutdownCount = r.AbnormalShutdownCount();
    v.averageEraseCount = r.AverageEraseCount();
    v.maxEraseCount = r.MaxEraseCount();
    v.totalEraseCount = r.TotalEraseCount();
    v.peCycleCount = r.PeCycleCount();
    return v;
}

}  // namespace carvisk::tool
