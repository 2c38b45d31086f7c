/*
 * Constructor and destructor of the links' behaviourless common base object.
 */
#include "link/MeterInterface.h"

MeterInterface::MeterInterface(QObject* parent)
    : QObject(nullptr)
{
    Q_UNUSED(parent);
}

MeterInterface::~MeterInterface() = default;
