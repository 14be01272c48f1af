// What the main window's controller asks of a window: show texts, the drive list and the button
// states. Dialogs go through DialogService. A view decides nothing; it draws what it is told and
// hands the user's clicks to the controller.
#pragma once

#include <string>
#include <vector>

#include "tool/presentation/result_texts.h"

namespace carvisk::tool {

class MainView {
public:
    virtual ~MainView() = default;
    virtual void SetCaption(const std::wstring& caption) = 0;
    virtual void SetDriveButtonCaption(const std::wstring& caption) = 0;
    // The drive menu's items, top to bottom, with the checked one (-1: none).
    virtual void SetDriveMenu(const std::vector<std::wstring>& captions, int checked) = 0;
    // The fifteen values; the endurance value in the colour of `band`.
    virtual void SetRows(const ResultTexts& texts, EnduranceBand band) = 0;
    // The health verdict of the shown reading as text below the rows, in the colour of `band`
    // (empty: none shown).
    virtual void SetVerdict(const std::wstring& text, EnduranceBand band) = 0;
    virtual void EnableDetect(bool enabled) = 0;
    virtual void EnableDetails(bool enabled) = 0;
    // After the completion of a detection and of a reading has been handled (tests and the screenshot
    // run wait for them).
    virtual void DetectionCompleted() {}
    virtual void ReadingCompleted() {}
};

}  // namespace carvisk::tool
