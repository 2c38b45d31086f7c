#ifndef TARNWICK_TESTS_METERSETCOMMANDS_H
#define TARNWICK_TESTS_METERSETCOMMANDS_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtGlobal>

#include <memory>

class EmulatedMeter;
struct MeterModel;

// The set and clock commands of an emulated meter, beside the model's other
// behaviours. CMD_SET is answered with one ACK; its stream period (sub-command
// 0x0F, the code in bytes 4 and 5) or range (0x12, the index in byte 5) is
// taken into the settings reply the link asks for next (CURR_FREQ, VAR_ADC);
// a meter without a settings reply only takes it.
// CMD_SET_CLOCK (0x02 time, 0x01 date) is answered with ACK, or with a
// refusal byte. A meter can be told to refuse periods: it acknowledges them
// and keeps running at its own.
class MeterSetCommands
{
public:
    static constexpr quint8 periodCommand = 0x0F;
    static constexpr quint8 rangeCommand = 0x12;
    static constexpr quint8 timeCommand = 0x02;
    static constexpr quint8 dateCommand = 0x01;
    static constexpr char refusal = 0x15;

    // Starts from the model's settings text, which it installs again as the
    // settings reply whenever a change is taken.
    MeterSetCommands(EmulatedMeter& meter, const MeterModel& model);

    void setRefusePeriods(bool refuse);
    void setClockAccepted(bool accept);

    quint16 periodCode() const;
    int rangeIndex() const;
    // The clock commands received: sub-command and its four bytes.
    QList<QByteArray> clockCommands() const;

private:
    struct State;
    std::shared_ptr<State> state;
};

#endif
