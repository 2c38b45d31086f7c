#include "control/DialogEater.h"

// Returns true for every event, so no event reaches the watched object.
bool DialogEater::eventFilter(QObject*, QEvent*)
{
    return true;
}
