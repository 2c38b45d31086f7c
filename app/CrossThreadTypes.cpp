#include "app/CrossThreadTypes.h"

#include "control/Meter.h"
#include "control/MeterOperation.h"
#include "data/SharedViewData.h"
#include "protocol/CommProtocol.h"
#include "protocol/LegacyProtocol.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "ui/AppProperties.h"
#include "ui/MeterGui.h"

#include <QByteArray>
#include <QDateTime>
#include <QDockWidget>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QVector>

namespace CrossThreadTypes {

void registerAll()
{
    // The store's shared items, as pointers and as the shared record itself.
    qRegisterMetaType<QVector<QDateTime>*>("QVector<QDateTime>*");
    qRegisterMetaType<QList<QVector<float>*>*>("QList<QVector<float>*>*");
    qRegisterMetaType<double*>("double*");
    qRegisterMetaType<QMutex*>("QMutex*");
    qRegisterMetaType<QList<QString>*>("QList<QString>*");
    qRegisterMetaType<QSharedPointer<SharedViewData>>("QSharedPointer<SharedViewData>");

    // Records and lists that go by value.
    qRegisterMetaType<Properties>("Properties");
    qRegisterMetaType<Settings>("Settings");
    qRegisterMetaType<AppProperties>("AppProperties");
    qRegisterMetaType<AppProperties*>("AppProperties*");
    qRegisterMetaType<CommProtocol>("CommProtocol");
    qRegisterMetaType<MeterOperation>("MeterOperation");
    qRegisterMetaType<QList<QString>>("QList<QString>");
    qRegisterMetaType<QList<qint32>>("QList<qint32>");
    qRegisterMetaType<QList<quint32>>("QList<quint32>");
    qRegisterMetaType<QList<double>>("QList<double>");
    qRegisterMetaType<QList<QByteArray>>("QList<QByteArray>");
    LegacyProtocol::registerHeaderDataType();

    // Object pointers, registered here whether or not a header that declares
    // the signal saw the whole class.
    qRegisterMetaType<Meter*>("Meter*");
    qRegisterMetaType<MeterGui*>("MeterGui*");
    qRegisterMetaType<QDockWidget*>("QDockWidget*");
}

} // namespace CrossThreadTypes
