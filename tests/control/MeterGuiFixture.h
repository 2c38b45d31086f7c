#ifndef TARNWICK_TESTS_CONTROL_METERGUIFIXTURE_H
#define TARNWICK_TESTS_CONTROL_METERGUIFIXTURE_H

#include "control/Meter.h"
#include "control/MeterFixture.h"
#include "data/MeterDataBuffer.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "protocol/CommProtocol.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStream.h"
#include "ui/MeterGui.h"

#include <QDir>
#include <QObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// A Meter with its panels, all in the test's thread, started over a real pty
// against an emulated meter that streams: what the application runs, every
// connection direct. Started once per test program (a start-up takes the
// protocol's time); each test starts from a stopped meter with an empty store.
class MeterGuiFixture : public QObject
{
protected:
    static constexpr int startUpLimitMs = 60000;
    static constexpr int sampleLimitMs = 10000;

    MeterModel model;
    std::unique_ptr<EmulatedMeter> em;
    std::unique_ptr<MeterStream> stream;
    std::unique_ptr<Meter> meter;
    MeterGui* gui = nullptr;   // the Meter hands it to its thread for deletion
    std::unique_ptr<QSignalSpy> status;

    // What the meter manager connects between a Meter and its MeterGui.
    static void connectAsTheManagerDoes(Meter* m, MeterGui* g)
    {
        m->gui = g;
        QObject::connect(g, &MeterGui::gui_init_complete, m, &Meter::onGuiInitComplete);
        QObject::connect(m, &Meter::clear_data, g, &MeterGui::clear_data);
        QObject::connect(m, &Meter::clear_data_sets, g, &MeterGui::clear_data_sets);
        QObject::connect(m, &Meter::gui_init, g, &MeterGui::on_sett_rcvd);
    }

    bool startMeter()
    {
        resetMeterProcessState();
        em = std::make_unique<EmulatedMeter>();
        model.installInto(*em);
        stream = std::make_unique<MeterStream>(*em, model);
        meter = std::make_unique<Meter>(COMM_SERIAL, em->portPath());
        status = std::make_unique<QSignalSpy>(meter.get(), &Meter::setStatus);
        gui = new MeterGui;
        connectAsTheManagerDoes(meter.get(), gui);
        gui->init(meter->dataBuffer->sharedViewData());
        return QTest::qWaitFor([this] { return lastStatus() == QStringLiteral("Ready"); }, startUpLimitMs);
    }

    void stopMeter()
    {
        status.reset();
        meter.reset();
        stream.reset();
        em.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString lastStatus() const
    {
        return status && !status->isEmpty() ? status->last().first().toString() : QString();
    }

    QStringList statusTexts() const
    {
        QStringList texts;
        for (const QList<QVariant>& args : *status)
            texts.append(args.first().toString());
        return texts;
    }

    // The meter data folder, emptied.
    QString emptyMeterFolder()
    {
        QDir folder = meter->meterDataDir();
        for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(entry.absoluteFilePath());
        }
        return folder.absolutePath();
    }

    // Streams (or goes on streaming or recording) until the spy on the link's
    // samples counted count of them.
    bool streamUntil(QSignalSpy& samples, int count)
    {
        if (meter->currentOperation() == OP_NONE)
            meter->setOperation(OP_STREAM);
        return QTest::qWaitFor([&] { return samples.count() >= count; }, sampleLimitMs);
    }
};

#endif
