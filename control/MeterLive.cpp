#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/MeterTexts.h"
#include "control/MeterTiming.h"
#include "control/eventTimer.h"
#include "data/MeterDataBuffer.h"
#include "link/SerialInterface.h"
#include "platform/LocalTimeZone.h"
#include "platform/ThreadCall.h"
#include "protocol/CommProtocol.h"
#include "ui/MeterGui.h"

#include <QLocale>
#include <QThread>
#include <QTime>

#include <cmath>

// Streaming, recording and the live samples.

namespace {
const char* const absoluteTimeFormat = "d MMM yyyy h:mm:ss.zzz";
const char* const elapsedTimeFormat = "h:mm:ss.zzz";
constexpr qint64 msecsPerDay = 24LL * 60 * 60 * 1000;

// Entry i of a format list; a missing entry is 0 (no digits, no limit) or an
// empty header, as the tables read an incomplete format.
template <typename T>
T formatEntry(const QList<T>& list, int i)
{
    return i >= 0 && i < list.size() ? list.at(i) : T();
}

bool isOverRangeText(const QString& text)
{
    return text.contains(QLatin1String("--"));
}

QString displayText(double value, const RangeFormat& format, int channel, float limit)
{
    return LegacyProtocol::formatDisplayValue(float(value), qint32(formatEntry(format.decPos, channel + 1)),
                                              qint32(formatEntry(format.intPos, channel + 1)), limit);
}
} // namespace

QString Meter::sampleTimeText(const QDateTime& time) const
{
    if (settings->absoluteTime) {
        // As the zone's clock shows it, as the record file writes it.
        const QDateTime clock = LocalTimeZone::clockDateTime(time.toMSecsSinceEpoch());
        return QLocale::c().toString(clock.isValid() ? clock : time, QLatin1String(absoluteTimeFormat));
    }
    // The time since the plot's origin as a time of day: the hours wrap at 24.
    qint64 elapsed = plotT0.isValid() ? plotT0.msecsTo(time) : 0;
    elapsed %= msecsPerDay;
    if (elapsed < 0)
        elapsed += msecsPerDay;
    return QLocale::c().toString(QTime(0, 0).addMSecs(int(elapsed)), QLatin1String(elapsedTimeFormat));
}

void Meter::announceT0(const QDateTime& newT0)
{
    plotT0 = newT0;
    emit setT0(newT0);
}

bool Meter::plotReady() const
{
    // A Meter without panels (driven directly) has no plot to wait for.
    return !gui || dataBuffer->sharedViewData()->plotReady.load();
}

void Meter::onStreaming(bool checked)
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: Starting streaming, thread= " << QThread::currentThread();
    if (checked) {
        startLive(OP_STREAM);
    } else {
        clearOnStream = false;
        pauseLive();
    }
}

void Meter::onReadyRecord(bool checked)
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: Record button pressed, thread = " << QThread::currentThread();
    if (checked) {
        startLive(OP_RECORD);
    } else {
        endRecording = false;
        pauseLive();
    }
}

void Meter::startLive(MeterOperation op)
{
    // A meter without a settings reply has nothing to confirm: it goes on
    // with what its properties set up, as after confirmed settings.
    if (properties->noSettings) {
        dataBuffer->updateSettings(properties, settings);
        setOperation(op);
        return;
    }
    setOperation(op == OP_STREAM ? OP_SETTINGS_THEN_STREAM : OP_SETTINGS_THEN_RECORD);
}

void Meter::pauseLive()
{
    const MeterOperation stopped = currentOp;
    setOperation(OP_NONE);
    // A paused recording and a settings request called off stop as a stream
    // does, which says so itself.
    if (stopped != OP_STREAM)
        emit setStatus(MeterTexts::ready());
}

void Meter::resetPeakValues(int count)
{
    meterPeaks.clear();
    for (int i = 0; i < count; ++i)
        meterPeaks.append(0.0f);
}

