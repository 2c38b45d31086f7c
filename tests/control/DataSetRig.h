#ifndef TARNWICK_TESTS_DATASETRIG_H
#define TARNWICK_TESTS_DATASETRIG_H

#include "control/Meter.h"
#include "control/eventTimer.h"
#include "data/BufferFileHeader.h"
#include "data/MeterDataBuffer.h"
#include "data/StoreFlags.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "protocol/CommProtocol.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStorage.h"
#include "support/MeterStream.h"
#include "support/SignalRecorder.h"
#include "support/TraceRecorder.h"
#include "ui/DataManagerWidget.h"
#include "ui/MeterGui.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// A Meter in a worker thread with its panels in the GUI thread, as the
// application runs them, against an emulated meter's memory or SD card over a
// pty; the tests of the data-set sequences derive from it. Each test starts
// its own meter (startMeter) and ends it in cleanup.
class DataSetRig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { startWorker(); }
    void cleanupTestCase() { stopWorker(); }
    void init() { freshStart(); }
    void cleanup() { endMeter(); }

protected:
    static constexpr int startUpLimitMs = 60000;
    static constexpr int sequenceLimitMs = 30000;

    static QString bufferFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/buffer");
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A text of n bytes, lines of an SD-card log.
    static QByteArray csvBytes(int n, int seed = 0)
    {
        QByteArray text = "#Quenmark log\r\n";
        for (int line = 0; text.size() < n; ++line)
            text += "00:00:" + QByteArray::number(line % 60).rightJustified(2, '0') + ".000,"
                + QByteArray::number(line * 7 + seed) + ",1.5\r\n";
        return text.left(n);
    }

    static QList<qint64> requestSizes(const QList<EmulatedMeter::Command>& requests)
    {
        QList<qint64> sizes;
        for (const EmulatedMeter::Command& c : requests)
            sizes.append((quint8(c.bytes.at(3)) << 16) | (quint8(c.bytes.at(4)) << 8) | quint8(c.bytes.at(5)));
        return sizes;
    }

    MeterModel model;
    std::unique_ptr<EmulatedMeter> em;
    std::unique_ptr<MeterStorage> storage;
    std::unique_ptr<MeterStream> stream;
    QThread worker;
    QObject* anchor = nullptr; // lives in the worker: creates the Meter there
    Meter* meter = nullptr;
    QPointer<MeterGui> gui;
    // The Meter emits in the worker; read here.
    std::unique_ptr<SignalRecorder> status;
    std::unique_ptr<SignalRecorder> messages;
    std::unique_ptr<TraceRecorder> traces;
    QString meterName;

    // Runs fn in the worker and waits for it with this thread's events going
    // on: the worker may itself be waiting for the panels, which live here.
    template <typename F>
    void inWorker(QObject* target, F fn)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(
            target,
            [fn, done]() mutable {
                fn();
                *done = true;
            },
            Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(done->load(), startUpLimitMs);
    }

    template <typename F>
    void inWorker(F fn)
    {
        inWorker(meter, fn);
    }

    template <typename F>
    void postToWorker(F fn)
    {
        QMetaObject::invokeMethod(meter, fn, Qt::QueuedConnection);
    }

    static bool seen(const SignalRecorder& recorder, const QString& text)
    {
        for (const QVariantList& args : recorder.emissions()) {
            if (args.first().toString() == text)
                return true;
        }
        return false;
    }

    bool statusSeen(const QString& text) const { return seen(*status, text); }
    bool messageSeen(const QString& text) const { return seen(*messages, text); }

    DataManagerWidget* panel() const { return gui ? gui->dataManager : nullptr; }

    // The kept copy of a memory set: the meter's name, '_' and the set number.
    QString keptCopy(int setNumber) const
    {
        return bufferFolder() + QLatin1Char('/') + meterName + QLatin1Char('_') + QString::number(setNumber)
            + QStringLiteral(".buf");
    }

    // A gaussmeter with its sets in its memory, or one with an SD card; a
    // test may change what the model says before the meter starts.
    void startMeter(bool sdCard, const std::function<void(MeterModel&)>& adjust = {})
    {
        model = MeterModels::threeAxisGaussmeter();
        if (sdCard)
            model.propertyText.replace(":POSS_FILE_HEAD", ":SD_CARD");
        if (adjust)
            adjust(model);
        em = std::make_unique<EmulatedMeter>();
        QVERIFY(em->isOpen());
        model.installInto(*em);
        storage = std::make_unique<MeterStorage>(*em, model);
        stream = std::make_unique<MeterStream>(*em, model);

        MeterGui* panels = nullptr;
        const QString port = em->portPath();
        inWorker(anchor, [&] {
            meter = new Meter(COMM_SERIAL, port);
            panels = new MeterGui;
            meter->gui = panels;
            connect(panels, &MeterGui::gui_init_complete, meter, &Meter::onGuiInitComplete);
            connect(meter, &Meter::clear_data, panels, &MeterGui::clear_data);
            connect(meter, &Meter::clear_data_sets, panels, &MeterGui::clear_data_sets);
            connect(meter, &Meter::gui_init, panels, &MeterGui::on_sett_rcvd);
            panels->moveToThread(qApp->thread());
        });
        gui = panels;
        status = std::make_unique<SignalRecorder>(meter, &Meter::setStatus);
        messages = std::make_unique<SignalRecorder>(meter, &Meter::setDownloadingMessage);
        gui->init(meter->dataBuffer->sharedViewData());
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Ready")), startUpLimitMs);
        // Settled: the start-up's last exchange is over.
        QTRY_VERIFY_WITH_TIMEOUT(em->isQuietFor(300), startUpLimitMs);
        em->clearRecord();
        status->clear();
        messages->clear();
        traces->clear();
        inWorker([this] { meterName = meter->settings->meterName; });
    }

    void readDirectory()
    {
        postToWorker([this] { meter->onGetDirectory(); });
    }

    // The end of a download sequence and the clock set after it.
    void awaitSequenceEnd()
    {
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Download Finished")), sequenceLimitMs);
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
        QTRY_VERIFY_WITH_TIMEOUT(traces->containsText(QStringLiteral("STATUS/METER: setMeterTime()")),
                                 sequenceLimitMs);
    }

    int rows() const { return panel() ? panel()->getDataSetCount() : -1; }

    // As the view of a set without a kept copy starts its download.
    void downloadForView(int row)
    {
        postToWorker([this, row] {
            Meter::selectedDataSets = { row };
            Meter::downloadRetries = 10;
            meter->downloadCount = 1;
            meter->downloadPosition = 0;
            meter->loadSelectedDataSet(row);
            meter->compareMode = false;
            meter->viewAfterDownload = true;
            meter->setOperation(OP_DOWNLOAD);
        });
    }

    // The memory sets probed one after another against their kept copies,
    // as a sequence goes on from one memory set to the next.
    void probeMemorySets(const QList<qint32>& rowsToProbe)
    {
        postToWorker([this, rowsToProbe] {
            Meter::selectedDataSets = rowsToProbe;
            Meter::downloadRetries = 10;
            meter->downloadCount = rowsToProbe.size();
            meter->downloadPosition = 0;
            meter->loadSelectedDataSet(rowsToProbe.first());
            meter->compareMode = true;
            meter->recordsToDownload = qMin<qint64>(meter->dataSetSize, 10);
            meter->setOperation(OP_DOWNLOAD);
        });
    }

    // The records of a kept memory copy: the store's channel values of each,
    // and their times (ms) into times when given.
    QList<QList<float>> keptRecords(int setNumber, QList<qint64>* times = nullptr) const
    {
        const QByteArray bytes = readFile(keptCopy(setNumber));
        QList<QList<float>> records;
        const int channels = model.channels();
        const qint64 size = BufferFileFormat::recordBytes(channels);
        for (qint64 at = BufferFileFormat::headerBytes; at + size <= bytes.size(); at += size) {
            qint64 msecs = 0;
            float values[BufferFileFormat::maxChannels] = {};
            BufferFileFormat::decodeRecord(bytes.constData() + at, channels, msecs, values);
            if (times)
                times->append(msecs);
            QList<float> record;
            for (int c = 0; c < channels; ++c)
                record.append(values[c]);
            records.append(record);
        }
        return records;
    }

    QList<float> predicted(int setNumber, int record) const
    {
        QList<float> values;
        for (int c = 0; c < model.channels(); ++c)
            values.append(float(MeterStream::value(MeterStorage::sample(setNumber, record), c,
                                                   model.streamDecimals.at(c + 1))));
        return values;
    }

    void startWorker()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.data.*=false\n"
                                                        "tarnwick.link.decode=false\n"
                                                        "tarnwick.control.live=false"));
        anchor = new QObject;
        anchor->moveToThread(&worker);
        connect(&worker, &QThread::finished, anchor, &QObject::deleteLater);
        worker.start();
    }

    void stopWorker()
    {
        worker.quit();
        worker.wait();
    }

    void freshStart()
    {
        resetSerialLinkState();
        StoreFlags::reset();
        Meter::resetSharedState();
        QDir(bufferFolder()).removeRecursively();
        traces = std::make_unique<TraceRecorder>();
    }

    void endMeter()
    {
        status.reset();
        messages.reset();
        if (meter) {
            Meter* ending = meter;
            inWorker(anchor, [ending] { delete ending; });
            meter = nullptr;
        }
        QTRY_VERIFY(gui.isNull());
        traces.reset();
        stream.reset();
        storage.reset();
        em.reset();
    }
};

#endif
