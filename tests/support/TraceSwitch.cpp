#include "support/TraceSwitch.h"

#include <QLoggingCategory>

#include <cstring>

namespace {
const char* const programCategories = "tarnwick.";

int switches = 0;
QLoggingCategory::CategoryFilter filterBefore = nullptr;

// Called by Qt for every category, holding its registry's lock, whenever the
// rules change and for each new category.
void debugOn(QLoggingCategory* category)
{
    filterBefore(category);
    if (std::strncmp(category->categoryName(), programCategories, std::strlen(programCategories)) == 0
        && category->isWarningEnabled())
        category->setEnabled(QtDebugMsg, true);
}
} // namespace

TraceSwitch::TraceSwitch()
{
    if (switches++ > 0)
        return;
    // The filter in force is handed over before this one reads it: Qt runs a
    // new filter over every category as it installs it.
    filterBefore = QLoggingCategory::installFilter(nullptr);
    QLoggingCategory::installFilter(&debugOn);
}

TraceSwitch::~TraceSwitch()
{
    if (--switches == 0)
        QLoggingCategory::installFilter(filterBefore);
}
