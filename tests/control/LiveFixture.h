#ifndef TARNWICK_TESTS_CONTROL_LIVEFIXTURE_H
#define TARNWICK_TESTS_CONTROL_LIVEFIXTURE_H

#include "control/MeterFixture.h"
#include "data/MeterDataBuffer.h"
#include "data/StoreFlags.h"
#include "link/SerialInterface.h"
#include "support/MeterSetCommands.h"
#include "support/MeterStream.h"

#include <QFile>
#include <QtTest>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <memory>

// A Meter driven directly over a pty to an emulated meter that streams
// (MeterStream) and takes set and clock commands (MeterSetCommands), started
// up to "Ready"; with spies on what the live data tells the panels, and
// recording into a file of a throw-away folder.
class LiveFixture : public MeterFixture
{
protected:
    static constexpr int startUpLimitMs = 30000;

    MeterModel model;
    std::unique_ptr<MeterStream> stream;
    std::unique_ptr<MeterSetCommands> setCommands;
    // The samples the link handed the Meter (data_rdy also follows peaks).
    std::unique_ptr<QSignalSpy> dataReady;
    std::unique_ptr<QSignalSpy> buttons;
    std::unique_ptr<QSignalSpy> fileDialog;
    std::unique_ptr<QTemporaryDir> files;
    QString recordPath;
    QMetaObject::Connection fileDialogAnswer;

    bool startLive(const MeterModel& m)
    {
        StoreFlags::reset();
        model = m;
        if (!startMeter(model))
            return false;
        stream = std::make_unique<MeterStream>(*em, model);
        setCommands = std::make_unique<MeterSetCommands>(*em, model);
        dataReady = std::make_unique<QSignalSpy>(meter->serialInterface, &SerialInterface::readyDataSample);
        buttons = std::make_unique<QSignalSpy>(meter.get(), &Meter::set_buttons_state);
        fileDialog = std::make_unique<QSignalSpy>(meter.get(), &Meter::ready_open_file_dialog);
        files = std::make_unique<QTemporaryDir>();
        meter->onGuiInitComplete();
        // A meter without a settings reply is announced without a "Ready".
        if (model.settingsText.isEmpty())
            return QTest::qWaitFor([&] { return !created->isEmpty(); }, startUpLimitMs);
        return QTest::qWaitFor([&] { return lastStatusIs("Ready"); }, startUpLimitMs);
    }

    void stopLive()
    {
        dataReady.reset();
        buttons.reset();
        fileDialog.reset();
        stopMeter();
        setCommands.reset();
        stream.reset();
        files.reset();
    }

    // What the save dialog's choice does: the record file is made and the
    // recording started again, once the dialog's request has returned. A
    // later answer replaces the earlier one.
    void answerFileDialogWith(const QString& name)
    {
        recordPath = files->filePath(name);
        QObject::disconnect(fileDialogAnswer);
        const auto answer = [this](QString, bool) {
            QTimer::singleShot(0, meter.get(), [this] {
                const AdcSetting& range = meter->settings->adcSetting;
                const RangeFormat& format = range.rangeFormat;
                if (meter->dataBuffer->initRecordFile(recordPath, 0, format.decPos, format.maxRanges,
                                                      format.minRanges, range.tableHeaders))
                    meter->setOperation(OP_RECORD);
                else
                    qWarning() << "no record file" << recordPath;
            });
        };
        fileDialogAnswer = QObject::connect(meter.get(), &Meter::ready_open_file_dialog, meter.get(), answer);
    }

    // The data lines of the record file (the column header line left out).
    QStringList recordLines() const
    {
        QFile file(recordPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& line : QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.startsWith(QLatin1Char('#')))
                lines.append(line.trimmed());
        }
        return lines;
    }

    // The data frames the meter sent, in order.
    QList<MeterStream::Frame> dataFrames() const
    {
        QList<MeterStream::Frame> frames;
        for (const MeterStream::Frame& frame : stream->frames()) {
            if (frame.kind == MeterStream::Kind::Data)
                frames.append(frame);
        }
        return frames;
    }

    // The value the link stores for channel c of a frame.
    static double frameValue(const MeterStream::Frame& frame, int c)
    {
        return MeterStream::value(frame.sample, c, frame.decimals.value(c + 1));
    }

    // Whether a line's values (after the time) are the frame's, to the
    // column's decimals.
    static bool lineHoldsFrame(const QString& line, const MeterStream::Frame& frame, const QList<quint32>& decPos,
                               int channels)
    {
        const QStringList cells = line.split(QLatin1Char(','));
        if (cells.size() != channels + 1)
            return false;
        for (int c = 0; c < channels; ++c) {
            bool ok = false;
            const double shown = cells.at(c + 1).trimmed().toDouble(&ok);
            const double step = std::pow(10.0, -double(decPos.value(c + 1)));
            if (!ok || std::fabs(shown - frameValue(frame, c)) > step / 2)
                return false;
        }
        return true;
    }

    QList<QString> newDataTexts() const
    {
        QMutexLocker lock(meter->dataBuffer->new_data_mutex);
        return *meter->dataBuffer->new_data;
    }

    // The model with another stream-period code in its settings reply.
    static MeterModel withPeriodCode(MeterModel m, int code)
    {
        const int at = m.settingsText.indexOf("CURR_FREQ=");
        const int end = m.settingsText.indexOf(':', at);
        m.settingsText.replace(at, end - at, "CURR_FREQ=" + QByteArray::number(code));
        return m;
    }
};

#endif
