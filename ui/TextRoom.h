#ifndef TARNWICK_UI_TEXTROOM_H
#define TARNWICK_UI_TEXTROOM_H

#include <QRect>
#include <QStyleOptionButton>

class QAbstractButton;
class QWidget;

// Room for the texts of forms drawn for another system's interface font. A
// widget whose whole text does not fit in the font it has here grows just
// enough for it, and what it then reaches into moves by as much; nothing
// shrinks, no font changes.
namespace TextRoom {

// How a button presents itself to its style, without its text.
QStyleOptionButton buttonOption(const QAbstractButton* button);

// The least width that shows the widget's whole text in its own font and
// style; 0 for a widget without a text of its own.
int neededWidth(const QWidget* widget);

// Widens the freely placed children of container that show in area (in the
// container's coordinates) and are not hidden, each to its text. A child in
// its row that a widened one now reaches into moves right by as much; one
// with room to spare stays.
// Returns the right edge of the rightmost widened child, or -1 when none grew.
int widenChildren(QWidget* container, const QRect& area);

// The panel of such children: when the rightmost widened one (reach, as
// widenChildren returns it) leaves less than margin to the panel's greatest
// width, the panel and its greatest width grow to leave that margin.
// Returns by how much they grew.
int growPanel(QWidget* panel, int reach, int margin);

// A widget in a layout: its least and greatest widths grow to its text.
void widenInLayout(QWidget* widget);

} // namespace TextRoom

#endif
