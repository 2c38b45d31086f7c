/*
 * Tests the meter's file handling against one emulated three-axis gaussmeter that initTestCase
 * starts once and every test shares: suggested and unique file names, plot-image saves, text saves
 * of the store, saves of kept sets, transfers and removals in the buffer folder, SD combines, and
 * loading saved files back. init stops any operation, clears the store and StoreFlags, and gives
 * each test an empty meter folder and an empty buffer folder, so no test sees another's files or
 * flags. Helpers such as streamAndStop, keepSet and combineAs put the meter in a state the test
 * then saves or loads. FileSizeLimit, /dev/full and dangling links force write failures, and
 * results are read from the status texts, the dialog and message signals and the files left
 * behind.
 */
#include "control/MeterGuiFixture.h"
#include "control/TableLines.h"
#include "data/FileControl.h"
#include "data/StoreFlags.h"
#include "data/TextDataFormat.h"
#include "support/FileSizeLimit.h"
#include "support/TestMain.h"
#include "ui/ControlWidget.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataPlot.h"
#include "ui/MeterTreeView.h"

#include "data/TextFixture.h"

#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStandardPaths>

#include <cerrno>

using TextFixture::dataLines;
using TextFixture::readFile;
using TextFixture::writeFile;

namespace {
// A solid 40 x 30 image; pngExportNames reads its saved file back and expects exactly this size.
QImage plotImage()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    return image;
}

// An image whose file takes more than a few hundred bytes.
QImage noisyImage()
{
    // Each channel follows x, y or x*y, so the encoded file cannot shrink to a few bytes and a
    // 200-byte FileSizeLimit is sure to cut its write; pixel (10, 3), for example, gets red 70,
    // green 39, blue 30.
    QImage image(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    }
    return image;
}

// Whether every point of the plot's curves lies within its axes' windows.
bool plotShowsAllPoints(DataPlot* plot, int expected)
{
    // The axis intervals are read only after updateAxes, so they are the windows the plot uses for
    // its present data, not a range set earlier (loadsShowTheSameLinesEverywhere sets 500 to 600
    // first).
    plot->updateAxes();
    const QwtInterval x = plot->axisInterval(QwtPlot::xBottom);
    const QwtInterval y = plot->axisInterval(QwtPlot::yLeft);
    for (int c = 0; c < plot->numCurves; ++c) {
        const QwtPlotCurve* curve = plot->curves[c];
        // A curve with more or fewer samples than expected fails at once, so a true result also
        // proves each curve holds exactly the loaded lines.
        if (int(curve->dataSize()) != expected)
            return false;
        for (size_t i = 0; i < curve->dataSize(); ++i) {
            const QPointF point = curve->sample(i);
            if (!x.contains(point.x()) || !y.contains(point.y()))
                return false;
        }
    }
    // With no curves the loop passes without checking anything; requiring at least one curve makes
    // an empty plot a failure.
    return plot->numCurves > 0;
}

// Every value of the store, channel after channel.
QList<float> storedValues(MeterDataBuffer& store)
{
    // readAllData fills one vector per channel into an array sized for the most channels; only the
    // first numChan are joined, channel 0's values first, so a comparison of two results checks
    // order as well as values.
    QVector<float> values[MeterDataBuffer::maxChannels];
    store.readAllData(values);
    QList<float> all;
    for (int c = 0; c < store.numChan; ++c)
        all += values[c].toList();
    return all;
}
} // namespace

// The meter's files against an emulated gaussmeter streaming every 0.1 s:
// suggested names, the plot image, saving the store as text (also while it
// streams or records), saving kept sets, SD transfers and combines, and
// loading a saved file back.
class MeterFilesTest : public MeterGuiFixture
{
    Q_OBJECT

    QString folder;

    // Plain concatenation with no cleaning, so a trailing '/' or a "../" in the name stays in the
    // path; suggestedNames relies on the '/' to make a folder of the name.
    QString inFolder(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // The suggestion of the last dialog asked for.
    static QString suggestion(const QSignalSpy& dialogs) { return dialogs.last().first().toString(); }

    // Combines the rows as a meter with its sets in its memory or on an SD
    // card; the gaussmeter is one of its own kind again after.
    void combineAs(bool sdCard, const QList<qint32>& rows)
    {
        // A memory-set meter is modelled as possFileHead true and sdCard false, an SD meter as the
        // reverse; both are put back to the gaussmeter's own values afterwards so later tests see
        // the model unchanged.
        meter->properties->possFileHead = !sdCard;
        meter->properties->sdCard = sdCard;
        meter->onReadyCombine(rows);
        meter->properties->possFileHead = true;
        meter->properties->sdCard = false;
    }

    // Streams count samples and stops; the samples the store got.
    int streamAndStop(int count)
    {
        // The spy exists before streamUntil, so the count includes every sample from the start; it
        // is read after onReadyStop and can exceed count, which is why callers check with >=, and
        // -1 tells them the stream never got that far.
        QSignalSpy samples(meter->serialInterface, &SerialInterface::readyDataSample);
        if (!streamUntil(samples, count))
            return -1;
        meter->onReadyStop();
        return samples.count();
    }

private slots:
    void initTestCase()
    {
        // Silences every tarnwick.* logging category for the whole run.
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false"));
        model = MeterModels::threeAxisGaussmeter();
        model.settingsText = ":CURR_FREQ=1:VAR_ADC=1:REC_CHG=0:DC_WITH_PH=0:";
        // The meter starts once, after its model is set; a failure here stops the whole test case,
        // and each test after relies on init to reset the shared meter.
        QVERIFY(startMeter());
    }

    // Stops the meter started by initTestCase after the last test.
    void cleanupTestCase() { stopMeter(); }

    void init()
    {
        // Stopping before clearing keeps an operation left by the previous test from adding
        // samples to the freshly cleared store.
        meter->onReadyStop();
        meter->dataBuffer->clearBuffers();
        // Resets the global store flags, such as the recording flag that savesDuringARecording and
        // savingAKeptSetLeavesTheMeterRunning check.
        StoreFlags::reset();
        // Tests compare whole folder listings, which needs a folder that starts empty.
        folder = emptyMeterFolder();
        // The buffer folder is removed and made again, empty, so kept copies and SD files of an
        // earlier test cannot be transferred, combined or removed here.
        QDir(StoreFixture::bufferFolder()).removeRecursively();
        QDir().mkpath(StoreFixture::bufferFolder());
        // lastStatus and statusTexts then see only this test's messages.
        status->clear();
    }

    // Rows trace makeFileName: type 0 names a set, 1 a combine, 2 a plot image, any other a set,
    // each with the number n; a taken name gets _1, then _2, so with ktr_set_0.csv and
    // ktr_set_0_1.csv taken the answer is ktr_set_0_2.csv.
    void suggestedNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("n");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("set, free") << 0 << 3 << QStringList() << "ktr_set_3.csv";
        QTest::newRow("set, taken twice") << 0 << 0 << QStringList { "ktr_set_0.csv", "ktr_set_0_1.csv" }
                                          << "ktr_set_0_2.csv";
        QTest::newRow("any other type is a set") << 7 << -1 << QStringList() << "ktr_set_-1.csv";
        QTest::newRow("combine") << 1 << 4 << QStringList { "ktr_combine_4.csv" } << "ktr_combine_4_1.csv";
        QTest::newRow("plot image") << 2 << 0 << QStringList { "ktr_plot_img_0.png" } << "ktr_plot_img_0_1.png";
        // A folder with the name counts as taken just as a file does.
        QTest::newRow("a folder of the name") << 0 << 5 << QStringList { "ktr_set_5.csv/" } << "ktr_set_5_1.csv";
    }
    void suggestedNames()
    {
        QFETCH(int, type);
        QFETCH(int, n);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        // Every expected name starts with ktr, the meter name KTR in lower case, so this guards
        // the rows against a changed meter name.
        QCOMPARE(meter->settings->meterName, QStringLiteral("KTR"));
        for (const QString& name : taken) {
            // A trailing '/' marks an entry to be made as a folder rather than a file.
            if (name.endsWith(QLatin1Char('/')))
                QVERIFY(QDir().mkpath(inFolder(name)));
            else
                writeFile(inFolder(name), "x");
        }
        // makeFileName gives the whole path in the meter folder, not just the file name.
        QCOMPARE(meter->makeFileName(type, n), inFolder(expected));
    }

