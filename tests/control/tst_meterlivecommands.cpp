#include "control/LiveFixture.h"
#include "control/eventTimer.h"
#include "support/TestMain.h"

#include <QDir>
#include <QImage>
#include <QLoggingCategory>

Q_DECLARE_METATYPE(MeterModel)

namespace {
constexpr int sampleLimitMs = 20000;

QStringList after(const QStringList& texts, const QString& text)
{
    const int at = texts.lastIndexOf(text);
    return at < 0 ? QStringList() : texts.mid(at + 1);
}
} // namespace

// The control panel's Stream, Record and Save, the plot's Save As and Home's
// Load Data File, against an emulated meter over a pty, the Meter driven
// directly: every kind of meter streams and records, a pause and a
// called-off request say "Ready", and a save, image or load dialog called
// off leaves the meter as it was.
class MeterLiveCommandsTest : public LiveFixture
{
    Q_OBJECT

    QMetaObject::Connection recordAnswer;

    // The record file's dialog answered with this file, as the user would.
    void answerRecordDialogsWith(const QString& name)
    {
        recordPath = files->filePath(name);
        QObject::disconnect(recordAnswer);
        recordAnswer = connect(meter.get(), &Meter::ready_open_file_dialog, meter.get(), [this](QString, bool opening) {
            if (!opening)
                QTimer::singleShot(0, meter.get(), [this] { meter->onSaveFileSelected(recordPath); });
        });
    }

    void stopAnswering() { QObject::disconnect(recordAnswer); }

    // The samples of the stream so far, once the meter has stopped sending.
    int settledSamples()
    {
        em->waitForQuiet(300, sampleLimitMs);
        return dataReady->count();
    }

    // The dialogs a stream or a recording may meet.
    enum Dialog { DataSave, ImageSave, RecordFile };
    // What the meter does when the dialog is asked for.
    enum LiveState { Streaming, Recording, Paused };

