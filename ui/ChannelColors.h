#ifndef TARNWICK_UI_CHANNELCOLORS_H
#define TARNWICK_UI_CHANNELCOLORS_H

#include <QColor>
#include <QList>

// One colour per channel, shared by the plot's curves and the numeric
// displays' swatches: Qt's red, green, yellow, magenta and cyan, and white for
// a sixth channel (a meter can report six).
namespace ChannelColors {

constexpr int count = 6;

QList<QColor> defaultChannelColors();
// Channel i's colour; indexes past the list repeat it, negative ones give the first.
QColor forChannel(int channel);

} // namespace ChannelColors

#endif