    // uniqueFileName counts with "(1)", "(2)" rather than "_1", takes the extension with or
    // without its dot, and replaces whatever follows the last dot of the file name, so LOG.TSV
    // becomes LOG.csv.
    void uniqueNames_data()
    {
        QTest::addColumn<QString>("base");   // in the meter folder
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("transfer into a folder that has it") << "data_7.csv" << "csv" << QStringList { "data_7.csv" }
                                                            << "data_7(1).csv";
        QTest::newRow("taken twice") << "data_7" << ".csv" << QStringList { "data_7.csv", "data_7(1).csv" }
                                     << "data_7(2).csv";
        QTest::newRow("a tsv becomes csv") << "LOG.TSV" << "csv" << QStringList() << "LOG.csv";
        // The last dot of "v2.1 meter_combine" is the one before "1 meter_combine", so all after
        // it is dropped and ".csv" appended: v2.csv.
        QTest::newRow("only the last dot of the name") << "v2.1 meter_combine" << ".csv" << QStringList() << "v2.csv";
        // Only the file name's dots count: the dot of the folder a.b is left, and log_combine,
        // having none, just gains ".csv".
        QTest::newRow("a dot in the folder stays") << "a.b/log_combine" << ".csv" << QStringList() << "a.b/log_combine.csv";
    }
    void uniqueNames()
    {
        QFETCH(QString, base);
        QFETCH(QString, ext);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        for (const QString& name : taken)
            writeFile(inFolder(name), "x");
        QCOMPARE(meter->uniqueFileName(inFolder(base), ext), inFolder(expected));
    }

