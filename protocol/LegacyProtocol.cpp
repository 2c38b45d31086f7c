/*
 * Registers headerDataType with Qt's meta-type system under its qualified name.
 */
#include "protocol/LegacyProtocol.h"

namespace LegacyProtocol {

int registerHeaderDataType()
{
    return qRegisterMetaType<LegacyProtocol::headerDataType>("LegacyProtocol::headerDataType");
}

} // namespace LegacyProtocol
