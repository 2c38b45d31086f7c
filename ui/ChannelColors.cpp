/*
 * Supplies six fixed channel colours and maps any channel number onto one of them.
 */
#include "ui/ChannelColors.h"

namespace ChannelColors {

QList<QColor> defaultChannelColors()
{
    return { QColor(Qt::red), QColor(Qt::green), QColor(Qt::yellow),
             QColor(Qt::magenta), QColor(Qt::cyan), QColor(Qt::white) };
}

QColor forChannel(int channel)
{
    static const QList<QColor> colors = defaultChannelColors();
    // Built once on first call; channel 7 gives 7 % 6 = 1, green, and -3 gives red.
    return colors.at(channel < 0 ? 0 : channel % count);
}

} // namespace ChannelColors
