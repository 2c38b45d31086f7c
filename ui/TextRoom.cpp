#include "ui/TextRoom.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace TextRoom {

namespace {

// A push button's frame and margins around its text, without the least
// width that some styles give every button with a text.
int pushButtonWidth(const QPushButton* button)
{
    const QStyleOptionButton option = buttonOption(button);
    const QFontMetrics metrics(button->font());
    QSize contents = metrics.size(Qt::TextShowMnemonic, button->text());
    if (!button->icon().isNull())
        contents.rwidth() += button->iconSize().width() + 4;
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, button).width();
}

// A list box shows one entry at a time: it needs the widest.
int comboBoxWidth(const QComboBox* box)
{
    const QFontMetrics metrics(box->font());
    int widest = 0;
    bool icons = false;
    for (int i = 0; i < box->count(); ++i) {
        widest = qMax(widest, metrics.horizontalAdvance(box->itemText(i)));
        icons = icons || !box->itemIcon(i).isNull();
    }
    if (widest == 0)
        return 0;
    if (icons)
        widest += box->iconSize().width() + 4;
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    option.iconSize = box->iconSize();
    const QSize text(widest, metrics.height());
    const int width = box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).width();
    // A sheet that does not restyle the label leaves it to the application's
    // style, in that style's geometry.
    QStyle* plain = QApplication::style();
    return qMax(width, plain->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).width());
}

bool showsText(const QToolButton* button)
{
    return button->arrowType() == Qt::NoArrow
        && (button->toolButtonStyle() != Qt::ToolButtonIconOnly || button->icon().isNull());
}

bool sameRow(const QRect& a, const QRect& b)
{
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

// What the widened or moved widget now reaches into, to its right in its
// row, moves right by as much, and so on along the row; what it does not
// reach stays where it is.
void makeWay(const QWidget* pushed, int by, const QList<QWidget*>& siblings)
{
    const QRect now = pushed->geometry();
    const int before = now.right() - by;
    for (QWidget* other : siblings) {
        const QRect place = other->geometry();
        if (other == pushed || other->isHidden() || place.left() <= before || place.left() > now.right()
            || !sameRow(now, place))
            continue;
        other->move(place.x() + by, place.y());
        makeWay(other, by, siblings);
    }
}

} // namespace

QStyleOptionButton buttonOption(const QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (const auto* push = qobject_cast<const QPushButton*>(button)) {
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->menu())
            option.features |= QStyleOptionButton::HasMenu;
    }
    return option;
}

int neededWidth(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text().isEmpty() || label->wordWrap() ? 0 : label->sizeHint().width();
    if (const auto* button = qobject_cast<const QPushButton*>(widget))
        return button->text().isEmpty() ? 0 : pushButtonWidth(button);
    if (const auto* button = qobject_cast<const QToolButton*>(widget))
        return button->text().isEmpty() || !showsText(button) ? 0 : button->sizeHint().width();
    if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget))
        return static_cast<const QAbstractButton*>(widget)->text().isEmpty() ? 0 : widget->sizeHint().width();
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
        return comboBoxWidth(box);
    return 0;
}

int widenChildren(QWidget* container, const QRect& area)
{
    QList<QWidget*> children = container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Left to right: a widget that moves is measured where it then is.
    std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    int reach = -1;
    for (QWidget* child : qAsConst(children)) {
        if (child->isHidden() || child->isWindow() || !area.intersects(child->geometry()))
            continue;
        const int more = neededWidth(child) - child->width();
        if (more <= 0)
            continue;
        child->resize(child->width() + more, child->height());
        makeWay(child, more, children);
        reach = qMax(reach, child->geometry().right() + 1);
    }
    return reach;
}

int growPanel(QWidget* panel, int reach, int margin)
{
    const int more = reach + margin - panel->maximumWidth();
    if (reach < 0 || more <= 0)
        return 0;
    // A panel of fixed width keeps it fixed.
    const bool fixedWidth = panel->minimumWidth() == panel->maximumWidth();
    panel->setMaximumWidth(panel->maximumWidth() + more);
    if (fixedWidth)
        panel->setMinimumWidth(panel->maximumWidth());
    panel->resize(panel->width() + more, panel->height());
    return more;
}

void widenInLayout(QWidget* widget)
{
    const int needed = neededWidth(widget);
    if (needed > widget->maximumWidth())
        widget->setMaximumWidth(needed);
    if (needed > widget->minimumWidth())
        widget->setMinimumWidth(needed);
}

} // namespace TextRoom
