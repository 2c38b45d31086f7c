#ifndef TARNWICK_CONTROL_METEROPERATION_H
#define TARNWICK_CONTROL_METEROPERATION_H

#include <QMetaType>

// The one exchange with the instrument a Meter has under way. Held as an int:
// a value outside OP_NONE..OP_SET_DATE behaves like OP_NONE everywhere.
enum MeterOperation : int {
    OP_NONE = 0,
    OP_GET_PROPERTIES = 1,
    OP_GET_SETTINGS = 2,
    OP_GET_ADC_SETTINGS = 3,
    OP_SET_STREAM_PERIOD = 4,
    OP_SET_ADC = 5,
    OP_STREAM = 6,
    OP_SETTINGS_THEN_STREAM = 7,
    OP_RECORD = 8,
    OP_SETTINGS_THEN_RECORD = 9,
    OP_DOWNLOAD = 10,
    OP_DELETE_FILE = 11,
    OP_DELETE_ALL = 12,
    OP_GET_DIRECTORY = 13,
    OP_LOAD_FILE = 14,
    OP_RESERVED = 15,
    OP_SET_TIME = 16,
    OP_SET_DATE = 17
};

Q_DECLARE_METATYPE(MeterOperation)

#endif
