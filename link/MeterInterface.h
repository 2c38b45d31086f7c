#ifndef TARNWICK_LINK_METERINTERFACE_H
#define TARNWICK_LINK_METERINTERFACE_H

#include <QByteArray>
#include <QObject>

// Common base of the meter links. It has no behaviour of its own.
class MeterInterface : public QObject
{
    Q_OBJECT
public:
    // The parent is ignored: a link is created without one and deleted by its owner.
    explicit MeterInterface(QObject* parent = nullptr);
    ~MeterInterface() override;

private:
    QByteArray unused;
};

#endif
