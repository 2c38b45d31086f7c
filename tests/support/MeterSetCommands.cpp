/*
 * Emulates a meter's answers to set and clock commands through a handler registered on an
 * EmulatedMeter. A State shared by this object and the handler lambda keeps the settings text as
 * ordered KEY=value items. It updates CURR_FREQ or VAR_ADC on a set command, reinstalls the
 * rebuilt text as the settings reply, and records clock commands. Its mutex guards it between the
 * handler and the getters.
 */
#include "support/MeterSetCommands.h"

#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"

#include <mutex>

struct MeterSetCommands::State
{
    EmulatedMeter* meter = nullptr;
    std::mutex mutex;
    // The settings text's items in order, as "KEY=value".
    QList<QByteArray> items;
    bool refusePeriods = false;
    // A meter without a settings reply gets none from a change either.
    bool settingsReply = true;
    bool clockAccepted = true;
    QList<QByteArray> clock;

    void onCommand(const EmulatedMeter::Command& command);
    void setItem(const QByteArray& key, int value);
    int item(const QByteArray& key) const;
    QByteArray settingsText() const;
};

MeterSetCommands::MeterSetCommands(EmulatedMeter& meter, const MeterModel& model)
    : state(std::make_shared<State>())
{
    state->meter = &meter;
    state->settingsReply = !model.settingsText.isEmpty();
    for (const QByteArray& item : model.settingsText.split(':')) {
        if (!item.isEmpty())
            state->items.append(item);
    }
    // The lambda holds its own shared_ptr, so State stays alive as long as the meter keeps the
    // handler, even after this object is gone.
    std::shared_ptr<State> shared = state;
    meter.addHandler([shared](const EmulatedMeter::Command& command) { shared->onCommand(command); });
}

void MeterSetCommands::setRefusePeriods(bool refuse)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->refusePeriods = refuse;
}

void MeterSetCommands::setClockAccepted(bool accept)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->clockAccepted = accept;
}

quint16 MeterSetCommands::periodCode() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return quint16(state->item("CURR_FREQ"));
}

int MeterSetCommands::rangeIndex() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->item("VAR_ADC");
}

QList<QByteArray> MeterSetCommands::clockCommands() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->clock;
}

// Finds the first item starting with "KEY=" and converts the rest, so "CURR_FREQ=10" gives 10. A
// missing key gives -1, which periodCode() turns into 0xFFFF.
int MeterSetCommands::State::item(const QByteArray& key) const
{
    for (const QByteArray& entry : items) {
        if (entry.startsWith(key + '='))
            return entry.mid(key.size() + 1).toInt();
    }
    return -1;
}

// A key already present is replaced in place, so the settings text keeps its order. A new key goes
// at the end.
void MeterSetCommands::State::setItem(const QByteArray& key, int value)
{
    const QByteArray entry = key + '=' + QByteArray::number(value);
    for (QByteArray& existing : items) {
        if (existing.startsWith(key + '=')) {
            existing = entry;
            return;
        }
    }
    items.append(entry);
}

QByteArray MeterSetCommands::State::settingsText() const
{
    return ':' + items.join(':') + ':';
}

void MeterSetCommands::State::onCommand(const EmulatedMeter::Command& command)
{
    const QByteArray& bytes = command.bytes;
    // Commands shorter than six bytes are dropped unanswered, which also keeps the reads of bytes
    // 4 and 5 in range.
    if (bytes.size() < 6)
        return;
    char answer = char(EmulatedMeter::ACK);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (command.code == EmulatedMeter::SET) {
            const quint8 sub = quint8(bytes.at(1));
            // The period code is big-endian in bytes 4 and 5, so 0x00,0x0A gives 10. A refused
            // period is still acknowledged but leaves CURR_FREQ unchanged.
            if (sub == periodCommand && !refusePeriods)
                setItem("CURR_FREQ", (quint8(bytes.at(4)) << 8) | quint8(bytes.at(5)));
            else if (sub == rangeCommand)
                setItem("VAR_ADC", quint8(bytes.at(5)));
            // In place before the ACK: the link asks for the settings on it.
            if (settingsReply)
                meter->setTextReply(EmulatedMeter::GET_SETT, settingsText());
        } else if (command.code == EmulatedMeter::SET_CLOCK) {
            clock.append(bytes.mid(1, 5));
            if (!clockAccepted)
                answer = refusal;
        } else {
            // Other codes get no answer from this handler.
            return;
        }
    }
    meter->send(QByteArray(1, answer));
}
