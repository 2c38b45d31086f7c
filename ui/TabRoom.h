#ifndef TARNWICK_UI_TABROOM_H
#define TARNWICK_UI_TABROOM_H

#include <QObject>

class QTabWidget;

// Keeps a tab box at least as wide as all of its tabs, and at most the
// wider of its own greatest width and its tabs, whatever style sheet or font
// reaches its tab bar later: no tab hides behind scroll buttons.
class TabRoom : public QObject
{
public:
    TabRoom(QTabWidget* tabs, int widest);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();

    QTabWidget* tabs;
    const int widest;
};

#endif
