/*
 * Construction and clear() empty every field except fieldTypes and avblFreqs.
 */
#include "link/AdcSetting.h"

AdcSetting::AdcSetting()
{
    clear();
}

void AdcSetting::clear()
{
    label = QString();
    numChan = 0;
    tableHeaders.clear();
    units.clear();
    rangeFormat = RangeFormat();
}
