#include "tool/qt/details_dialog.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QValueAxis>

#include "tool/qt/qt_text.h"
#include "tool/qt/window_place.h"

namespace carvisk::tool {

DetailsDialog::DetailsDialog(const std::wstring& title, const std::vector<ChartModel>& charts, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(Q(title));
    auto* layout = new QVBoxLayout(this);
    for (const ChartModel& chart : charts) layout->addWidget(Chart(chart));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Its size as designed where the screen has room, else the work area's: the charts shrink, and
    // Close stays on the screen. Escape closes it, as every QDialog.
    QSize size(820, 760);
    if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        size = size.boundedTo(screen->availableGeometry().size() - QSize(0, caption));
    }
    resize(size);
    PlaceOnScreen(*this, size);
}

QWidget* DetailsDialog::Chart(const ChartModel& model) {
    if (model.bars.empty()) {
        auto* none = new QLabel(Q(model.EmptyText()), this);
        none->setTextFormat(Qt::PlainText);
        none->setAlignment(Qt::AlignCenter);
        return none;
    }
    auto* set = new QBarSet(Q(ChartModel::kValueAxisTitle));
    QStringList labels;
    for (const ChartBar& bar : model.bars) {
        *set << bar.count;
        labels << Q(bar.label);
    }
    auto* series = new QBarSeries;
    series->append(set);
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(Q(model.title));
    chart->legend()->hide();
    auto* xAxis = new QBarCategoryAxis;
    xAxis->append(labels);
    xAxis->setLabelsAngle(-60);
    QFont labelFont = xAxis->labelsFont();
    labelFont.setPixelSize(10);  // wide read-count ranges stay whole at this size
    xAxis->setLabelsFont(labelFont);
    xAxis->setTitleText(Q(ChartModel::kBinAxisTitle));
    chart->addAxis(xAxis, Qt::AlignBottom);
    series->attachAxis(xAxis);
    auto* yAxis = new QValueAxis;
    yAxis->setRange(0, model.axisMaximum);
    yAxis->setTickCount(static_cast<int>(model.axisMaximum / model.axisStep) + 1);
    yAxis->setLabelFormat(QStringLiteral("%d"));
    yAxis->setTitleText(Q(ChartModel::kValueAxisTitle));
    chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(yAxis);
    auto* view = new QChartView(chart, this);
    view->setRenderHint(QPainter::Antialiasing);
    ++chartCount_;
    return view;
}

}  // namespace carvisk::tool
