/*
 * Tests the plot's dock, its control strip, and the route from the image buttons to finished
 * images. The dock is checked for its construction traces and for its layout order: a nested
 * layout, then the plot, then the controls. The control tests check the form's widgets and which
 * actions emit signals. The image tests connect the controls' export signals to DataPlot's save
 * slots and inspect readySaveImg. One does so in a receiver moved to a worker thread, another by
 * writing a PNG and reading it back. The last test grabs the whole dock offscreen and saves it to
 * a file.
 */
#include "PlotFixture.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "ui/DataPlotWidget.h"
#include "ui/PlotControls.h"

#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace PlotFixture;

namespace {
// Receives the plot's images in a thread of its own, as the meter does.
class ImageSink : public QObject
{
    Q_OBJECT
public:
    // Guards the three lists below: take appends to them in the worker thread while the test polls
    // sizes from the GUI thread.
    QMutex mutex;
    // The three lists run in parallel, with one entry per image received, in arrival order.
    QList<QSize> sizes;
    QList<bool> saveAs;
    QList<bool> inOwnThread;

public slots:
    // The bool is readySaveImg's save-as flag; the test expects false for saveImg and true for
    // saveImgAs.
    void take(QImage image, bool as)
    {
        QMutexLocker lock(&mutex);
        sizes.append(image.size());
        saveAs.append(as);
        // After moveToThread, thread() is the worker, so this is true only when the signal arrived
        // through a queued connection and ran in the worker.
        inOwnThread.append(QThread::currentThread() == thread());
    }
};

// A three-channel recording: a slow wave, a faster one and noise.
float sampleValue(int i, int c)
{
    // Fifty samples make one unit of t; for example, sample 500 gives t = 10.
    const double t = i / 50.0;
    switch (c) {
    case 0:
        return float(40.0 * std::sin(t * 0.4));
    case 1:
        return float(25.0 * std::sin(t * 1.7) + 10.0);
    // Every channel index from 2 upward takes this noisy wave, which swings at most 8 either side
    // of -20.
    default:
        return float(8.0 * std::sin(t * 7.3) * std::cos(t * 0.3) - 20.0);
    }
}
} // namespace

