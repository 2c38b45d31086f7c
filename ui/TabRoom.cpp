/*
 * Keeps a tab widget's width between its tab bar's hint and the larger of that hint and the given
 * greatest width.
 */
#include "ui/TabRoom.h"

#include <QEvent>
#include <QTabBar>
#include <QTabWidget>

TabRoom::TabRoom(QTabWidget* tabWidget, int greatest)
    : QObject(tabWidget)
    , tabs(tabWidget)
    , widest(greatest)
{
    tabs->tabBar()->installEventFilter(this);
    fit();
}

bool TabRoom::eventFilter(QObject* watched, QEvent* event)
{
    // Each of these can change the bar's hint; the event still passes on unfiltered.
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::Show:
        fit();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TabRoom::fit()
{
    const int needed = tabs->tabBar()->sizeHint().width();
    tabs->setMinimumWidth(needed);
    tabs->setMaximumWidth(qMax(widest, needed));
}