void Meter::startStreaming()
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: Starting streaming, thread= " << QThread::currentThread();
    emit reset_download_prog_bar();
    sampleReceived = false;
    recordFailureStatus.clear();
    if (clearOnStream) {
        const int channels = settings->adcSetting.numChan;
        resetPeakValues(channels);
        streamPeaks.clear();
        for (int i = 0; i < channels; ++i)
            streamPeaks.append(0.0);
        clearOnStream = false;
        setT0Pending = true;
        dataBuffer->stopBufferingHDD(false);
        dataBuffer->clearBuffers();
        emit clear_data();
        triggerGUIUpdate(properties, settings);
    }
    // Status and buttons go first: the first sample may arrive inside the
    // link's waits, and a single sample stops the stream again at once.
    emit setStatus(MeterTexts::streamingData());
    if (properties->commProto == COMM_SERIAL && serialInterface) {
        timer->start(streamTimeoutMs(), MeterTiming::streamRetries);
        emit set_buttons_state(true, false);
        serialInterface->startStreaming(serialInterface->port->portName(), settings->streamPeriod);
    }
}

void Meter::startRecording()
{
    sampleReceived = false;
    recordFailureStatus.clear();
    // A paused session whose record file is gone (a stream start in between
    // cleared the store) cannot go on: it starts anew and asks for a file,
    // rather than streaming with nothing recorded.
    if (!endRecording && !dataBuffer->resumeRecording()) {
        CONTROL_TRACE(lcMeterLive) << "ERROR/METER: No record file to resume, starting a new recording session";
        endRecording = true;
    }
    if (endRecording) {
        CONTROL_TRACE(lcMeterLive) << "STATUS/METER: Starting a new recording session, thread = "
                                   << QThread::currentThread();
        // The recording is current while its file is chosen; this stop ends
        // what ran before it, not the recording itself.
        const MeterOperation self = currentOp;
        currentOp = OP_NONE;
        onReadyStop();
        currentOp = self;
        endRecording = false;
        setT0Pending = true;
        savingText = true;
        savingImage = false;
        // The record file's lines take the store's column format, which
        // otherwise arrives only with the first sample's decimals: the range
        // in force gives it now, before the file is made.
        const RangeFormat& format = settings->adcSetting.rangeFormat;
        dataBuffer->setOverRanges(format.maxRanges, format.minRanges);
        dataBuffer->setDecPos(format.decPos, format.intPos);
        recordFileDialogPending = true;
        emit ready_open_file_dialog(makeFileName(0, 0), false);
        return;
    }
    // The pause said "Ready"; the first sample may be a period away.
    emit setStatus(MeterTexts::recordingData());
    timer->restart(streamTimeoutMs(), MeterTiming::recordRetries);
    if (properties->commProto == COMM_SERIAL && serialInterface)
        serialInterface->startStreaming(serialInterface->port->portName(), settings->streamPeriod);
}

void Meter::stopStreaming()
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: Stopping streaming, thread= " << QThread::currentThread();
    emit reset_download_prog_bar();
    setT0Pending = false;
    emit setStatus(MeterTexts::ready());
}

void Meter::stopRecording(bool pause)
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: stopRecording()";
    if (properties->commProto != COMM_SERIAL || !serialInterface)
        return;
    if (pause)
        dataBuffer->pauseRecording();
    else
        dataBuffer->stopRecording();
    serialInterface->stop();
}

void Meter::onRecordWriteFailed(QString path, QString reason)
{
    CONTROL_TRACE(lcMeterLive) << "ERROR/METER: Recording stopped, record file not written = " << path << ": "
                               << reason;
    if (currentOp == OP_RECORD) {
        // As a pause: the file stays for Record to resume into. The stream
        // runs on as a plain stream, neither stopped nor started again.
        endRecording = false;
        ++operationGeneration;
        currentOp = OP_STREAM;
        emit set_buttons_state(true, false);
    }
    recordFailureStatus = MeterTexts::recordingStopped(path, reason);
    emit setStatus(recordFailureStatus);
    emit recordingFailed(MeterTexts::recordingStoppedTitle(), MeterTexts::recordingStoppedMessage(path, reason));
}

void Meter::onReZero()
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: onReZero()";
    if (serialInterface)
        serialInterface->rezeroRequested = true;
}

