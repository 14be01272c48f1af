// The histograms of the shown reading as bar charts, drawn with Qt Charts from the core's chart models.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "tool/core/chart_model.h"

namespace carvisk::tool {

class DetailsDialog : public QDialog {
    Q_OBJECT
public:
    DetailsDialog(const std::wstring& title, const std::vector<ChartModel>& charts, QWidget* parent);

    // Charts drawn (a model without bars shows a line of text instead).
    int ChartCount() const { return chartCount_; }

private:
    QWidget* Chart(const ChartModel& model);
    int chartCount_ = 0;
};

}  // namespace carvisk::tool
