#ifndef TARNWICK_CONTROL_DIALOGEATER_H
#define TARNWICK_CONTROL_DIALOGEATER_H

#include <QObject>

// An event filter that swallows every event of the objects it filters.
// Nothing creates one or installs it.
class DialogEater : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

#endif
