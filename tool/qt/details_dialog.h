// The histograms of the last reading: erase counts and read counts as bar charts, one bar per bin,
// labelled with the bin's range of counter values.
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

#include "tool/core/smart_thread.h"

class QChartView;

namespace carvisk::tool {

class DetailsDialog : public QDialog {
    Q_OBJECT
public:
    DetailsDialog(const CSmartThread& reading, QWidget* parent);

    // "lower-upper" per bin ("lower" when both are equal), the axis labels of a chart.
    static QStringList BinLabels(const std::vector<HistogramBin>& bins);
    int ChartCount() const { return chartCount_; }

private:
    QWidget* Chart(const QString& title, const std::vector<HistogramBin>& bins);
    int chartCount_ = 0;
};

}  // namespace carvisk::tool
