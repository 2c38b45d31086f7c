/*
 * Drives an emulated three-axis meter through SerialInterface into a MeterDataBuffer whose record
 * file is checked once for each file name in the data table. Shared link state and store flags are
 * reset first, the store and its record file are configured before the link starts, and the test
 * waits for the stream to send every frame and the store to count them. It then stops the link,
 * stops recording and compares the file's data lines with the frame count.
 */
#include "data/MeterDataBuffer.h"
#include "data/StoreFlags.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStream.h"
#include "support/TestMain.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

// Samples streamed over a real pty into a recording store: every sample that
// entered the store while recording reaches the record file, across write
// buffer flushes and the stop.
class StreamRecordingTest : public QObject
{
    Q_OBJECT

    static int dataLines(const QString& path)
    {
        // Returns -1 when the file cannot be opened, so a missing file never looks like an empty
        // one. Empty pieces and lines starting with '#' are skipped, so "# head\n1\n2\n" splits
        // into "# head", "1", "2" and "" and counts 2.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        int lines = 0;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty() && !line.startsWith('#'))
                ++lines;
        }
        return lines;
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false"));
    }

    void everyStreamedSampleIsRecorded_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("csv") << "record.csv";
        QTest::newRow("tsv") << "record.tsv";
    }

    void everyStreamedSampleIsRecorded()
    {
        QFETCH(QString, fileName);
        // Both data rows run in one process, so state left by the previous row is cleared before
        // each.
        resetSerialLinkState();
        StoreFlags::reset();
        const MeterModel model = MeterModels::threeAxisGaussmeter();
        EmulatedMeter meter;
        MeterStream stream(meter, model);
        // With blocks of five records, 13 frames give two full flushes (5 + 5), and the last 3
        // samples reach the file only through stopRecording.
        constexpr int frames = 13;
        stream.setFrameLimit(frames);

        // A block of five records, so the stream flushes the write buffer
        // (and the record buffer with it) twice before it stops.
        MeterDataBuffer store;
        store.init(0, 5, QStringLiteral("KTR"));
        store.setADCSetting(model.channels(), 1);
        // Four entries, for time plus three channels, matching the four column headers and
        // setNumChan(channels() + 1); the range limits cover only the three channels.
        const QList<quint32> decPos = { 3, 1, 1, 1 };
        const QList<quint32> intPos = { 8, 4, 4, 4 };
        const QList<float> limits = { 1999.9f, 1999.9f, 1999.9f };
        store.setOverRanges(limits, { -1999.9f, -1999.9f, -1999.9f });
        store.setDecPos(decPos, intPos);
        QTemporaryDir folder;
        const QString path = folder.filePath(fileName);
        QVERIFY(store.initRecordFile(path, 1000, decPos, limits, { -1999.9f, -1999.9f, -1999.9f },
                                     { "Time", "Bx (G)", "By (G)", "Bz (G)" }));

        SerialInterface link;
        link.init(meter.portPath(), &store);
        link.setNumChan(model.channels() + 1);
        link.startStreaming(meter.portPath(), 0.05f);
        // Waits for the stream to finish sending, then for the store to catch up; timeouts are in
        // milliseconds.
        QTRY_COMPARE_WITH_TIMEOUT(stream.frames().size(), frames, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(store.getNumRecords(), qint64(frames), 5000);
        link.stop();

        // The link is stopped first, so the store stops growing before its last partial block is
        // written and the file is closed.
        QVERIFY(store.stopRecording());
        QCOMPARE(dataLines(path), frames);
    }
};

TARNWICK_TEST_MAIN(StreamRecordingTest)
#include "tst_streamrecording.moc"