void Meter::onDataRcvd()
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: Data Received, thread = " << QThread::currentThread();
    if (currentOp != OP_STREAM && currentOp != OP_RECORD)
        return;
    if (!plotReady())
        return;
    timer->stopAndReload();
    sampleReceived = true;

    // The texts are published to the GUI at once, before any signal that tells it of them.
    QList<QString> texts;
    QList<QString> peaks;
    bool peaksTaken = false;
    bool peakSignals = false;
    const bool shown = takeNewestSample(&texts, &peaks, &peaksTaken, &peakSignals);
    dataBuffer->setNewestTexts(shown ? &texts : nullptr, peaksTaken ? &peaks : nullptr);
    if (peakSignals) {
        emit newPeakRCVD(peaks);
        emit data_rdy();
    }
    // A sample that could not be shown leaves the supervision stopped until
    // the next good one.
    if (!shown)
        return;

    const bool single = settings->streamPeriod == 0.0f;
    if (single)
        endSingleSample();
    emit data_rdy();
    if (!single)
        timer->restart();
    else if (currentOp == OP_RECORD && properties->commProto == COMM_SERIAL)
        setOperation(OP_NONE);
    // A single sample has stopped the stream, which said "Ready". A
    // recording stopped by its file stays told while the stream goes on.
    if (!single)
        emit setStatus(recordFailureStatus.isEmpty() ? MeterTexts::streamingData() : recordFailureStatus);
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: Data Received successfully";
}

void Meter::endSingleSample()
{
    if (gui) {
        MeterGui* panels = gui;
        ThreadCall::invoke(panels, [panels] {
            panels->slowStream = true;
            panels->newDataReady = true;
        });
    }
    onReadyStop();
    // The next single sample continues the same view and record file.
    endRecording = false;
    clearOnStream = false;
}

bool Meter::takeNewestSample(QList<QString>* texts, QList<QString>* peaks, bool* peaksTaken, bool* peakSignals)
{
    const int n = settings->adcSetting.numChan;
    const qint64 at = dataBuffer->writeIndex;
    const QVector<QDateTime>& times = *dataBuffer->write_time_vector;
    // The link counts a record the store refused, so the index may point
    // past the write buffer (or be -1).
    if (at < 0 || at >= times.size() || !times.at(int(at)).isValid()) {
        CONTROL_TRACE(lcMeterLive) << "ERROR/METER: Invalid time";
        return false;
    }
    const QDateTime t = times.at(int(at));

    QList<double> values;
    for (int c = 0; c < n && c < MeterDataBuffer::maxChannels; ++c) {
        const QVector<float>& channel = *dataBuffer->write_data_vecs[c];
        if (at >= channel.size())
            break;
        values.append(double(channel.at(int(at))));
    }

    if (setT0Pending) {
        announceT0(times.first());
        setFieldTypes(settings);
        setT0Pending = false;
    }

    peaks->clear();
    *peaksTaken = true;
    if (values.size() < n) {
        CONTROL_TRACE(lcMeterLive) << "ERROR/METER: New Samples length less than numchan";
        return false;
    }
    if (streamPeaks.size() < n) {
        CONTROL_TRACE(lcMeterLive) << "ERROR/METER: streamPeaks length less than numchan";
        return false;
    }

    if (properties->dcWithPh) {
        bool peakChanged = false;
        for (int i = 0; i < n; ++i) {
            if (std::fabs(values.at(i)) > std::fabs(streamPeaks.at(i))) {
                streamPeaks[i] = values.at(i);
                peakChanged = true;
            }
        }
        if (peakChanged) {
            if (meterPeaks.size() < n || streamPeaks.size() < n) {
                CONTROL_TRACE(lcMeterLive) << "ERROR/METER: Peakhold/numChan size mismatch";
                return false;
            }
            for (int j = 0; j < streamPeaks.size() && j < meterPeaks.size(); ++j) {
                if (std::fabs(double(meterPeaks.at(j))) > std::fabs(streamPeaks.at(j)))
                    streamPeaks[j] = double(meterPeaks.at(j));
            }
            takePeaks(streamPeaks, false, peaks, peakSignals);
        }
    }

    texts->clear();
    texts->append(sampleTimeText(settings->absoluteTime ? times.last() : t));

    const RangeFormat& format = settings->adcSetting.rangeFormat;
    const QList<QString>& headers = settings->adcSetting.tableHeaders;
    const bool serial = properties->commProto == COMM_SERIAL;
    bool overRange = false;
    for (int i = 0; i < n; ++i) {
        const float limit = formatEntry(format.maxRanges, i);
        const QString header = formatEntry(headers, i + 1);
        QString text;
        if (!serial) {
            text = QString::number(values.at(i), 'g', 6);
        } else if (header.contains(QLatin1String("Magnitude")) || header.contains(QLatin1String("Sum"))) {
            // Derived from the channels before it: over range with any of them.
            text = overRange ? displayText(double(limit), format, i, 0.0001f)
                             : displayText(values.at(i), format, i, 2.0f * limit);
        } else {
            text = displayText(values.at(i), format, i, limit);
            if (isOverRangeText(text))
                overRange = true;
        }
        texts->append(text);
    }

    QString line;
    for (double value : values)
        line += QString::number(value) + QLatin1Char(' ');
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: meterDataBuffer->writeVectors[] = " << line;
    return true;
}

