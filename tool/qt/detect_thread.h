// CDriveDetectThread: runs the drive detection on a thread of its own. Each drive's message reaches
// the window as a blocking queued call, so the window's handler runs on the main thread while this
// thread waits; QThread::finished plays the completion handler.
#pragma once

#include <QThread>
#include <functional>
#include <string>
#include <vector>

#include "common/drive_info.h"
#include "platform/platform.h"

namespace carvisk::tool {

class CDriveDetectThread : public QThread {
    Q_OBJECT
public:
    // The handler of one drive message, called on `receiver`'s thread.
    using DriveMessage = std::function<void(const std::wstring& caption, bool preferred)>;

    CDriveDetectThread(platform::VolumeService& volumes, std::vector<std::wstring>* driveNames,
                       std::vector<CDriveInfo>* driveRecords, int driveTypeFilter, QObject* receiver,
                       DriveMessage onDrive);
    // Waits for the thread to end.
    ~CDriveDetectThread() override;

protected:
    void run() override;

private:
    platform::VolumeService& volumes_;
    std::vector<std::wstring>* driveNames_;
    std::vector<CDriveInfo>* driveRecords_;
    int driveTypeFilter_;
    QObject* receiver_;
    DriveMessage onDrive_;
};

}  // namespace carvisk::tool