    // A meter name that cannot name a file of the folder gives no name, and
    // nothing is written for it.
    void hostileMeterNameGivesNoName()
    {
        // The name is put back before any check, because a failing QVERIFY returns at once and
        // would leave the shared meter with this name for every later test.
        const QString name = meter->settings->meterName;
        meter->settings->meterName = QStringLiteral("../outside");
        const QString suggested = meter->makeFileName(0, 1);
        // A save of a set under such a name must fail with the generic error and write nothing.
        meter->save_buffered_data_set(1, 10);
        meter->settings->meterName = name;
        QVERIFY(suggested.isEmpty());
        QCOMPARE(lastStatus(), QStringLiteral("Error saving data to data file"));
        // The place above the meter folder that the climbing name would reach must not have been
        // made.
        QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("../../outside"))));
    }

    // "Save Plot Image" writes the suggested name without a dialog.
    void pngExportNames()
    {
        // With its second argument false, saveImg writes the suggested name itself and asks no
        // dialog; the second call finds the first file taken and steps to _1.
        QSignalSpy dialogs(meter.get(), &Meter::ready_open_file_dialog);
        QVERIFY(meter->saveImg(plotImage(), false));
        QVERIFY(meter->saveImg(plotImage(), false));
        QCOMPARE(dialogs.count(), 0);
        QCOMPARE(statusTexts().mid(statusTexts().size() - 2),
                 QStringList({ "ktr_plot_img_0.png Saved", "ktr_plot_img_0_1.png Saved" }));
        QImageReader reader(inFolder(QStringLiteral("ktr_plot_img_0_1.png")));
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(40, 30));
        // The saving-image state is cleared once a plain save has written its file.
        QVERIFY(!meter->savingImage);

        // A null image: nothing at all.
        meter->savingText = true;
        // savingText was set true just before, so its staying true shows a null image is refused
        // before any save state changes, and no third file appears.
        QVERIFY(!meter->saveImg(QImage(), false));
        QVERIFY(meter->savingText);
        QVERIFY(!QFile::exists(inFolder(QStringLiteral("ktr_plot_img_0_2.png"))));
    }

    void imageSaveAs_data()
    {
        // An empty message means setDownloadingMessage was never emitted; an empty status text
        // means the status stayed empty.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");   // the panel's progress text
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << "shot.png" << "shot.png Saved" << "" << QByteArray("png");
        QTest::newRow("jpeg by its suffix") << "shot.jpg" << "shot.jpg Saved" << "" << QByteArray("jpeg");
        // The suffix decides the format: jpg is written as jpeg, and a suffix no image writer
        // knows is refused with a status naming the path.
        QTest::newRow("no image format") << "shot.xyz" << ""
                                         << "Error saving plot image: %1 not saved (not an image file type)"
                                         << QByteArray();
        // A folder at the chosen path cannot be opened as a file, which gives the in-use message.
        QTest::newRow("cannot be opened") << "dir.png" << ""
                                          << "The file %1 is in use by another application and cannot be accessed."
                                          << QByteArray();
    }
    void imageSaveAs()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, statusText);
        QFETCH(QByteArray, format);
        const QString path = inFolder(name);
        // Making the folder first is what turns "dir.png" into a path that cannot be opened.
        if (name == QLatin1String("dir.png"))
            QVERIFY(QDir().mkpath(path));
        QSignalSpy dialogs(meter.get(), &Meter::ready_open_file_dialog);
        QSignalSpy messages(meter.get(), &Meter::setDownloadingMessage);
        // With true, saveImg only asks for a dialog and returns true; the image is written when
        // onSaveFileSelected gets the chosen path.
        QVERIFY(meter->saveImg(plotImage(), true));
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(suggestion(dialogs), inFolder(QStringLiteral("ktr_plot_img_0.png")));
        // The dialog's second argument is false for a save; the load in loadsASavedFileBack
        // expects true.
        QCOMPARE(dialogs.last().at(1).toBool(), false);
        status->clear();
        meter->onSaveFileSelected(path);
        QCOMPARE(messages.isEmpty() ? QString() : messages.last().first().toString(), message);
        // For the rows that succeed statusText is empty, so this checks that a successful save put
        // nothing in the status after the clear above.
        QCOMPARE(lastStatus(), statusText.arg(path));
        // QImageReader gives an empty format for a missing or unreadable file, which the failing
        // rows expect.
        QCOMPARE(QImageReader(path).format(), format);
    }

    // A plot image that cannot be written says in the status that it was not
    // saved, and why; nothing is left of it, and no " Saved" is said.
    void imageSavesThatFailSayWhy_data()
    {
        QTest::addColumn<bool>("saveAs");
        // A 200-byte FileSizeLimit stands for a full disk and makes writes past it fail with
        // EFBIG; a link into the missing folder "gone" makes the open fail with ENOENT.
        QTest::addColumn<bool>("folderGone");   // else the disk is full
        QTest::newRow("save, the disk full") << false << false;
        QTest::newRow("save, its folder gone") << false << true;
        QTest::newRow("save as, the disk full") << true << false;
    }
    void imageSavesThatFailSayWhy()
    {
        QFETCH(bool, saveAs);
        QFETCH(bool, folderGone);
        // The plain save's path is the name saveImg will choose, taken before the link is made at
        // it.
        const QString path = saveAs ? inFolder(QStringLiteral("chosen.png")) : meter->makeFileName(2, 0);
        if (folderGone)
            QVERIFY(QFile::link(inFolder(QStringLiteral("gone/plot.png")), path));
        const QImage image = noisyImage();
        QSignalSpy messages(meter.get(), &Meter::setDownloadingMessage);
        status->clear();
        {
            // The limit is scoped so it lifts before the checks and the next test; the folder-gone
            // rows set it to 1 GiB so only the missing folder causes the failure.
            FileSizeLimit full(folderGone ? 1 << 30 : 200);
            // Without an active limit no write would fail and the test would prove nothing.
            QVERIFY(full.isActive());
            if (saveAs) {
                QVERIFY(meter->saveImg(image, true));
                meter->onSaveFileSelected(path);
            } else {
                QVERIFY(!meter->saveImg(image, false));
            }
        }
        // qt_error_string gives the system's text for the errno, which the status must carry after
        // the path.
        const QString reason = qt_error_string(folderGone ? ENOENT : EFBIG);
        QCOMPARE(lastStatus(), QStringLiteral("Error saving plot image: %1 not saved (%2)").arg(path, reason));
        QCOMPARE(messages.count(), 0);
        QVERIFY(!statusTexts().filter(QStringLiteral(" Saved")).size());
        // No partial image may be left at the path, and no " Saved" reaches the status or the
        // panel.
        QVERIFY(!QFileInfo::exists(path));
    }

    // A combined file that cannot be made says so in the status, and why.
    void combineFileThatCannotBeMadeSaysWhy_data()
    {
        QTest::addColumn<bool>("sdCard");
        QTest::newRow("memory sets") << false;
        QTest::newRow("SD files") << true;
    }
    void combineFileThatCannotBeMadeSaysWhy()
    {
        QFETCH(bool, sdCard);
        // A combine of memory sets is named with its number, ktr_combine_0.csv, one of SD files
        // without, ktr_combine.csv; a dangling link at that name makes its creation fail with
        // ENOENT.
        const QString path = inFolder(sdCard ? QStringLiteral("ktr_combine.csv") : QStringLiteral("ktr_combine_0.csv"));
        QVERIFY(QFile::link(inFolder(QStringLiteral("gone/combined.csv")), path));
        if (sdCard) {
            writeFile(StoreFixture::bufferFolder() + QStringLiteral("/A.CSV"), "#Time,Bx\r\n00:00:01.000,1.5\r\n");
            // Blocking the panel's signals adds the entry to the list without starting a download
            // of it.
            QSignalBlocker quiet(gui->dataManager);
            gui->dataManager->add_data_set({ "A.CSV,26" }, LegacyProtocol::HEADER_ASCII);
        }
        status->clear();
        combineAs(sdCard, { 0 });
        {
            QSignalBlocker quiet(gui->dataManager);
            // The list is emptied, again silently, so later tests start with no SD entries.
            gui->dataManager->clearList();
        }
        QCOMPARE(lastStatus(), QStringLiteral("Error saving data to data file: %1 not saved (%2)")
                                   .arg(path, qt_error_string(ENOENT)));
        // Nothing may be written in the meter folder for the failed combine.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    }

    // With nothing buffered no dialog is asked for, yet savingText is left set.
    void nothingBufferedAsksNothing()
    {
        QSignalSpy dialogs(meter.get(), &Meter::ready_open_file_dialog);
        meter->onReadySave();
        QCOMPARE(dialogs.count(), 0);
        QVERIFY(meter->savingText);
    }

    // The suggestion steps past a taken name; the file holds every sample.
    void saveWithATakenName()
    {
        // A file already holds the first suggestion, so the save must step past it and leave it
        // untouched.
        writeFile(inFolder(QStringLiteral("ktr_set_0.csv")), "taken");
        const int samples = streamAndStop(5);
        QVERIFY(samples >= 5);
        QSignalSpy dialogs(meter.get(), &Meter::ready_open_file_dialog);
        meter->onReadySave();
        QCOMPARE(dialogs.count(), 1);
        const QString path = suggestion(dialogs);
        QCOMPARE(path, inFolder(QStringLiteral("ktr_set_0_1.csv")));
        // The test answers the dialog itself with the suggested path.
        meter->onSaveFileSelected(path);
        QCOMPARE(lastStatus(), QStringLiteral("File saved at ") + path);
        QCOMPARE(readFile(inFolder(QStringLiteral("ktr_set_0.csv"))), QByteArray("taken"));
        QVERIFY(readFile(path).startsWith("#Time,Bx (gauss),By (gauss),Bz (gauss)\n"));
        const QStringList lines = dataLines(path);
        QCOMPARE(lines.size(), samples);
        // Times in the file count from the first sample, which is why it reads 00:00:00.000.
        QCOMPARE(lines.first(), QStringLiteral("00:00:00.000, 100.10,-200.10, 300.10"));
        // A successful text save clears savingText.
        QVERIFY(!meter->savingText);
    }

    // A failed save leaves the chosen file as it was, or says the write failed.
    void failedTextSaves_data()
    {
        QTest::addColumn<bool>("buffered");
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("no buffer file, an existing file") << false << false;
        QTest::newRow("the disk is full") << true << true;
    }
    // Both rows end with the same generic error status; savingText stays set after the failure.
    void failedTextSaves()
    {
        QFETCH(bool, buffered);
        QFETCH(bool, fullDisk);
        if (buffered)
            QVERIFY(streamAndStop(3) >= 3);
        const QString path = inFolder(QStringLiteral("keep.csv"));
        if (fullDisk)
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
        else
            writeFile(path, "abc");
        // Setting savingText by hand makes onSaveFileSelected treat the path as a text save, as
        // onReadySave's dialog would.
        meter->savingText = true;
        meter->onSaveFileSelected(path);
        QCOMPARE(lastStatus(), QStringLiteral("Error saving data to data file"));
        if (!fullDisk)
            QCOMPARE(readFile(path), QByteArray("abc"));
        QVERIFY(meter->savingText);
    }

    // The disk fills up in the middle of a save: the file it was to replace
    // is left whole, and a combine leaves no file at all; nothing half
    // written stays in the folder.
    void failedSavesKeepTheOldFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text over an existing file") << "text";
        QTest::newRow("image over an existing file") << "image";
        QTest::newRow("combined SD files") << "combine";
    }
    // The disk fills through a 200-byte FileSizeLimit while a text save, an image save or an SD
    // combine writes; the old file must stay whole and be the folder's only file, so nothing half
    // written or temporary is left.
    void failedSavesKeepTheOldFile()
    {
        QFETCH(QString, kind);
        const QByteArray old("the old file, whole");
        QString path;
        if (kind == QLatin1String("combine")) {
            // A kept file far larger than 200 bytes, so the combined file cannot be written in
            // full.
            writeFile(StoreFixture::bufferFolder() + QStringLiteral("/A.CSV"), "#Time,Bx\r\n" + QByteArray(4000, '1') + "\r\n");
            QSignalBlocker quiet(gui->dataManager);
            gui->dataManager->add_data_set({ "A.CSV,4012" }, LegacyProtocol::HEADER_ASCII);
            path = inFolder(QStringLiteral("ktr_combine.csv"));
        } else {
            if (kind == QLatin1String("text")) {
                QVERIFY(streamAndStop(30) >= 30);
                // The samples in the buffer file while the disk has room.
                QVERIFY(meter->dataBuffer->flushForSave());
            }
            path = inFolder(kind == QLatin1String("text") ? QStringLiteral("keep.csv") : QStringLiteral("keep.png"));
            writeFile(path, old);
        }
        const QImage image = noisyImage();
        QSignalSpy messages(meter.get(), &Meter::setDownloadingMessage);
        {
            FileSizeLimit full(200);
            QVERIFY(full.isActive());
            if (kind == QLatin1String("text")) {
                meter->savingText = true;
                meter->onSaveFileSelected(path);
            } else if (kind == QLatin1String("image")) {
                QVERIFY(meter->saveImg(image, true));
                meter->onSaveFileSelected(path);
            } else {
                // combineAs and clearList run inside the limit's scope; the list is emptied for
                // later tests.
                combineAs(true, { 0 });
                QSignalBlocker quiet(gui->dataManager);
                gui->dataManager->clearList();
            }
        }
        if (kind == QLatin1String("combine")) {
            QVERIFY(!QFile::exists(path));
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
        } else {
            QCOMPARE(readFile(path), old);
            // Exactly one file, the old one, shows that no temporary or partial copy remains
            // beside it.
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({ QFileInfo(path).fileName() }));
        }
        if (kind == QLatin1String("image"))
            QCOMPARE(messages.count(), 0);   // no " Saved"
        else
            QCOMPARE(lastStatus(), QStringLiteral("Error saving data to data file"));
    }

    // A name without a '.' takes the extension of the dialog's filter.
    void extensionOfTheSelectedFilter_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no dot") << "data" << "data.tsv";
        QTest::newRow("a dot of its own") << "data.csv" << "data.csv";
        // Not a delimited type: the lines without a header line.
        QTest::newRow("upper-case extension") << "LOUD.CSV" << "LOUD.CSV";
    }
    // The TSV filter is selected, so a name with no dot gets ".tsv"; a name with its own extension
    // keeps it.
    void extensionOfTheSelectedFilter()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, saved);
        QVERIFY(streamAndStop(3) >= 3);
        gui->saveDialog->setNameFilters({ QStringLiteral("CSV (*.csv)"), QStringLiteral("TSV (*.tsv)") });
        gui->saveDialog->selectNameFilter(QStringLiteral("TSV (*.tsv)"));
        meter->savingText = true;
        meter->onSaveFileSelected(inFolder(chosen));
        // The filters are cleared so later saves in the run see no selected filter.
        gui->saveDialog->setNameFilters({});
        QCOMPARE(lastStatus(), QStringLiteral("File saved at ") + inFolder(saved));
        // The delimiter follows the saved name: a tab in a .tsv, a comma otherwise; three channels
        // give three delimiters a line.
        const QChar delimiter = saved.endsWith(QLatin1String(".tsv")) ? QLatin1Char('\t') : QLatin1Char(',');
        QCOMPARE(dataLines(inFolder(saved)).first().count(delimiter), 3);
        // Only LOUD.CSV lacks the '#' header line: its upper-case extension is not taken as a
        // delimited type.
        QCOMPARE(readFile(inFolder(saved)).startsWith('#'), saved != QLatin1String("LOUD.CSV"));
    }

    // A save in the middle of a stream: the stream goes on, every sample is
    // counted once, and a zoom over the whole run shows each once.
    void saveDuringAStream()
    {
        // A save taken while streaming: the file holds every sample up to the save, and the stream
        // goes on afterwards.
        QSignalSpy samples(meter->serialInterface, &SerialInterface::readyDataSample);
        QVERIFY(streamUntil(samples, 4));
        const QString path = inFolder(QStringLiteral("middle.csv"));
        meter->onReadySave();
        meter->onSaveFileSelected(path);
        QCOMPARE(lastStatus(), QStringLiteral("File saved at ") + path);
        QCOMPARE(dataLines(path).size(), samples.count());
        QCOMPARE(meter->currentOperation(), OP_STREAM);
        const int saved = samples.count();
        QVERIFY(streamUntil(samples, saved + 4));
        meter->onReadyStop();

        MeterDataBuffer* store = meter->dataBuffer;
        // The store holds exactly the samples emitted over the whole run, so the save neither lost
        // nor repeated any.
        QCOMPARE(store->getNumRecords(), qint64(samples.count()));
        const QDateTime first = store->t0;
        // The window starts a second before the first sample and ends a second after now, so every
        // record lies inside it.
        QVERIFY(store->zoom(first.addSecs(-1), QDateTime::currentDateTime().addSecs(1), false));
        QCOMPARE(store->view_time_vector->size(), samples.count());
        // Strictly increasing times show each sample appears once in the view.
        for (int i = 1; i < store->view_time_vector->size(); ++i)
            QVERIFY(store->view_time_vector->at(i - 1) < store->view_time_vector->at(i));
    }

    // Only the record file's own dialog starts the recording; an image or a
    // text saved meanwhile leaves it recording every sample.
    void savesDuringARecording_data()
    {
        QTest::addColumn<bool>("image");
        QTest::newRow("plot image") << true;
        QTest::newRow("text") << false;
    }
    // The record file is chosen through the dialog that OP_RECORD asks for; a later image or text
    // answer must not be taken as a new record file, and the record file must end with one line
    // per sample.
    void savesDuringARecording()
    {
        QFETCH(bool, image);
        QSignalSpy dialogs(meter.get(), &Meter::ready_open_file_dialog);
        meter->setOperation(OP_RECORD);
        QCOMPARE(dialogs.count(), 1);
        const QString recordPath = inFolder(QStringLiteral("record.csv"));
        QSignalSpy samples(meter->serialInterface, &SerialInterface::readyDataSample);
        // This answer is the record file's, which starts the recording.
        meter->onSaveFileSelected(recordPath);
        QCOMPARE(meter->currentOperation(), OP_RECORD);
        QVERIFY(streamUntil(samples, 3));

        if (image) {
            QVERIFY(meter->saveImg(plotImage(), true));
            const QString imagePath = inFolder(QStringLiteral("during.png"));
            meter->onSaveFileSelected(imagePath);
            QCOMPARE(QImageReader(imagePath).format(), QByteArray("png"));
        } else {
            // A text save's late answer: not a record file.
            meter->savingText = true;
            status->clear();
            meter->onSaveFileSelected(inFolder(QStringLiteral("during.csv")));
            // A "Recording Data" status would mean the text answer was taken as a record file.
            QVERIFY(!statusTexts().contains(QStringLiteral("Recording Data")));
        }
        QCOMPARE(meter->currentOperation(), OP_RECORD);
        // The global recording flag stays set through the other save.
        QVERIFY(StoreFlags::recording);

        const int before = samples.count();
        QVERIFY(streamUntil(samples, before + 3));
        meter->onReadyStop();
        // The record file has a line for every sample emitted, those before and after the other
        // save.
        QCOMPARE(dataLines(recordPath).size(), samples.count());
        QVERIFY(readFile(recordPath).startsWith("#Time,"));
    }

    // A kept set as a download leaves it: `records` records of 3 channels.
    void keepSet(int set, int records)
    {
        // Writes a kept copy named KTR_<set> the way a download does: records 100 ms apart from
        // the epoch, with values set+0.5, -set-0.5 and i+0.5, so set 5's record 4 reads
        // 00:00:00.400, 5.50, -5.50, 4.50.
        MeterDataBuffer* store = meter->dataBuffer;
        store->setBuffFilename(QStringLiteral("KTR_%1").arg(set), 0);
        store->startBufferingHDD();
        for (int i = 0; i < records; ++i)
            store->appendDataPoints(QDateTime::fromMSecsSinceEpoch(i * 100), { set + 0.5, -set - 0.5, i + 0.5 });
        // The copy is kept and the store emptied, so only the kept file holds this set's records.
        store->stopBufferingHDD(true);
        store->clearBuffers();
    }

    // Kept sets are saved from their own copies, whatever the store shows.
    void savesKeptSetsUnderTheirNames()
    {
        // Two kept sets as downloads leave them, and a stream on top.
        for (int set : { 3, 5 })
            keepSet(set, set);
        // Samples streamed after the sets are kept fill the store, which the saved files must not
        // contain.
        QVERIFY(streamAndStop(2) >= 2);
        // save_buffered_data_set writes ktr_set_<set>.csv with no dialog.
        meter->save_buffered_data_set(3, 3);
        meter->save_buffered_data_set(5, 5);
        const QStringList set3 = dataLines(inFolder(QStringLiteral("ktr_set_3.csv")));
        const QStringList set5 = dataLines(inFolder(QStringLiteral("ktr_set_5.csv")));
        QCOMPARE(set3.size(), 3);
        QCOMPARE(set5.size(), 5);
        QCOMPARE(set3.first(), QStringLiteral("00:00:00.000,   3.50,  -3.50,    0.50"));
        QCOMPARE(set5.last(), QStringLiteral("00:00:00.400,   5.50,  -5.50,   4.50"));

        // A set without a kept copy, and none on the meter's list to fetch:
        // no file, and the set named.
        meter->save_buffered_data_set(4, 4);
        QCOMPARE(lastStatus(), QStringLiteral("Save Failed, Data Set#4 not downloaded"));
        QVERIFY(!QFile::exists(inFolder(QStringLiteral("ktr_set_4.csv"))));
    }

    // The data-set panel's Save of a kept set reads only its copy: a stream
    // or a recording goes on, nothing is sent to the meter, and every sample
    // reaches the record file.
    void savingAKeptSetLeavesTheMeterRunning_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::newRow("streaming") << false;
        QTest::newRow("recording") << true;
    }
    void savingAKeptSetLeavesTheMeterRunning()
    {
        QFETCH(bool, recording);
        // A kept set of 40 records, saved while the meter streams or records.
        keepSet(6, 40);
        const QString recordPath = inFolder(QStringLiteral("running.csv"));
        QSignalSpy samples(meter->serialInterface, &SerialInterface::readyDataSample);
        const MeterOperation running = recording ? OP_RECORD : OP_STREAM;
        meter->setOperation(running);
        if (recording)
            meter->onSaveFileSelected(recordPath);
        QVERIFY(streamUntil(samples, 3));
        // The command record is cleared so the STOP check below counts only what was sent from the
        // save on.
        em->clearRecord();

        meter->save_buffered_data_set(6, 40);
        const QString saved = inFolder(QStringLiteral("ktr_set_6.csv"));
        QCOMPARE(lastStatus(), QStringLiteral("File saved at ") + saved);
        // Saving the kept set left the operation and the recording flag as they were.
        QCOMPARE(meter->currentOperation(), running);
        QCOMPARE(StoreFlags::recording, recording);
        const QStringList lines = dataLines(saved);
        QCOMPARE(lines.size(), 40);
        QCOMPARE(lines.last(), QStringLiteral("00:00:03.900,   6.50,  -6.50,  39.50"));

        const int before = samples.count();
        QVERIFY(streamUntil(samples, before + 3));
        QCOMPARE(meter->currentOperation(), running);
        // No STOP reached the emulated meter: the save read only the kept copy.
        QVERIFY(em->commands(EmulatedMeter::STOP).isEmpty());
        meter->onReadyStop();
        if (recording)
            QCOMPARE(dataLines(recordPath).size(), samples.count());
    }

    void transfers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        // An empty expected name means nothing may be copied and the status must not end in "
        // saved!".
        QTest::addColumn<QString>("expected");   // empty: nothing copied
        QTest::newRow("free") << "data_7.csv" << QStringList() << "data_7.csv";
        QTest::newRow("taken") << "data_7.csv" << QStringList { "data_7.csv" } << "data_7(1).csv";
        QTest::newRow("a tsv as csv") << "LOG2.TSV" << QStringList() << "LOG2.csv";
        QTest::newRow("not kept") << "gone.csv" << QStringList() << "";
        // A name leading out of the buffer folder is refused like a file that is not kept.
        QTest::newRow("outside the buffer folder") << "../data_7.csv" << QStringList() << "";
    }
    void transfers()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        const QByteArray bytes("#h\r\n00:00:01.000,1.5\r\n");
        writeFile(StoreFixture::bufferFolder() + QStringLiteral("/data_7.csv"), bytes);
        writeFile(StoreFixture::bufferFolder() + QStringLiteral("/LOG2.TSV"), bytes);
        for (const QString& file : taken)
            writeFile(inFolder(file), "old");
        meter->transferBufferedDataSet(name);
        if (expected.isEmpty()) {
            QVERIFY(!lastStatus().endsWith(QLatin1String(" saved!")));
            // The meter folder holds only the files the row placed there, so nothing was copied.
            QCOMPARE(QDir(folder).entryList(QDir::Files), taken);
            return;
        }
        // The status names the requested file, not the name it was copied to.
        QCOMPARE(lastStatus(), name + QStringLiteral(" saved!"));
        QCOMPARE(readFile(inFolder(expected)), bytes);
        // Files already in the meter folder keep their contents; the copy went to a new name.
        for (const QString& file : taken)
            QCOMPARE(readFile(inFolder(file)), QByteArray("old"));
    }

    // The file namedFile names goes from the buffer folder, and nothing else;
    // a name that leads out of the folder removes nothing.
    void removesTheNamedFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("a kept file") << "LOG1.CSV" << QStringList { "KTR_2.buf" };
        QTest::newRow("a memory set's copy") << "KTR_2.buf" << QStringList { "LOG1.CSV" };
        QTest::newRow("not there") << "gone.csv" << QStringList { "KTR_2.buf", "LOG1.CSV" };
        QTest::newRow("climbing out") << "../outside.csv" << QStringList { "KTR_2.buf", "LOG1.CSV" };
        QTest::newRow("no name") << "" << QStringList { "KTR_2.buf", "LOG1.CSV" };
    }
    void removesTheNamedFile()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, left);
        const QString buffer = StoreFixture::bufferFolder();
        // A file one level above the buffer folder, which a climbing name would reach.
        const QString outside = writeFile(buffer + QStringLiteral("/../outside.csv"), "mine");
        writeFile(buffer + QStringLiteral("/LOG1.CSV"), "a");
        writeFile(buffer + QStringLiteral("/KTR_2.buf"), "b");
        // removeNamedFile takes no argument; it removes the file named by namedFile.
        meter->namedFile = name;
        meter->removeNamedFile();
        // The remaining files of the buffer folder, sorted by name, must be exactly the row's
        // list.
        QCOMPARE(QDir(buffer).entryList(QDir::Files, QDir::Name), left);
        // The file outside the buffer folder is never touched.
        QCOMPARE(readFile(outside), QByteArray("mine"));
        QFile::remove(outside);
    }

    // Three kept SD files into one, in the checked order, each followed by a blank line pair.
    void combinesSdFiles()
    {
        const QByteArray first("#Time,Bx\r\n00:00:01.000,1.5\r\n");
        const QByteArray second("#Time,Bx\r\n00:00:02.000,2.5\r\n");
        const QByteArray third("#Time,Bx\r\n00:00:03.000,3.5\r\n");
        writeFile(StoreFixture::bufferFolder() + QStringLiteral("/A.CSV"), first);
        writeFile(StoreFixture::bufferFolder() + QStringLiteral("/B.CSV"), second);
        writeFile(StoreFixture::bufferFolder() + QStringLiteral("/C.CSV"), third);
        {
            // Only the list: no download for it.
            QSignalBlocker quiet(gui->dataManager);
            // List indices run A 0, GONE 1, B 2, C 3; GONE.CSV has no kept file.
            gui->dataManager->add_data_set({ "A.CSV,26", "GONE.CSV,5", "B.CSV,26", "C.CSV,26" },
                                           LegacyProtocol::HEADER_ASCII);
        }
        // Rows 3, 0, 1, 2 combine C, A, GONE and B in that order; GONE, not kept, is skipped.
        combineAs(true, { 3, 0, 1, 2 });

        const QString path = inFolder(QStringLiteral("ktr_combine.csv"));
        QCOMPARE(lastStatus(), QStringLiteral("Combine Complete file = ") + path);
        // Each kept file appears with CRLF turned to LF and two newlines after it.
        auto lines = [](const QByteArray& bytes) { return QByteArray(bytes).replace("\r\n", "\n") + "\n\n"; };
        QCOMPARE(readFile(path), lines(third) + lines(first) + lines(second));
        // After the combine a download is pending and combining is over.
        QVERIFY(meter->downloadPending);
        QVERIFY(!meter->combining);

        // None of them kept: no file, and a failure.
        combineAs(true, { 1 });
        QCOMPARE(lastStatus(), QStringLiteral("Error saving data to data file"));
        // ktr_combine(1).csv is the name a second combine would take, since ktr_combine.csv
        // exists.
        QVERIFY(!QFile::exists(inFolder(QStringLiteral("ktr_combine(1).csv"))));
        QSignalBlocker quiet(gui->dataManager);
        gui->dataManager->clearList();
    }

    // A saved file loads back with the values it was saved from.
    void loadsASavedFileBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("csv") << "back.csv";
        QTest::newRow("tsv") << "back.tsv";
    }
    // A text save is loaded back with the same values, whichever delimiter the extension picks.
    void loadsASavedFileBack()
    {
        QFETCH(QString, name);
        QVERIFY(streamAndStop(6) >= 6);
        const QList<float> streamed = storedValues(*meter->dataBuffer);
        const QString path = inFolder(name);
        meter->savingText = true;
        meter->onSaveFileSelected(path);
        QCOMPARE(lastStatus(), QStringLiteral("File saved at ") + path);
        meter->dataBuffer->clearBuffers();

        QSignalSpy dialogs(meter.get(), &Meter::ready_open_file_dialog);
        // The load dialog is asked for and its answer is awaited; the flag routes the next
        // onSaveFileSelected to the load.
        meter->ready_load_data_file();
        QVERIFY(meter->loadFileDialogPending);
        // The newest text file of the folder is the one just saved, so it is suggested.
        QCOMPARE(suggestion(dialogs), path);
        QCOMPARE(dialogs.last().at(1).toBool(), true);
        QSignalSpy origins(meter.get(), &Meter::setT0);
        meter->onSaveFileSelected(path);
        QCOMPARE(lastStatus(), QStringLiteral("Data Set Loaded"));
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QCOMPARE(storedValues(*meter->dataBuffer), streamed);
        // setT0 is emitted once for the load.
        QCOMPARE(origins.count(), 1);
        // The file's times of day count from the midnight they are read on.
        QCOMPARE(origins.first().first().toDateTime(), TextDataFormat::parseTime(QStringLiteral("00:00:00.000")));
    }

    // A recording cut inside its last line loads every whole line; a bad
    // line elsewhere ends the load with the lines before it. Either way the
    // table, the store and the plot hold the same lines (and none of a
    // stream before), and the data-set panel shows no download of them.
    void loadsShowTheSameLinesEverywhere_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<int>("lines");
        const auto line = [](int i) {
            return QTime(0, 0).addMSecs(i * 100).toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1() + ", 1.00,"
                + QByteArray::number(i % 50) + ".00, 3.00\r\n";
        };
        QByteArray recording = "#Time,Bx (gauss),By (gauss),Bz (gauss)\n";
        for (int i = 0; i < 741; ++i)
            recording += line(i);
        // That last line is 32 bytes, so cutting 9 leaves 23 bytes of it: 740 whole lines remain
        // and the load still succeeds.
        QTest::newRow("a recording cut inside its last line") << recording.left(recording.size() - 9)
                                                              << "Data Set Loaded" << 740;
        QByteArray bad = "#Time,Bx (gauss),By (gauss),Bz (gauss)\n" + line(0) + line(1) + line(2)
            + "00:00:00.300, 1.00\r\n" + line(4);
        // The 4th data line has only two fields, so the load stops with the three lines before it
        // and reports an error.
        QTest::newRow("a bad 4th line") << bad << "Error Loading File" << 3;
    }
    void loadsShowTheSameLinesEverywhere()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, statusText);
        QFETCH(int, lines);
        const QString path = writeFile(inFolder(QStringLiteral("loaded.csv")), bytes);
        gui->dataManager->resetProgress();
        // A range that holds none of the file's values.
        gui->dataPlot->setYRange(500.0f, 600.0f);
        // The newest sample of a stream stopped a moment ago, which the
        // panels take at their next refresh: no line of the file.
        const QList<QString> streamed { "0:00:00.200", "144.50", "-1---.--", "1---.--" };
        meter->dataBuffer->setNewestTexts(&streamed, &streamed);
        // The load must report its progress at most twice.
        QSignalSpy progress(meter->dataBuffer, &MeterDataBuffer::recordsDownloaded);
        meter->load_data_file(path);
        QCOMPARE(lastStatus(), statusText);
        MeterDataBuffer* store = meter->dataBuffer;
        QCOMPARE(store->getNumRecords(), qint64(lines));
        QCOMPARE(store->view_time_vector->size(), lines);
        // The table and the plot update through later events, so these checks wait for them.
        QTRY_COMPARE(tableLines(gui->dataTable).size(), lines);
        QTRY_VERIFY(plotShowsAllPoints(gui->dataPlot, lines));
        QVERIFY2(progress.count() <= 2, qPrintable(QString::number(progress.count())));
        // The data-set panel's progress bar stays hidden: the load is not shown as a download.
        QVERIFY(gui->dataManager->findChild<QProgressBar*>(QStringLiteral("downloadProgress"))->isHidden());
    }

    void loadRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.csv";
        QTest::newRow("upper-case extension") << "LOUD.CSV";
        QTest::newRow("not delimited") << "notes.txt.log";
        QTest::newRow("a folder") << "folder.csv";
    }
    // A missing file, an upper-case extension, a name not of a delimited type and a folder are
    // each refused with the same status, and the meter is left idle.
    void loadRefusals()
    {
        QFETCH(QString, name);
        if (name == QLatin1String("folder.csv"))
            QVERIFY(QDir().mkpath(inFolder(name)));
        else if (name != QLatin1String("missing.csv"))
            writeFile(inFolder(name), "#Time,Bx (gauss),By (gauss),Bz (gauss)\n00:00:00.000,1.0,2.0,3.0\n");
        meter->load_data_file(inFolder(name));
        QCOMPARE(lastStatus(), QStringLiteral("Error Loading File"));
        QCOMPARE(meter->currentOperation(), OP_NONE);
    }

    // The control panel's Stop during a load ends it; the lines read up to
    // then stay loaded, and the stop itself is carried out.
    void stopEndsALoad()
    {
        // A long file, so the load is still running when the first lines reach the table.
        const int lines = 20000;
        QByteArray bytes = "#Time,Bx (gauss),By (gauss),Bz (gauss)\n";
        for (int i = 0; i < lines; ++i)
            bytes += QTime(0, 0).addMSecs(i * 100).toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1() + ",1.00,2.00,3.00\r\n";
        const QString path = writeFile(inFolder(QStringLiteral("long.csv")), bytes);
        ControlWidget* control = gui->treeView->controlWidget;
        QVERIFY(control);
        // Pressed as the first lines go to the table.
        bool pressed = false;
        // A direct connection runs the lambda inside the load's own emission, so Stop is pressed
        // while the load is running; pressed keeps it to one press.
        const QMetaObject::Connection press = connect(
            meter->dataBuffer, &MeterDataBuffer::print_table_line, control,
            [&] {
                if (!pressed)
                    emit control->stop();
                pressed = true;
            },
            Qt::DirectConnection);
        meter->load_data_file(path);
        // The connection is dropped so later loads in the run are not stopped.
        disconnect(press);
        QVERIFY(pressed);
        const qint64 records = meter->dataBuffer->getNumRecords();
        // Some lines but not all were loaded before the stop ended the load.
        QVERIFY2(records > 0 && records < lines, qPrintable(QString::number(records)));
        QCOMPARE(statusTexts().filter(QStringLiteral("Data Set Loaded")).size(), 1);
        // The stop is carried out afterwards, reaching Ready, and leaves the loaded records in
        // place.
        QTRY_COMPARE(lastStatus(), QStringLiteral("Ready"));
        QCOMPARE(meter->dataBuffer->getNumRecords(), records);
    }

    // The newest .csv or .tsv of the folder, whatever the case of its extension.
    void loadSuggestion()
    {
        // Modification times are set so newest.png is newest, then NEWER.TSV, older.tsv and
        // old.csv; the png is not a text file, so NEWER.TSV must be suggested.
        const QDateTime now = QDateTime::currentDateTime();
        const QStringList names { "old.csv", "newest.png", "NEWER.TSV", "older.tsv" };
        for (int i = 0; i < names.size(); ++i) {
            writeFile(inFolder(names.at(i)), "x");
            QFile file(inFolder(names.at(i)));
            // setFileTime needs an open file, hence the open after writing.
            QVERIFY(file.open(QIODevice::ReadWrite));
            const int ageSeconds[] = { 300, 0, 100, 200 };
            QVERIFY(file.setFileTime(now.addSecs(-ageSeconds[i]), QFileDevice::FileModificationTime));
        }
        QSignalSpy dialogs(meter.get(), &Meter::ready_open_file_dialog);
        meter->ready_load_data_file();
        QCOMPARE(suggestion(dialogs), inFolder(QStringLiteral("NEWER.TSV")));
        // An empty answer acts as a cancel: nothing loads and the meter stays idle.
        meter->onSaveFileSelected(QString());   // cancelled
        QCOMPARE(meter->currentOperation(), OP_NONE);
    }
};

TARNWICK_TEST_MAIN(MeterFilesTest)
#include "tst_meterfiles.moc"
