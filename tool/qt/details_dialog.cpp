#include "tool/qt/details_dialog.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace carvisk::tool {

QStringList DetailsDialog::BinLabels(const std::vector<HistogramBin>& bins) {
    QStringList labels;
    for (const HistogramBin& bin : bins) {
        labels << (bin.lower == bin.upper ? QString::number(bin.lower)
                                          : QStringLiteral("%1-%2").arg(bin.lower).arg(bin.upper));
    }
    return labels;
}

DetailsDialog::DetailsDialog(const CSmartThread& reading, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Details: ") + QString::fromStdWString(reading.DiskName()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Chart(QStringLiteral("Erase count per block"), reading.EraseHistogram()));
    layout->addWidget(Chart(QStringLiteral("Read count per block"), reading.ReadHistogram()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(820, 760);
}

QWidget* DetailsDialog::Chart(const QString& title, const std::vector<HistogramBin>& bins) {
    if (bins.empty()) {
        auto* none = new QLabel(title + QStringLiteral(": the card reported no counters."), this);
        none->setTextFormat(Qt::PlainText);
        none->setAlignment(Qt::AlignCenter);
        return none;
    }
    auto* set = new QBarSet(QStringLiteral("Blocks"));
    std::uint32_t highest = 0;
    for (const HistogramBin& bin : bins) {
        *set << bin.count;
        highest = std::max(highest, bin.count);
    }
    auto* series = new QBarSeries;
    series->append(set);
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(title);
    chart->legend()->hide();
    auto* xAxis = new QBarCategoryAxis;
    xAxis->append(BinLabels(bins));
    xAxis->setLabelsAngle(-60);
    QFont labelFont = xAxis->labelsFont();
    labelFont.setPixelSize(10);  // wide read-count ranges stay whole at this size
    xAxis->setLabelsFont(labelFont);
    xAxis->setTitleText(QStringLiteral("Counter range"));
    chart->addAxis(xAxis, Qt::AlignBottom);
    series->attachAxis(xAxis);
    auto* yAxis = new QValueAxis;
    yAxis->setRange(0, highest == 0 ? 1 : highest);
    yAxis->setLabelFormat(QStringLiteral("%d"));
    yAxis->applyNiceNumbers();
    yAxis->setTitleText(QStringLiteral("Blocks"));
    chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(yAxis);
    auto* view = new QChartView(chart, this);
    view->setRenderHint(QPainter::Antialiasing);
    ++chartCount_;
    return view;
}

}  // namespace carvisk::tool
