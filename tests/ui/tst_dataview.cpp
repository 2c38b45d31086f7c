/*
 * Tests DataView, a window with a tab widget, and its addPlot, which puts a plot in a new tab
 * titled from the plot's window title and grows the tabs and the view to fit it.
 */
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "ui/DataView.h"

#include <QTabWidget>

class DataViewTest : public QObject
{
    Q_OBJECT
private slots:
    void form()
    {
        DataView view;
        QCOMPARE(view.objectName(), QStringLiteral("DataView"));
        QCOMPARE(view.windowTitle(), QStringLiteral("Data View"));
        QCOMPARE(view.size(), QSize(400, 300));
        // By default the tab widget is 411 by 281 inside a 400 by 300 view.
        QCOMPARE(view.tabWidget()->geometry(), QRect(0, 0, 411, 281));
        QCOMPARE(view.tabWidget()->currentIndex(), -1);
    }

    void addPlot_data()
    {
        QTest::addColumn<QSize>("plotSize");
        QTest::addColumn<QSize>("tabsSize");
        QTest::addColumn<QSize>("dockSize");
        QTest::addColumn<QSize>("dockMinimum");
        QTest::newRow("smaller") << QSize(200, 100) << QSize(411, 281) << QSize(400, 300) << QSize(0, 0);
        // A 500-high plot makes the tabs 550 high (500 + 50) and the view 561. The minimum size is
        // set only in the dimension that grew, here height 561, and the same holds for width in
        // the rows below.
        QTest::newRow("500 high") << QSize(300, 500) << QSize(411, 550) << QSize(411, 561) << QSize(0, 561);
        QTest::newRow("wider") << QSize(700, 100) << QSize(700, 281) << QSize(700, 281) << QSize(700, 0);
        QTest::newRow("both") << QSize(700, 500) << QSize(700, 550) << QSize(700, 561) << QSize(700, 561);
    }

    void addPlot()
    {
        QFETCH(QSize, plotSize);
        QFETCH(QSize, tabsSize);
        QFETCH(QSize, dockSize);
        QFETCH(QSize, dockMinimum);
        DataView view;
        auto* plot = new QWidget;
        plot->setWindowTitle(QStringLiteral("Data Graph"));
        plot->resize(plotSize);
        TraceRecorder trace;
        view.addPlot(plot);
        QVERIFY(trace.contains("STATUS/DATAVIEW: addPlot()"));
        QCOMPARE(view.tabWidget()->count(), 1);
        QCOMPARE(view.tabWidget()->tabText(0), QStringLiteral("Data Graph"));
        QCOMPARE(view.tabWidget()->size(), tabsSize);
        QCOMPARE(view.size(), dockSize);
        QCOMPARE(view.minimumSize(), dockMinimum);
    }

    void noPlot()
    {
        DataView view;
        // A null plot adds no tab and leaves the size unchanged.
        view.addPlot(nullptr);
        QCOMPARE(view.tabWidget()->count(), 0);
        QCOMPARE(view.size(), QSize(400, 300));
    }
};

TARNWICK_TEST_MAIN(DataViewTest)
#include "tst_dataview.moc"
