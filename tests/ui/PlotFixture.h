#ifndef TARNWICK_TESTS_UI_PLOTFIXTURE_H
#define TARNWICK_TESTS_UI_PLOTFIXTURE_H

#include "data/SharedViewData.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "ui/DataPlot.h"

#include <qwt_plot_canvas.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QtTest>

#include <functional>
#include <memory>

// What the plot tests share: settings for a range of n channels, a plot on a
// view of its own, and the view filled with points.
namespace PlotFixture {

constexpr qint64 start = 1700000000000LL;   // 2023-11-14 22:13:20 UTC

// One zone of each kind: UTC, east with a half-hour offset, west with
// daylight-saving time, and one whose offset in 1970 was not its standard one.
const char* const zones[] = { "UTC", "Asia/Kolkata", "America/New_York", "Europe/London" };

// A "zone" column with a row per zone.
inline void zoneRows()
{
    QTest::addColumn<QByteArray>("zone");
    for (const char* zone : zones)
        QTest::newRow(zone) << QByteArray(zone);
}

// "zone" and "absolute" columns: each zone with relative and absolute time.
inline void zoneAndTimeRows()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<bool>("absolute");
    for (const char* zone : zones) {
        QTest::addRow("%s relative", zone) << QByteArray(zone) << false;
        QTest::addRow("%s absolute", zone) << QByteArray(zone) << true;
    }
}

inline QList<QString> headers(int channels)
{
    QList<QString> list { QStringLiteral("Time") };
    for (int c = 0; c < channels; ++c)
        list.append(QStringLiteral("B%1 (mT)").arg(c + 1));
    return list;
}

inline Settings settingsFor(const QList<QString>& columns, bool absolute = false)
{
    Settings settings;
    settings.absoluteTime = absolute;
    settings.adcSetting.tableHeaders = columns;
    settings.adcSetting.numChan = quint8(qMax(0, int(columns.size()) - 1));
    return settings;
}

inline void quietTraces()
{
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false"));
}

struct Plot
{
    QSharedPointer<SharedViewData> view { new SharedViewData };
    std::unique_ptr<DataPlot> plot;

    explicit Plot(int channels = 2, bool absolute = false)
        : plot(new DataPlot(view))
    {
        plot->resize(900, 500);
        plot->init(Properties(), settingsFor(headers(channels), absolute));
        plot->setT0(QDateTime::fromMSecsSinceEpoch(start, Qt::UTC));
        plot->setAttribute(Qt::WA_DontShowOnScreen);
        plot->show();
        QCoreApplication::processEvents();
    }

    // count points stepMs apart from start + firstMs; channel c of point i holds value(i, c).
    void append(qint64 firstMs, qint64 stepMs, int count,
                const std::function<float(int, int)>& value = [](int i, int c) { return float(i + c); })
    {
        view->changeView([&](QVector<QDateTime>& times, QList<QVector<float>*>& values) {
            const int first = times.size();
            for (int i = 0; i < count; ++i) {
                times.append(QDateTime::fromMSecsSinceEpoch(start + firstMs + i * stepMs, Qt::UTC));
                for (int c = 0; c < values.size(); ++c)
                    values[c]->append(value(first + i, c));
            }
        });
    }

    void clearView()
    {
        view->changeView([](QVector<QDateTime>& times, QList<QVector<float>*>& values) {
            times.clear();
            for (QVector<float>* channel : values)
                channel->clear();
        });
    }

    // x of a point start + ms in the plot's mapping.
    double x(qint64 ms) const { return PlotTime::toX(start + ms, plot->timeOrigin()); }
    QwtInterval window() const { return plot->axisInterval(QwtPlot::xBottom); }
    QwtInterval yWindow() const { return plot->axisInterval(QwtPlot::yLeft); }
    QWidget* canvas() const { return plot->canvas; }
};

// Mouse events straight to the canvas, through the tools' event filters.
inline void mouse(QWidget* canvas, QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier, int y = 100)
{
    QMouseEvent event(type, QPointF(x, y), canvas->mapToGlobal(QPoint(x, y)), button, held, modifiers);
    QCoreApplication::sendEvent(canvas, &event);
}

inline void press(QWidget* canvas, int x, Qt::MouseButton button = Qt::LeftButton, int y = 100)
{
    mouse(canvas, QEvent::MouseButtonPress, x, button, button, Qt::NoModifier, y);
}

inline void moveTo(QWidget* canvas, int x, Qt::MouseButtons held = Qt::LeftButton, int y = 100)
{
    mouse(canvas, QEvent::MouseMove, x, Qt::NoButton, held, Qt::NoModifier, y);
}

inline void release(QWidget* canvas, int x, Qt::MouseButton button = Qt::LeftButton, int y = 100)
{
    mouse(canvas, QEvent::MouseButtonRelease, x, button, Qt::NoButton, Qt::NoModifier, y);
}

} // namespace PlotFixture

#endif
