/*
 * Builds a dialog that shows a fixed picture of one reading: histograms stacked in the left grid
 * column, an optional history chart with its note in the right one, and a Close button in the row
 * below. All the work happens in the constructor, which turns each core model into a widget
 * through the matching Chart overload. The models are only read while it runs and no reference to
 * them is kept. Qt's parent and chart ownership frees the widgets, series and axes, so nothing is
 * deleted by hand.
 */
#include "tool/qt/details_dialog.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "tool/qt/qt_text.h"
#include "tool/qt/window_place.h"

namespace carvisk::tool {

DetailsDialog::DetailsDialog(const std::wstring& title, const std::vector<ChartModel>& charts,
                             const std::optional<HistoryChartModel>& history, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(Q(title));
    // The histograms one above the other; the history chart beside them, as tall as both.
    auto* layout = new QGridLayout(this);
    // Ends as the number of histograms and then serves as the row below them: with two, the
    // history column spans rows 0 and 1 and the buttons go into row 2.
    int row = 0;
    for (const ChartModel& chart : charts) layout->addWidget(Chart(chart), row++, 0);
    if (history.has_value()) {
        auto* column = new QWidget(this);
        auto* stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(Chart(*history), 1);
        historyNote_ = new QLabel(Q(history->note), column);
        historyNote_->setTextFormat(Qt::PlainText);
        historyNote_->setWordWrap(true);
        historyNote_->setAlignment(Qt::AlignCenter);
        stack->addWidget(historyNote_);
        // A span must be at least 1, so with no histograms the column still fills row 0, and the
        // same std::max puts the buttons into row 1 below it.
        layout->addWidget(column, 0, 1, std::max(row, 1), 1);
        // The histograms keep the width their read-count ranges need.
        layout->setColumnStretch(0, 3);
        layout->setColumnStretch(1, 2);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // columnCount() is read after the history column was added, so the buttons stretch over both
    // columns when there is one.
    layout->addWidget(buttons, std::max(row, 1), 0, 1, layout->columnCount());
    // Its size as designed where the screen has room, else the work area's: the charts shrink, and
    // Close stays on the screen. Escape closes it, as every QDialog.
    QSize size(history.has_value() ? 1400 : 820, 760);
    // The dialog may open before it has a screen of its own, so the parent's is asked first.
    // resize() sets the size without the window frame, hence the title bar's height comes off: a
    // 1366 x 728 work area with a 30 pixel title bar leaves at most 1366 x 698.
    if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        size = size.boundedTo(screen->availableGeometry().size() - QSize(0, caption));
    }
    resize(size);
    PlaceOnScreen(*this, size);
}

// Makes one histogram, or a centred line of text when the model has no bars; that text does not
// count in chartCount_. Ownership moves up step by step: the set to the series, the series and
// axes to the chart, the chart to the view, and the view to this dialog.
QWidget* DetailsDialog::Chart(const ChartModel& model) {
    if (model.bars.empty()) {
        auto* none = new QLabel(Q(model.EmptyText()), this);
        none->setTextFormat(Qt::PlainText);
        none->setAlignment(Qt::AlignCenter);
        return none;
    }
    auto* set = new QBarSet(Q(ChartModel::kValueAxisTitle));
    // Filled in the same loop as the bar set, because the axis matches labels to bars by position
    // alone. The labels must differ from each other: QBarCategoryAxis drops a repeated category,
    // which would shift those after it.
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
    // An axis must belong to the chart before a series can be attached to it, so addAxis comes
    // before attachAxis here and for the value axis.
    chart->addAxis(xAxis, Qt::AlignBottom);
    series->attachAxis(xAxis);
    auto* yAxis = new QValueAxis;
    yAxis->setRange(0, model.axisMaximum);
    // One tick per step plus the one at zero: a maximum of 50 with a step of 10 gives 6 ticks, 0
    // to 50. The cast cuts off fractions, so ticks fall on multiples of the step only when the
    // maximum is itself a multiple; the step must not be zero.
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

// Draws up to three lines over one time axis and one percent axis: the readings, the forecast if
// the model shows one, and the warning level. The axes are made first because the add helper
// attaches them to each line.
QWidget* DetailsDialog::Chart(const HistoryChartModel& model) {
    const auto at = [](double unixTime) { return unixTime * 1000.0; };  // the axis counts milliseconds
    // The value axis is fixed at 0 to 100, so a reading of 104 is drawn at 100 instead of leaving
    // the plot.
    const auto clamped = [](double percent) { return std::clamp(percent, 0.0, 100.0); };
    auto* chart = new QChart;
    chart->setTitle(Q(model.title));
    auto* xAxis = new QDateTimeAxis;
    xAxis->setFormat(QStringLiteral("yyyy-MM-dd"));
    // In the desktop's own time zone, as its clock shows the day.
    xAxis->setRange(QDateTime::fromSecsSinceEpoch(model.axis.first), QDateTime::fromSecsSinceEpoch(model.axis.end));
    xAxis->setLabelsAngle(-45);
    xAxis->setTitleText(Q(HistoryChartModel::kTimeAxisTitle));
    chart->addAxis(xAxis, Qt::AlignBottom);
    auto* yAxis = new QValueAxis;
    yAxis->setRange(0, 100);
    // Five ticks over 0 to 100 fall on 0, 25, 50, 75 and 100, all whole numbers as the "%d" label
    // format needs.
    yAxis->setTickCount(5);
    yAxis->setLabelFormat(QStringLiteral("%d"));
    yAxis->setTitleText(Q(HistoryChartModel::kValueAxisTitle));
    chart->addAxis(yAxis, Qt::AlignLeft);
    const auto add = [&](QLineSeries* series) {
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    };
    auto* readings = new QLineSeries;
    readings->setName(QStringLiteral("Readings"));
    for (const HistoryPoint& p : model.history.points) {
        readings->append(at(static_cast<double>(p.unixTime)), clamped(p.lifeRemainingPercent));
    }
    // A line needs two points; with the points themselves visible, a single reading still shows.
    readings->setPointsVisible(true);
    add(readings);
    if (model.forecast.shown) {
        auto* forecast = new QLineSeries;
        forecast->setName(QStringLiteral("Forecast"));
        forecast->append(at(model.forecast.fromTime), clamped(model.forecast.fromPercent));
        forecast->append(at(model.forecast.toTime), clamped(model.forecast.toPercent));
        QPen pen = forecast->pen();
        pen.setStyle(Qt::DashLine);
        // The chart's theme gives the readings their colour when they are added, so add(readings)
        // has to come before this for the forecast to match them.
        pen.setColor(readings->color());
        forecast->setPen(pen);
        add(forecast);
    }
    auto* threshold = new QLineSeries;
    threshold->setName(QStringLiteral("Warning at %1 %").arg(model.warnPercent, 0, 'f', 1));
    // Two points at the ends of the time axis make a level line across the whole plot.
    threshold->append(at(static_cast<double>(model.axis.first)), model.warnPercent);
    threshold->append(at(static_cast<double>(model.axis.end)), model.warnPercent);
    QPen red(QColor(0xd6, 0x27, 0x28));
    red.setStyle(Qt::DashLine);
    threshold->setPen(red);
    add(threshold);
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto* view = new QChartView(chart, this);
    view->setRenderHint(QPainter::Antialiasing);
    ++chartCount_;
    return view;
}

}  // namespace carvisk::tool