// The plot's dock and its controls; the plot as an image.
class PlotDockTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { quietTraces(); }

    void dockHoldsThePlotAboveItsControls()
    {
        // The category must be on before the dock is built, because the "Creating" trace is
        // checked right after the constructor with no other call in between.
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.ui.plot=true"));
        TraceRecorder trace;
        DataPlotWidget dock;
        QVERIFY(trace.containsText(QStringLiteral("STATUS/DATAPLOTWIDGET: Creating, thread = ")));
        QCOMPARE(dock.objectName(), QStringLiteral("DataPlotWidget"));
        QCOMPARE(dock.windowTitle(), QStringLiteral("Data Graph"));
        QVERIFY(dock.styleSheet().contains(QLatin1String(":/GUI/icons/close.png")));
        Plot p(1);
        PlotControls controls;
        dock.add_widgets(p.plot.get(), &controls);
        QVERIFY(trace.contains(QStringLiteral("STATUS/DATAPLOTWIDGET: add_widgets() inited")));
        QCOMPARE(dock.controls(), &controls);
        auto* layout = dock.findChild<QVBoxLayout*>(QStringLiteral("verticalLayout"));
        QVERIFY(layout);
        QCOMPARE(layout->spacing(), 0);
        // Item 0 is a nested layout rather than a widget, so the plot is item 1 and the controls
        // are item 2.
        QVERIFY(layout->itemAt(0)->layout());   // verticalLayout_2
        QCOMPARE(layout->itemAt(1)->widget(), p.plot.get());
        QCOMPARE(layout->itemAt(2)->widget(), &controls);
        // Floating changes nothing.
        dock.setFloating(true);
        QCOMPARE(layout->itemAt(1)->widget(), p.plot.get());
        quietTraces();
    }

    void controlsForm()
    {
        PlotControls controls;
        // The strip starts hidden at a fixed height of 63; screenshot() shows it explicitly.
        QVERIFY(controls.isHidden());
        QCOMPARE(controls.height(), 63);
        auto* box = controls.findChild<QComboBox*>(QStringLiteral("plotStyleComboBox"));
        QVERIFY(box);
        // The item indices 0 to 2 are the values that changePlotStyle carries and that plotStyle()
        // returns.
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemText(0), QStringLiteral("Free"));
        QCOMPARE(box->itemText(1), QStringLiteral("Scrolling"));
        QCOMPARE(box->itemText(2), QStringLiteral("Compressing"));
        QCOMPARE(box->toolTip(), QStringLiteral("Set Plot Scrolling Style"));
        const struct
        {
            const char* name;
            const char* tip;
        } buttons[] = { { "exportButton", "Save Plot Image" },
                        { "exportAsButton", "Save Plot Image As" },
                        { "resetButton", "Reset Plot View" } };
        // For each button: found by object name, the tooltip matches, the size is 48 by 48, and an
        // icon is set.
        for (const auto& button : buttons) {
            auto* tool = controls.findChild<QToolButton*>(QLatin1String(button.name));
            QVERIFY(tool);
            QCOMPARE(tool->toolTip(), QLatin1String(button.tip));
            QCOMPARE(tool->size(), QSize(48, 48));
            QVERIFY(!tool->icon().isNull());
        }
        QCOMPARE(controls.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("Plot Style"));
    }

    void styleChoicesAndButtons()
    {
        PlotControls controls;
        QSignalSpy style(&controls, &PlotControls::changePlotStyle);
        QSignalSpy reset(&controls, &PlotControls::resetZoom);
        QSignalSpy image(&controls, &PlotControls::exportImage);
        QSignalSpy imageAs(&controls, &PlotControls::exportImgAs);
        auto* box = controls.findChild<QComboBox*>(QStringLiteral("plotStyleComboBox"));
        // Emitting activated directly mimics the user's choice without opening the popup; the spy
        // then sees changePlotStyle with index 2.
        emit box->activated(2);   // the user picks "Compressing"
        QCOMPARE(style.count(), 1);
        QCOMPARE(style.at(0).at(0).toInt(), 2);
        QCOMPARE(controls.plotStyle(), 2);
        // A programmatic choice updates the box, but the style count stays at 1 because
        // setPlotStyle emits nothing.
        controls.setPlotStyle(1);   // chosen elsewhere: shown, not signalled
        QCOMPARE(box->currentText(), QStringLiteral("Scrolling"));
        QCOMPARE(controls.plotStyle(), 1);
        QCOMPARE(style.count(), 1);
        controls.findChild<QToolButton*>(QStringLiteral("resetButton"))->click();
        controls.findChild<QToolButton*>(QStringLiteral("exportButton"))->click();
        controls.findChild<QToolButton*>(QStringLiteral("exportAsButton"))->click();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(image.count(), 1);
        // Both export signals carry true; saveImg and saveImgAs decide the save-as flag themselves
        // (see imagesCrossThreads).
        QCOMPARE(image.at(0).at(0).toBool(), true);
        QCOMPARE(imageAs.count(), 1);
        QCOMPARE(imageAs.at(0).at(0).toBool(), true);
    }

    // The image buttons lead to the plot's images, which reach a receiver in
    // another thread as images: no pixmap leaves the GUI thread.
    void imagesCrossThreads()
    {
        Plot p(2);
        p.append(0, 100, 50);
        p.plot->plotAll();
        PlotControls controls;
        // The controls and the plot share the GUI thread, so each click calls the save slot at
        // once.
        connect(&controls, &PlotControls::exportImage, p.plot.get(), &DataPlot::saveImg);
        connect(&controls, &PlotControls::exportImgAs, p.plot.get(), &DataPlot::saveImgAs);
        QThread worker;
        ImageSink sink;
        // The sink is moved before the worker starts, so readySaveImg, emitted in the GUI thread,
        // is queued to the sink's thread under the automatic connection.
        sink.moveToThread(&worker);
        connect(p.plot.get(), &DataPlot::readySaveImg, &sink, &ImageSink::take);
        worker.start();
        // Created after setup so it records only the messages of the two exports; a QPixmap
        // warning would show a pixmap used off the GUI thread.
        TraceRecorder warnings;
        controls.findChild<QToolButton*>(QStringLiteral("exportButton"))->click();
        controls.findChild<QToolButton*>(QStringLiteral("exportAsButton"))->click();
        // QTRY_COMPARE runs the event loop until the sink holds two images or the timeout passes;
        // the lambda locks because the worker may still be appending.
        QTRY_COMPARE([&] { QMutexLocker lock(&sink.mutex); return sink.sizes.size(); }(), 2);
        // The worker is stopped and joined before the lists are compared, so no late append can
        // race with the checks below.
        worker.quit();
        QVERIFY(worker.wait(5000));
        QCOMPARE(sink.sizes, QList<QSize>({ p.plot->size(), p.plot->size() }));
        QCOMPARE(sink.saveAs, QList<bool>({ false, true }));
        QCOMPARE(sink.inOwnThread, QList<bool>({ true, true }));
        QCOMPARE(warnings.countContaining(QStringLiteral("QPixmap")), 0);
    }

    // What the meter writes: the image as PNG, non-empty, of the plot's size.
    void exportWritesAPngOfThePlotsSize()
    {
        Plot p(3);
        p.append(0, 20, 500, sampleValue);
        p.plot->plotAll();
        QSignalSpy ready(p.plot.get(), &DataPlot::readySaveImg);
        // The spy's count is already 1 right after the call, so saveImg emits readySaveImg before
        // it returns.
        p.plot->saveImg(true);
        QCOMPARE(ready.count(), 1);
        const QImage image = ready.at(0).at(0).value<QImage>();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("plot_img_0.png"));
        QVERIFY(image.save(path, "PNG", 100));
        QVERIFY(QFileInfo(path).size() > 0);
        QImageReader reader(path);
        // The reader reports the format of the file it opened, which confirms the bytes written
        // are PNG.
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage back = reader.read();
        QCOMPARE(back.size(), p.plot->size());
        // Not blank: the black canvas and some curve pixels.
        int red = 0;
        // Stepping by 2 in both directions samples a quarter of the pixels; more than 20 pure-red
        // hits show the curve was painted.
        for (int y = 0; y < back.height(); y += 2) {
            for (int x = 0; x < back.width(); x += 2)
                red += QColor(back.pixel(x, y)) == QColor(Qt::red) ? 1 : 0;
        }
        QVERIFY(red > 20);
    }

    // The dock as it shows, offscreen, saved under the build folder for review.
    void screenshot()
    {
        QMainWindow window;
        DataPlotWidget dock;
        Plot p(3);
        PlotControls controls;
        dock.add_widgets(p.plot.get(), &controls);
        dock.setWindowTitle(QStringLiteral("Data Plot"));
        p.plot->show();
        controls.show();
        window.addDockWidget(Qt::LeftDockWidgetArea, &dock);
        window.resize(900, 600);
        // WA_DontShowOnScreen lets show() lay out and paint the window without putting it on
        // screen, so grab() has real pixels.
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        // Clearing first leaves only the 3000 samples appended next in the picture.
        p.plot->clear();
        p.append(0, 20, 3000, sampleValue);
        p.plot->plotAll();
        // Lets the pending layout and paint events run before the grab.
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        // mkpath also succeeds when the folder already exists, so repeated runs overwrite
        // plot_dock.png.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(image.save(folder + QStringLiteral("/plot_dock.png"), "PNG"));
        QCOMPARE(image.size(), window.size());
    }
};

TARNWICK_TEST_MAIN(PlotDockTest)
#include "tst_plotdock.moc"
