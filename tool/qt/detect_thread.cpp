/*
 * Runs one drive detection in run(), writing into vectors the caller lends and handing each drive
 * message to the receiver's thread. The lent vectors, the volume service and the receiver must
 * stay alive until the thread has ended.
 */
#include "tool/qt/detect_thread.h"

#include <utility>

#include "tool/core/drive_detection.h"

namespace carvisk::tool {

CDriveDetectThread::CDriveDetectThread(platform::VolumeService& volumes, std::vector<std::wstring>* driveNames,
                                       std::vector<CDriveInfo>* driveRecords, int driveTypeFilter, QObject* receiver,
                                       DriveMessage onDrive)
    : volumes_(volumes),
      driveNames_(driveNames),
      driveRecords_(driveRecords),
      driveTypeFilter_(driveTypeFilter),
      receiver_(receiver),
      onDrive_(std::move(onDrive)) {}

CDriveDetectThread::~CDriveDetectThread() { wait(); }

void CDriveDetectThread::run() {
    CDriveDetection detection(volumes_, driveTypeFilter_);
    // The receiver must live on another thread whose event loop runs: a blocking call waits until
    // its handler has returned.
    detection.Execute(*driveNames_, *driveRecords_, [this](const std::wstring& caption, bool preferred) {
        // The caption is copied into the call, so it stays valid however long the window takes.
        QMetaObject::invokeMethod(
            receiver_, [this, caption, preferred] { onDrive_(caption, preferred); }, Qt::BlockingQueuedConnection);
    });
}

}  // namespace carvisk::tool
