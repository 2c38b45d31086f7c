#ifndef TARNWICK_TESTS_CONTROL_METERFIXTURE_H
#define TARNWICK_TESTS_CONTROL_METERFIXTURE_H

#include "control/Meter.h"
#include "link/SerialLinkState.h"
#include "protocol/CommProtocol.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"

#include <QObject>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

// The whole process starts afresh: link state and the Meters' shared values.
inline void resetMeterProcessState()
{
    resetSerialLinkState();
    Meter::resetSharedState();
}

// A Meter driven directly (no panels) over a real pty to an emulated meter,
// with spies on what it tells the panels and the manager.
class MeterFixture : public QObject
{
protected:
    std::unique_ptr<EmulatedMeter> em;
    std::unique_ptr<Meter> meter;
    std::unique_ptr<QSignalSpy> status;
    std::unique_ptr<QSignalSpy> ready;
    std::unique_ptr<QSignalSpy> guiInit;
    std::unique_ptr<QSignalSpy> created;
    std::unique_ptr<QSignalSpy> lost;

    bool startMeter(const MeterModel& model)
    {
        resetMeterProcessState();
        em = std::make_unique<EmulatedMeter>();
        model.installInto(*em);
        meter = std::make_unique<Meter>(COMM_SERIAL, em->portPath());
        status = std::make_unique<QSignalSpy>(meter.get(), &Meter::setStatus);
        ready = std::make_unique<QSignalSpy>(meter.get(), &Meter::meter_ready);
        guiInit = std::make_unique<QSignalSpy>(meter.get(), &Meter::gui_init);
        created = std::make_unique<QSignalSpy>(meter.get(), &Meter::newMeterCreated);
        lost = std::make_unique<QSignalSpy>(meter.get(), &Meter::connectionLost);
        return em->isOpen();
    }

    void stopMeter()
    {
        status.reset();
        ready.reset();
        guiInit.reset();
        created.reset();
        lost.reset();
        meter.reset();
        em.reset();
    }

    QStringList statusTexts() const
    {
        QStringList texts;
        for (const QList<QVariant>& args : *status)
            texts.append(args.first().toString());
        return texts;
    }

    bool lastStatusIs(const QString& text) const
    {
        return !status->isEmpty() && status->last().first().toString() == text;
    }

    // The request codes the meter received, in order, of the given kinds.
    QList<int> requests(const QList<int>& kinds) const
    {
        QList<int> codes;
        for (const EmulatedMeter::Command& c : em->commands()) {
            if (kinds.contains(c.code))
                codes.append(c.code);
        }
        return codes;
    }

    static QList<int> startUpRequests()
    {
        return { EmulatedMeter::GET_PROP, EmulatedMeter::GET_SETT, EmulatedMeter::GET_ADC };
    }

    Settings lastGuiSettings() const { return guiInit->last().at(1).value<Settings>(); }
};

#endif
