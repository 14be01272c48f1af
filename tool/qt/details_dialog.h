// The histograms of the shown reading as bar charts, and beside them the card's life remaining over
// its kept readings when a history folder is set, drawn with Qt Charts from the core's chart models.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "tool/core/chart_model.h"
#include "tool/core/history_chart.h"

class QLabel;

namespace carvisk::tool {

class DetailsDialog : public QDialog {
    Q_OBJECT
public:
    DetailsDialog(const std::wstring& title, const std::vector<ChartModel>& charts,
                  const std::optional<HistoryChartModel>& history, QWidget* parent);

    // Charts drawn (a model without bars shows a line of text instead), the history chart among them.
    int ChartCount() const { return chartCount_; }
    // The text below the history chart (the forecast, or why there is no line); null without one.
    const QLabel* HistoryNote() const { return historyNote_; }

private:
    QWidget* Chart(const ChartModel& model);
    QWidget* Chart(const HistoryChartModel& model);
    int chartCount_ = 0;
    QLabel* historyNote_ = nullptr;
};

}  // namespace carvisk::tool