void Meter::onNewPeakReceived(QList<double> newData, bool meterReset)
{
    QList<QString> peaks;
    bool peakSignals = false;
    if (takePeaks(newData, meterReset, &peaks, &peakSignals))
        dataBuffer->setNewestTexts(nullptr, &peaks);
    if (peakSignals) {
        emit newPeakRCVD(peaks);
        emit data_rdy();
    }
    // A peak frame brings no sample of its own: it supervises the stream as
    // a sample does, or a stalled peak-hold stream would never time out.
    if (currentOp != OP_STREAM && currentOp != OP_RECORD)
        return;
    timer->stopAndReload();
    sampleReceived = true;
    if (settings->streamPeriod != 0.0f)
        timer->restart();
    else
        endSingleSample();
}

bool Meter::takePeaks(QList<double> newData, bool meterReset, QList<QString>* peakTexts, bool* peakSignals)
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: onNewPeakReceived()";
    emit stopTimeout();
    const bool streaming = currentOp == OP_STREAM || currentOp == OP_RECORD;
    if (streaming) {
        QList<QString>& peaks = *peakTexts;
        peaks.clear();
        const int n = qMin(int(settings->adcSetting.numChan), newData.size());
        while (meterPeaks.size() < n)
            meterPeaks.append(0.0f);
        const QList<QString>& headers = settings->adcSetting.tableHeaders;
        bool peakChanged = false;
        for (int i = 0; i < n; ++i) {
            if (formatEntry(headers, i + 1).contains(QLatin1String("Magnitude"))) {
                double sum = 0.0;
                for (int k = 0; k <= n - 2; ++k)
                    sum += newData.at(k) * newData.at(k);
                newData[i] = n < 2 ? 0.0 : std::sqrt(sum);
            }
            if (std::fabs(newData.at(i)) > std::fabs(double(meterPeaks.at(i)))) {
                meterPeaks[i] = float(newData.at(i));
                peakChanged = true;
            } else if (meterReset && std::fabs(newData.at(i)) < std::fabs(double(meterPeaks.at(i)))) {
                CONTROL_TRACE(lcMeterLive) << "STATUS/PEAKHOLD: Peak reset detected";
                streamPeaks.clear();
                meterPeaks.clear();
                for (double value : newData) {
                    streamPeaks.append(0.0);
                    meterPeaks.append(float(value));
                }
                peakChanged = true;
            }
        }

        const qint64 at = dataBuffer->writeIndex;
        const QVector<QDateTime>& times = *dataBuffer->write_time_vector;
        if (peakChanged && (at < 0 || at >= times.size() || !times.at(int(at)).isValid())) {
            CONTROL_TRACE(lcMeterLive) << "ERROR/METER: Invalid time";
        } else if (peakChanged) {
            peaks.append(sampleTimeText(times.at(int(at))));
            const RangeFormat& format = settings->adcSetting.rangeFormat;
            bool overRange = false;
            for (int i = 0; i < n; ++i) {
                const float limit = formatEntry(format.maxRanges, i);
                if (overRange && formatEntry(headers, i + 1).contains(QLatin1String("Magnitude"))) {
                    peaks.append(displayText(double(limit) + 1.0, format, i, limit));
                    continue;
                }
                const QString text = displayText(newData.at(i), format, i, limit);
                if (isOverRangeText(text))
                    overRange = true;
                peaks.append(text);
            }
            *peakSignals = true;
        }
    }
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: New Peak Received";
    return streaming;
}