    // Asks for the dialog as its button does; the name a user would choose.
    QString openDialog(Dialog dialog)
    {
        if (dialog == DataSave) {
            meter->onReadySave();
            return files->filePath(QStringLiteral("saved.csv"));
        }
        if (dialog == ImageSave) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::darkBlue);
            meter->saveImg(image, true);
            return files->filePath(QStringLiteral("saved.png"));
        }
        meter->onReadyRecord(true);
        return QString();
    }

    // The data frames from the index on.
    QList<MeterStream::Frame> framesFrom(int first) const { return dataFrames().mid(first); }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false")); }

    void cleanup()
    {
        stopAnswering();
        stopLive();
    }

    // Stream brings the meter's samples into the store and the texts, Record
    // into the file, for every kind; a meter without settings is not asked for
    // them. A period of 0 brings one sample a press.
    void everyKindStreamsAndRecords_data()
    {
        QTest::addColumn<MeterModel>("kind");
        QTest::addColumn<bool>("asksSettings");
        QTest::newRow("gaussmeter") << withPeriodCode(MeterModels::threeAxisGaussmeter(), 1) << true;
        QTest::newRow("battery impedance meter") << MeterModels::batteryImpedanceMeter() << true;
        QTest::newRow("meter without settings") << MeterModels::noSettingsMeter() << false;
    }
    void everyKindStreamsAndRecords()
    {
        QFETCH(MeterModel, kind);
        QFETCH(bool, asksSettings);
        QVERIFY(startLive(kind));
        const int n = model.channels();
        QCOMPARE(int(meter->settings->adcSetting.numChan), n);
        em->clearRecord();

        meter->onStreaming(true);
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= 1, sampleLimitMs);
        const bool single = meter->settings->streamPeriod == 0.0f;
        if (!single)
            QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= 3, sampleLimitMs);
        {
            const QList<MeterStream::Frame> frames = dataFrames();
            QMutexLocker lock(meter->dataBuffer->new_data_mutex);
            const qint64 newest = meter->dataBuffer->writeIndex;
            QVERIFY(newest >= 0 && newest < frames.size());
            for (int c = 0; c < n; ++c)
                QCOMPARE(meter->dataBuffer->write_data_vecs[c]->at(int(newest)),
                         float(frameValue(frames.at(int(newest)), c)));
            QCOMPARE(meter->dataBuffer->new_data->size(), n + 1);
        }
        if (single) {
            QTRY_VERIFY(lastStatusIs("Ready"));
            QCOMPARE(buttons->last(), QList<QVariant>({ false, false }));
        } else {
            QVERIFY(lastStatusIs("Streaming Data"));
        }
        meter->onReadyStop();
        const int streamed = settledSamples();
        const int framesBefore = dataFrames().size();

        answerRecordDialogsWith(QStringLiteral("every.csv"));
        meter->onReadyRecord(true);
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= streamed + 1, sampleLimitMs);
        if (single) {
            QTRY_VERIFY(lastStatusIs("Ready"));
            meter->onReadyRecord(true);
            QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= streamed + 2, sampleLimitMs);
            QTRY_VERIFY(lastStatusIs("Ready"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= streamed + 3, sampleLimitMs);
        }
        meter->onReadyStop();
        const int recorded = settledSamples() - streamed;
        QCOMPARE(fileDialog->count(), 1);
        const QStringList lines = recordLines();
        QCOMPARE(lines.size(), recorded);
        const QList<MeterStream::Frame> frames = framesFrom(framesBefore);
        const QList<quint32> decPos = meter->settings->adcSetting.rangeFormat.decPos;
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(lineHoldsFrame(lines.at(i), frames.at(i), decPos, n), qPrintable(lines.at(i)));

        QCOMPARE(em->commands(EmulatedMeter::GET_SETT).isEmpty(), !asksSettings);
        QCOMPARE(statusTexts().contains(QStringLiteral("Confirming Settings")), asksSettings);
        QVERIFY(!statusTexts().contains(QStringLiteral("Time Out")));
    }

    // A paused recording says "Ready", as a stopped stream does, and sends no
    // frame; its resumption says it records again and goes on in the same file.
    void aPausedRecordingSaysReady()
    {
        QVERIFY(startLive(withPeriodCode(MeterModels::threeAxisGaussmeter(), 1)));
        answerRecordDialogsWith(QStringLiteral("paused.csv"));
        meter->onReadyRecord(true);
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= 3, sampleLimitMs);
        QTRY_VERIFY(lastStatusIs("Streaming Data"));

        meter->onReadyRecord(false);
        QVERIFY2(lastStatusIs("Ready"), qPrintable(statusTexts().join(" | ")));
        const int paused = settledSamples();
        QVERIFY(!meter->timer->timer->isActive());

        status->clear();
        meter->onReadyRecord(true);
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= paused + 3, sampleLimitMs);
        const QStringList resumed = after(statusTexts(), QStringLiteral("Settings Received"));
        QVERIFY2(!resumed.isEmpty() && resumed.first() == QLatin1String("Recording Data"),
                 qPrintable(statusTexts().join(" | ")));
        QTRY_VERIFY(lastStatusIs("Streaming Data"));
        meter->onReadyStop();
        QCOMPARE(fileDialog->count(), 1);
        QCOMPARE(recordLines().size(), settledSamples());
    }

    // Record pressed twice quickly calls the recording off before it runs:
    // "Ready", nothing left to time out, no frame asked for; a record file
    // chosen after that records nothing and writes nothing.
    void aRecordPressedTwice_data()
    {
        QTest::addColumn<bool>("fileAsked");
        QTest::newRow("while its settings are confirmed") << false;
        QTest::newRow("while its file is chosen") << true;
    }
    void aRecordPressedTwice()
    {
        QFETCH(bool, fileAsked);
        QVERIFY(startLive(withPeriodCode(MeterModels::threeAxisGaussmeter(), 1)));
        status->clear();
        meter->onReadyRecord(true);
        if (fileAsked)
            QTRY_COMPARE_WITH_TIMEOUT(fileDialog->count(), 1, sampleLimitMs);
        meter->onReadyRecord(false);
        QVERIFY2(lastStatusIs("Ready"), qPrintable(statusTexts().join(" | ")));
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QVERIFY(!meter->timer->timer->isActive());

        const QString late = files->filePath(QStringLiteral("late.csv"));
        if (fileAsked)
            meter->onSaveFileSelected(late);
        QVERIFY(em->waitForQuiet(300, sampleLimitMs));
        QVERIFY2(lastStatusIs("Ready"), qPrintable(statusTexts().join(" | ")));
        QVERIFY(!QFile::exists(late));
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QVERIFY(em->commands(EmulatedMeter::STREAM).isEmpty());
        QCOMPARE(dataReady->count(), 0);
    }

    // A save or image dialog, called off or answered, leaves a stream or a
    // recording, running or paused, as it was: every sample still reaches
    // the record file, the status stays the stream's, and a paused recording
    // resumes into its own file. The record file's own dialog called off
    // ends the recording asked for (and the stream it replaced) with "Ready".
    // (While a recording runs the panel's Save offers no dialog: the record
    // file is open and nothing else is buffered.)
    void dialogsLeaveTheMeterAsItWas_data()
    {
        QTest::addColumn<int>("dialog");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("data save while streaming, called off") << int(DataSave) << int(Streaming) << false;
        QTest::newRow("data save while a recording is paused, called off") << int(DataSave) << int(Paused) << false;
        QTest::newRow("data save while a recording is paused, a name chosen")
            << int(DataSave) << int(Paused) << true;
        QTest::newRow("image save as while recording, called off") << int(ImageSave) << int(Recording) << false;
        QTest::newRow("image save as while streaming, called off") << int(ImageSave) << int(Streaming) << false;
        QTest::newRow("image save as while recording, a name chosen") << int(ImageSave) << int(Recording) << true;
        QTest::newRow("record file while streaming, called off") << int(RecordFile) << int(Streaming) << false;
    }
    void dialogsLeaveTheMeterAsItWas()
    {
        QFETCH(int, dialog);
        QFETCH(int, state);
        QFETCH(bool, chosen);
        QVERIFY(startLive(withPeriodCode(MeterModels::threeAxisGaussmeter(), 1)));
        const MeterOperation running = state == Streaming ? OP_STREAM : state == Recording ? OP_RECORD : OP_NONE;
        if (state == Streaming) {
            meter->onStreaming(true);
        } else {
            answerRecordDialogsWith(QStringLiteral("dialogs.csv"));
            meter->onReadyRecord(true);
        }
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= 3, sampleLimitMs);
        stopAnswering();
        if (state == Paused) {
            meter->onReadyRecord(false);
            settledSamples();
        }
        QCOMPARE(meter->currentOperation(), running);

        const int dialogs = fileDialog->count();
        QString answer = openDialog(Dialog(dialog));
        QTRY_COMPARE_WITH_TIMEOUT(fileDialog->count(), dialogs + 1, sampleLimitMs);
        QCOMPARE(fileDialog->last().at(1).toBool(), false);
        if (!chosen)
            answer.clear();
        const int asked = dataReady->count();
        status->clear();
        buttons->clear();
        meter->onSaveFileSelected(answer);

        if (dialog == RecordFile) {
            QVERIFY2(lastStatusIs("Ready"), qPrintable(statusTexts().join(" | ")));
            QCOMPARE(meter->currentOperation(), OP_NONE);
            QCOMPARE(buttons->last(), QList<QVariant>({ false, false }));
            QVERIFY(!meter->timer->timer->isActive());
            QVERIFY(!StoreFlags::recording);
            const int stopped = settledSamples();
            QTest::qWait(300);
            QCOMPARE(dataReady->count(), stopped);
            QVERIFY(QDir(files->path()).entryList(QDir::Files).isEmpty());
            return;
        }
        QCOMPARE(meter->currentOperation(), running);
        QCOMPARE(QFile::exists(answer), chosen);
        QVERIFY2(!statusTexts().contains(QStringLiteral("Ready")), qPrintable(statusTexts().join(" | ")));
        QVERIFY(buttons->isEmpty());
        if (state == Paused)
            meter->onReadyRecord(true);
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= asked + 3, sampleLimitMs);
        QCOMPARE(meter->currentOperation(), state == Streaming ? OP_STREAM : OP_RECORD);
        QCOMPARE(StoreFlags::recording, state != Streaming);
        QCOMPARE(fileDialog->count(), dialogs + 1);
        QVERIFY2(lastStatusIs("Streaming Data"), qPrintable(statusTexts().join(" | ")));
        meter->onReadyStop();
        if (state != Streaming)
            QCOMPARE(recordLines().size(), settledSamples());
    }

    // A save or image dialog leaves the stream supervised: a meter that falls
    // silent while it is open is told.
    void aDialogKeepsTheStreamSupervised_data()
    {
        QTest::addColumn<int>("dialog");
        QTest::newRow("data save") << int(DataSave);
        QTest::newRow("image save as") << int(ImageSave);
    }
    void aDialogKeepsTheStreamSupervised()
    {
        QFETCH(int, dialog);
        QVERIFY(startLive(withPeriodCode(MeterModels::threeAxisGaussmeter(), 1)));
        stream->setFrameLimit(3);
        meter->onStreaming(true);
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= 3, sampleLimitMs);
        status->clear();
        openDialog(Dialog(dialog));
        QCOMPARE(fileDialog->count(), 1);
        QVERIFY(meter->timer->timer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(statusTexts().contains(QStringLiteral("Time Out")), sampleLimitMs);
    }

    // Load Data File stops the meter only once a file is chosen: called off,
    // the stream or the recording goes on; chosen, the file's data is shown.
    void loadDataFileStopsOnlyForAFile_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("streaming, called off") << false << false;
        QTest::newRow("recording, called off") << true << false;
        QTest::newRow("recording, a file chosen") << true << true;
    }
    void loadDataFileStopsOnlyForAFile()
    {
        QFETCH(bool, recording);
        QFETCH(bool, chosen);
        QVERIFY(startLive(withPeriodCode(MeterModels::threeAxisGaussmeter(), 1)));
        const MeterOperation running = recording ? OP_RECORD : OP_STREAM;
        if (recording) {
            answerRecordDialogsWith(QStringLiteral("loading.csv"));
            meter->onReadyRecord(true);
        } else {
            meter->onStreaming(true);
        }
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= 3, sampleLimitMs);
        stopAnswering();

        meter->ready_load_data_file();
        QCOMPARE(fileDialog->last().at(1).toBool(), true);
        QCOMPARE(meter->currentOperation(), running);
        const int asked = dataReady->count();

        if (!chosen) {
            meter->onSaveFileSelected(QString());
            QCOMPARE(meter->currentOperation(), running);
            QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= asked + 3, sampleLimitMs);
            QVERIFY(!lastStatusIs("Ready"));
            meter->onReadyStop();
            if (recording)
                QCOMPARE(recordLines().size(), settledSamples());
            return;
        }

        const QString loaded = files->filePath(QStringLiteral("old.csv"));
        QFile file(loaded);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#Time,Bx (gauss),By (gauss),Bz (gauss)\r\n00:00:00.000,1.50,2.50,3.50\r\n"
                   "00:00:00.100,4.50,5.50,6.50\r\n");
        file.close();
        meter->onSaveFileSelected(loaded);
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QVERIFY(lastStatusIs("Data Set Loaded"));
        QCOMPARE(meter->dataBuffer->getNumRecords(), qint64(2));
        const int stopped = settledSamples();
        QCOMPARE(recordLines().size(), stopped);
        QTest::qWait(300);
        QCOMPARE(dataReady->count(), stopped);
    }
};

TARNWICK_TEST_MAIN(MeterLiveCommandsTest)
#include "tst_meterlivecommands.moc"
